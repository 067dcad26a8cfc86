// The shell-open rule: web addresses, and mail and telephone addresses in their standard forms;
// nothing else reaches the system's handlers through the command.
#include "shell/open_rule.hpp"

#include <gtest/gtest.h>

namespace orlo::shell {
namespace {

TEST(ShellOpenRule, AdmitsWebMailAndTelephoneAddresses) {
  for (const char* path :
       {"https://example.com/a?b#c", "http://127.0.0.1:8080/", "https://x.y",
        // RFC 6068
        "mailto:john@example.com", "mailto:a@x.org,b@y.org", "mailto:?subject=hi",
        "mailto:?subject=hi&body=a%20b", "mailto:john@example.com?cc=bob@example.com&subject=",
        "mailto:%22not%40me%22@example.org", "mailto:user+tag@example.com",
        // RFC 3966
        "tel:+15551234", "tel:+1-555-123-4567", "tel:+1(555)123.4567", "tel:5551234",
        "tel:7042;phone-context=example.com", "tel:+15551234;ext=12", "tel:*123%23",
        "tel:+1555;isub=12;postd=pp22"}) {
    EXPECT_TRUE(shell_open_allowed(path)) << path;
  }
}

TEST(ShellOpenRule, RefusesEverythingElse) {
  for (const char* path :
       {"", "file:///etc/passwd", "javascript:alert(1)", "data:text/html,x", "zoommtg://join",
        "smb://host/share", "ftp://example.com/a", "/home/user/file", "~/file", "example.com",
        "http:/x", "https://", "https:// x", "HTTPS://example.com", " https://example.com",
        // mail addresses outside RFC 6068
        "mailto:", "mailto:?", "mailto:?subject", "mailto:?=x", "mailto:john", "mailto:@x.org",
        "mailto:john@", "mailto:a@x.org,", "mailto:john doe@x.org", "mailto:a@x.org?s=a b",
        "mailto:a<b>@x.org", "mailto:a@x.org?s=%zz", "mailto:a@x.org\nfile:///etc",
        // telephone numbers outside RFC 3966
        "tel:", "tel:+", "tel:+-()", "tel:+1 555", "tel:+abc", "tel:555 1234", "tel:12;",
        "tel:12;=x", "tel:12;ext=", "tel:12;ext=a b", "tel:#123", "tel:+1\n2"}) {
    EXPECT_FALSE(shell_open_allowed(path)) << path;
  }
}

}  // namespace
}  // namespace orlo::shell
