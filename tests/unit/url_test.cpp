#include "shell/url/url.hpp"

#include <gtest/gtest.h>

#include <string>

#include "shell/url/encoding.hpp"
#include "shell/url/host.hpp"

using namespace orlo::shell;

namespace {

// A parse case: input, base ("" for none) and the expected serialisation ("" for failure).
struct ParseCase {
  const char* input;
  const char* base;
  const char* href;
};

constexpr const char* kFail = "";
constexpr const char* kBase = "http://example.org/foo/bar";

void expect_cases(const std::vector<ParseCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("input <") + c.input + "> base <" + c.base + ">");
    auto url = *c.base ? Url::parse(c.input, std::string_view(c.base)) : Url::parse(c.input);
    if (*c.href == '\0') {
      EXPECT_FALSE(url.ok()) << "parsed as " << url->href();
      if (!url.ok()) {
        EXPECT_FALSE(url.error().text.empty());
      }
      continue;
    }
    ASSERT_TRUE(url.ok()) << url.error().text;
    EXPECT_EQ(url->href(), c.href);
    // The serialisation is a fixed point of the parser.
    auto again = Url::parse(url->href());
    ASSERT_TRUE(again.ok()) << again.error().text;
    EXPECT_EQ(again->href(), url->href());
  }
}

}  // namespace

TEST(Url, SpecialSchemesCredentialsAndPorts) {
  expect_cases({
      {"http://example\t.\norg", kBase, "http://example.org/"},
      {"http://user:pass@foo:21/bar;par?b#c", "", "http://user:pass@foo:21/bar;par?b#c"},
      {"https://test:@test", "", "https://test@test/"},
      {"https://:@test", "", "https://test/"},
      {"http::b@www.example.com", "", "http://:b@www.example.com/"},
      {"http:/a:b@www.example.com", "", "http://a:b@www.example.com/"},
      {"http://&a:foo(b]c@d:2/", "", "http://&a:foo(b%5Dc@d:2/"},
      {"http://::@c@d:2", "", "http://:%3A%40c@d:2/"},
      {"http://a@b@c", "", "http://a%40b@c/"},
      {"http://foo:💩@example.com/bar", "", "http://foo:%F0%9F%92%A9@example.com/bar"},
      {"http://@pple.com", "", "http://pple.com/"},
      {"http://user@/www.example.com", "", kFail},
      {"http://@/www.example.com", "", kFail},
      {"http:@:www.example.com", "", kFail},
      {"http://f:/c", "", "http://f/c"},
      {"http://f:00000000000000/c", "", "http://f:0/c"},
      {"http://f:00000000000000000000080/c", "", "http://f/c"},
      {"http://example.com:443/", "", "http://example.com:443/"},
      {"https://example.com:443/", "", "https://example.com/"},
      {"ws://x:80/", "", "ws://x/"},
      {"wss://x:443", "", "wss://x/"},
      {"ftp://x:21/", "", "ftp://x/"},
      {"http://f:b/c", "", kFail},
      {"http://f: /c", "", kFail},
      {"http://f:999999/c", "", kFail},
      {"http://example.com:65536", "", kFail},
      {"http://example.com:65535", "", "http://example.com:65535/"},
      {"http://", "", kFail},
      {"http:", "", kFail},
      {"http:\\\\example.com\\a\\b", "", "http://example.com/a/b"},
      {"HTTP://EXAMPLE.com/A", "", "http://example.com/A"},
  });
}

TEST(Url, NonSpecialSchemesAndOpaquePaths) {
  expect_cases({
      {"non-special://test:@test/x", "", "non-special://test@test/x"},
      {"foo://host:80/", "", "foo://host:80/"},
      {"sc://ñ", "", "sc://%C3%B1"},
      {"sc://ñ.test/", "", "sc://%C3%B1.test/"},
      {"sc://EXAMPLE.COM/", "", "sc://EXAMPLE.COM/"},
      {"sc://a%2Fb", "", "sc://a%2Fb"},
      {"sc://[1::2]/", "", "sc://[1::2]/"},
      {"sc://x/", "", "sc://x/"},
      {"sc://example.255/", "", "sc://example.255/"},
      {"sc://@/", "", kFail},
      {"sc://te@s:t@/", "", kFail},
      {"sc://:/", "", kFail},
      {"sc://:12/", "", kFail},
      {"sc://a b/", "", kFail},
      {"sc://a^b", "", kFail},
      {"sc:\\../", "", "sc:\\../"},
      {"sc::a@example.net", "", "sc::a@example.net"},
      {"sc:/.//p", "", "sc:/.//p"},
      {"web+demo:/path/..//not-a-host/", "", "web+demo:/.//not-a-host/"},
      {"sc:\\\\x/y", "", "sc:\\\\x/y"},
      {"lolscheme:x x#x x", "", "lolscheme:x x#x%20x"},
      {"sc: ?x", "", "sc:%20?x"},
      {"javascript:alert(1)", "", "javascript:alert(1)"},
      {"urn:isbn:9780307476463", "", "urn:isbn:9780307476463"},
      {"data:text/plain,hi there", "", "data:text/plain,hi there"},
      {"a:", "", "a:"},
      {"a:\t foo.com", kBase, "a: foo.com"},
      {"#x", "mailto:a@b", "mailto:a@b#x"},
      {"x", "mailto:a@b", kFail},
  });
}

TEST(Url, RelativeReferencesAgainstABase) {
  expect_cases({
      {"", kBase, "http://example.org/foo/bar"},
      {"  \t", kBase, "http://example.org/foo/bar"},
      {"http:foo.com", kBase, "http://example.org/foo/foo.com"},
      {"\t   :foo.com   \n", kBase, "http://example.org/foo/:foo.com"},
      {" foo.com  ", kBase, "http://example.org/foo/foo.com"},
      {":foo.com/", kBase, "http://example.org/foo/:foo.com/"},
      {":", kBase, "http://example.org/foo/:"},
      {"#", kBase, "http://example.org/foo/bar#"},
      {"#/", kBase, "http://example.org/foo/bar#/"},
      {"?x", kBase, "http://example.org/foo/bar?x"},
      {"/foo", kBase, "http://example.org/foo"},
      {"//foo/bar", kBase, "http://foo/bar"},
      {"\\\\foo\\bar", kBase, "http://foo/bar"},
      {"http::@c:29", kBase, "http://example.org/foo/:@c:29"},
      {"../x", "http://a/b/c/d", "http://a/b/x"},
      {"./x", "http://a/b/c/d", "http://a/b/c/x"},
      {"/./y/../z", "http://a/b", "http://a/z"},
      {"https://other/x", kBase, "https://other/x"},
      {"//user@host", "https://a/", "https://user@host/"},
      {"x", "sc://host/a/b", "sc://host/a/x"},
      {"", "", kFail},
      {"abc", "", kFail},
  });
  auto bad_base = Url::parse("x", std::string_view("not a url"));
  ASSERT_FALSE(bad_base.ok());
  EXPECT_NE(bad_base.error().text.find("base"), std::string::npos);
  auto no_base = Url::parse("/relative");
  ASSERT_FALSE(no_base.ok());
  EXPECT_EQ(no_base.error().text, "Invalid URL: relative URL without a base");
}

TEST(Url, PathNormalisation) {
  expect_cases({
      {"http://example.com/foo/%2e%2", "", "http://example.com/foo/%2e%2"},
      {"http://example.com/foo/%2e", "", "http://example.com/foo/"},
      {"http://example.com/foo/.%2E/bar", "", "http://example.com/bar"},
      {"http://example.com/foo/%2E%2e/bar", "", "http://example.com/bar"},
      {"http://example.com/foo/../../..", "", "http://example.com/"},
      {"http://example.com////../..", "", "http://example.com//"},
      {"http://example.com/foo/bar//..", "", "http://example.com/foo/bar/"},
      {"http://example.com/foo/./bar/.", "", "http://example.com/foo/bar/"},
      {"http://example.com/usr/..", "", "http://example.com/"},
      {"http://example.com/\\foo\\bar", "", "http://example.com//foo/bar"},
      {"sc://x/a\\b/../c", "", "sc://x/c"},
  });
}

TEST(Url, PercentEncodingPerComponent) {
  expect_cases({
      {"http://f:21/ b ? d # e ", kBase, "http://f:21/%20b%20?%20d%20#%20e"},
      {"http://example.com/你好你好", "",
       "http://example.com/%E4%BD%A0%E5%A5%BD%E4%BD%A0%E5%A5%BD"},
      {"http://example.com/foo\t\u0091%91", "", "http://example.com/foo%C2%91%91"},
      {"http://example.com/foo%00%51", "", "http://example.com/foo%00%51"},
      {"http://example.com/(%28:%3A%29)", "", "http://example.com/(%28:%3A%29)"},
      {"http://example.com/\"quoted\"", "", "http://example.com/%22quoted%22"},
      {"http://example.com/a{b}^`|", "", "http://example.com/a%7Bb%7D%5E%60|"},
      {"http://www/foo%2Ehtml", "", "http://www/foo%2Ehtml"},
      {"http://example.com/?'", "", "http://example.com/?%27"},
      {"non-special://x/?'", "", "non-special://x/?'"},
      {"http://host/?\"<>`#\"<>`", "", "http://host/?%22%3C%3E`#%22%3C%3E%60"},
      {"http://a/?a b#c d", "", "http://a/?a%20b#c%20d"},
      {"http://a/?é#é", "", "http://a/?%C3%A9#%C3%A9"},
      {"http://a/\xff", "", "http://a/%EF%BF%BD"},
  });
  using namespace orlo::shell::url_detail;
  EXPECT_EQ(percent_encode(U"Say what‽", EncodeSet::Userinfo), "Say%20what%E2%80%BD");
  EXPECT_EQ(percent_encode(U"≡", EncodeSet::Userinfo), "%E2%89%A1");
  EXPECT_EQ(percent_encode(U"a+b&c=d é", EncodeSet::Component), "a%2Bb%26c%3Dd%20%C3%A9");
  EXPECT_EQ(percent_decode("%25%s%1G"), "%%s%1G");
  EXPECT_EQ(percent_decode("‽%25%2E"), "\xE2\x80\xBD%.");
}

// UTS #46 as the URL Standard configures it (no hyphen checks, no STD3 rules, no DNS lengths;
// bidi and joiner rules checked), so names browsers take are taken.
TEST(Url, DomainsThroughIdna) {
  expect_cases({
      {"http://☕.example", "", "http://xn--53h.example/"},
      {"http://i❤.ws/", "", "http://xn--i-7iq.ws/"},
      {"http://-ü.com", "", "http://xn----eha.com/"},
      {"http://ü-.com", "", "http://xn----dha.com/"},
      {"http://ab--ü.com", "", "http://xn--ab---3ra.com/"},
      {"http://ü_x.com", "", "http://xn--_x-wka.com/"},
      {"http://ü..com", "", "http://xn--tda..com/"},
      {"http://a\u00ADb.ü", "", "http://ab.xn--tda/"},
      {"http://٠۰.com", "", kFail},  // mixed Arabic-Indic digits: the bidi rule
      {"http://ExAmPlE.CoM", "", "http://example.com/"},
      {"http://faß.example", "", "http://xn--fa-hia.example/"},
      {"http://Ｇｏ.com", "", "http://go.com/"},
      {"http://www.foo。bar.com", "", "http://www.foo.bar.com/"},
      {"http://日本.jp/", "", "http://xn--wgv71a.jp/"},
      {"http://ex%41mple.com", "", "http://example.com/"},
      {"http://%E6%97%A5%E6%9C%AC.%E6%97%A5%E6%9C%AC", "", "http://xn--wgv71a.xn--wgv71a/"},
      {"http://xn--a.com", "", "http://xn--a.com/"},
      {"http://a.b-.c", "", "http://a.b-.c/"},
      // Failures: forbidden code points, IDNA errors, invalid UTF-8 after decoding.
      {"http://a b/", "", kFail},
      {"http://a<b", "", kFail},
      {"http://%zz%66%a.com", "", kFail},
      {"http://%25", "", kFail},
      {"http://hello%00", "", kFail},
      {"http://％４１.com", "", kFail},
      {"http://a\u200Db.com", "", kFail},
      {"http://\uFDD0zyx.com", "", kFail},
      {"http://%ff.com", "", kFail},
      {"http://\xC2\xAD/", "", kFail},
      {"http://xn--ü.com", "", kFail},  // not Punycode
  });
}

TEST(Url, Ipv4AddressForms) {
  expect_cases({
      {"http://192.168.257", "", "http://192.168.1.1/"},
      {"http://0xC0.0250.01", "", "http://192.168.0.1/"},
      {"http://0x7f.1/", "", "http://127.0.0.1/"},
      {"http://4294967295", "", "http://255.255.255.255/"},
      {"http://0xffffffff", "", "http://255.255.255.255/"},
      {"http://0", "", "http://0.0.0.0/"},
      {"http://0x", "", "http://0.0.0.0/"},
      {"http://1.2.3.4.", "", "http://1.2.3.4/"},
      {"http://%30%78%63%30%2e%30%32%35%30.01", "", "http://192.168.0.1/"},
      {"http://１９２.１６８.０.１", "", "http://192.168.0.1/"},
      {"http://09.com", "", "http://09.com/"},
      {"http://192.168.0.257", "", kFail},
      {"http://4294967296", "", kFail},
      {"http://0x100000000", "", kFail},
      {"http://1.2.3.4.5", "", kFail},
      {"http://1.2.3.09", "", kFail},
      {"http://foo.09", "", kFail},
      {"http://foo.0x4", "", kFail},
      {"http://example.255", "", kFail},
      {"http://0..0x300/", "", kFail},
      {"http://256.0.0.1", "", kFail},
      {"http://99999999999999999999", "", kFail},
  });
  auto bad = Url::parse("http://1.2.3.09/");
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().text.find("IPv4"), std::string::npos) << bad.error().text;
}

TEST(Url, Ipv6AddressForms) {
  expect_cases({
      {"http://[1:0::]", "", "http://[1::]/"},
      {"http://[0:0:0:0:0:0:13.1.68.3]", "", "http://[::d01:4403]/"},
      {"http://[::127.0.0.1]", "", "http://[::7f00:1]/"},
      {"http://[::ffff:192.168.0.1]:8080/", "", "http://[::ffff:c0a8:1]:8080/"},
      {"http://[1:2:3:4:5:6:7:8]", "", "http://[1:2:3:4:5:6:7:8]/"},
      {"http://[0:0:0:0:0:0:0:0]", "", "http://[::]/"},
      {"http://[1:0:0:2::3:0]", "", "http://[1::2:0:0:3:0]/"},
      {"http://[2001:DB8:0:0:1:0:0:1]", "", "http://[2001:db8::1:0:0:1]/"},
      {"http://[1:0:2:0:3:0:4:0]", "", "http://[1:0:2:0:3:0:4:0]/"},
      {"http://[0:0::1]", "", "http://[::1]/"},
      {"http://[1::2::3]", "", kFail},
      {"http://[::1.2.3.]", "", kFail},
      {"http://[::1.2.3.4.5]", "", kFail},
      {"http://[::01.2.3.4]", "", kFail},
      {"http://[::256.2.3.4]", "", kFail},
      {"http://[1:2:3:4:5:6:7:8:9]", "", kFail},
      {"http://[1:2:3:4:5:6:7]", "", kFail},
      {"http://[1:2:3:4:5:6:7::1.2.3.4]", "", kFail},
      {"http://[:1]", "", kFail},
      {"http://[1:]", "", kFail},
      {"http://[0:0::1%5D", "", kFail},
      {"http://[0:0::%31]", "", kFail},
      {"http://[12345::]", "", kFail},
      {"http://[::1", "", kFail},
      {"http://[g::]", "", kFail},
  });
}

TEST(Url, FileUrlsAndWindowsDriveLetters) {
  expect_cases({
      {"file:c:\\foo\\bar.html", "file:///tmp/mock/path", "file:///c:/foo/bar.html"},
      {"file://localhost/test", "", "file:///test"},
      {"file://localhost", "", "file:///"},
      {"file:///C|/foo", "", "file:///C:/foo"},
      {"file://C|/foo", "", "file:///C:/foo"},
      {"file:///C:/..", "", "file:///C:/"},
      {"..", "file:///C:/", "file:///C:/"},
      {"/foo/bar", "file:///c:/baz/qux", "file:///c:/foo/bar"},
      {"/c:/foo/bar", "file:///c:/baz/qux", "file:///c:/foo/bar"},
      {"//d:", "file:///C:/a/b", "file:///d:"},
      {"file://example.com/x", "", "file://example.com/x"},
      {"file://EXAMPLE.com/x", "", "file://example.com/x"},
      {"file://1.2.3.4/x", "", "file://1.2.3.4/x"},
      {"file:", "", "file:///"},
      {"file:?q", "", "file:///?q"},
      {"a", "file:///tmp/b", "file:///tmp/a"},
      {"?x", "file:///tmp/b?y", "file:///tmp/b?x"},
      {"file:\\\\server\\share\\f", "", "file://server/share/f"},
      {"file://a b/", "", kFail},
  });
}

TEST(Url, ComponentAccessors) {
  auto url = Url::parse("https://user:pa%20ss@Example.COM:8443/a/b?q=1#frag");
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->username(), "user");
  EXPECT_EQ(url->password(), "pa%20ss");
  EXPECT_EQ(url->host(), "example.com");
  EXPECT_EQ(url->hostname(), "example.com");
  EXPECT_EQ(url->port(), 8443);
  EXPECT_EQ(url->port_or_default(), 8443);
  EXPECT_EQ(url->pathname(), "/a/b");
  EXPECT_EQ(url->search(), "?q=1");
  EXPECT_EQ(url->query(), "q=1");
  EXPECT_EQ(url->hash(), "#frag");
  EXPECT_EQ(url->fragment(), "frag");
  EXPECT_TRUE(url->is_special());
  EXPECT_FALSE(url->has_opaque_path());
  EXPECT_EQ(url->without_credentials().href(), "https://example.com:8443/a/b?q=1#frag");
  EXPECT_EQ(url->without_fragment().href(), "https://user:pa%20ss@example.com:8443/a/b?q=1");

  auto plain = Url::parse("https://x/?#");
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->port(), std::nullopt);
  EXPECT_EQ(plain->port_or_default(), 443);
  EXPECT_EQ(plain->search(), "");
  EXPECT_EQ(plain->query(), "");
  EXPECT_EQ(plain->hash(), "");
  EXPECT_EQ(plain->fragment(), "");

  auto v6 = Url::parse("http://[::1]:8080/");
  ASSERT_TRUE(v6.ok());
  EXPECT_EQ(v6->host(), "[::1]");
  EXPECT_EQ(v6->hostname(), "[::1]");  // as the URL API's hostname: with its brackets

  auto opaque = Url::parse("mailto:someone@example.com");
  ASSERT_TRUE(opaque.ok());
  EXPECT_TRUE(opaque->has_opaque_path());
  EXPECT_EQ(opaque->host(), std::nullopt);
  EXPECT_EQ(opaque->hostname(), "");
  EXPECT_EQ(opaque->pathname(), "someone@example.com");
  EXPECT_EQ(opaque->port_or_default(), std::nullopt);
  EXPECT_EQ(default_port_for_scheme("ws"), 80);
  EXPECT_EQ(default_port_for_scheme("file"), std::nullopt);

  EXPECT_TRUE(Url::can_parse("https://x"));
  EXPECT_FALSE(Url::can_parse("https://"));
  EXPECT_EQ(*Url::parse("https://a/b"), *Url::parse("HTTPS://A:443/b"));
}

TEST(Url, RelativeParsingKeepsTheBaseCredentialsAndPort) {
  auto base = Url::parse("https://u:p@host:8443/dir/file?q#f");
  ASSERT_TRUE(base.ok());
  auto url = Url::parse("other", &*base);
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(url->href(), "https://u:p@host:8443/dir/other");
}

TEST(Url, Origins) {
  struct Case {
    const char* input;
    const char* origin;
    bool tuple;
  };
  const Case cases[] = {
      {"https://example.com:443/x", "https://example.com", true},
      {"http://example.com:8080/", "http://example.com:8080", true},
      {"https://user:pass@[::1]:8443/", "https://[::1]:8443", true},
      {"ws://x:80", "ws://x", true},
      {"ftp://x/", "ftp://x", true},
      {"blob:https://whatwg.org/d0360e2f-caee-469f-9a2f-87d5b0456f6f", "https://whatwg.org", true},
      {"blob:ftp://x/", "null", false},
      {"blob:not a url", "null", false},
      {"file:///x", "null", false},
      {"data:,x", "null", false},
      {"sc://x/", "null", false},
  };
  for (const auto& c : cases) {
    auto url = Url::parse(c.input);
    ASSERT_TRUE(url.ok()) << c.input;
    EXPECT_EQ(url->origin(), c.origin) << c.input;
    EXPECT_EQ(url->has_tuple_origin(), c.tuple) << c.input;
  }
}

// The host parser's round trips, domain and opaque (the standard's own table).
TEST(Url, HostParserRoundTrips) {
  struct Case {
    const char32_t* input;
    const char* domain;  // "" for failure
    const char* opaque;
  };
  const Case cases[] = {
      {U"EXAMPLE.COM", "example.com", "EXAMPLE.COM"},
      {U"example%2Ecom", "example.com", "example%2Ecom"},
      {U"faß.example", "xn--fa-hia.example", "fa%C3%9F.example"},
      {U"0", "0.0.0.0", "0"},
      {U"%30", "0.0.0.0", "%30"},
      {U"0x", "0.0.0.0", "0x"},
      {U"0xffffffff", "255.255.255.255", "0xffffffff"},
      {U"[0:0::1]", "[::1]", "[::1]"},
      {U"[0:0::1%5D", "", ""},
      {U"[0:0::%31]", "", ""},
      {U"09", "", "09"},
      {U"example.255", "", "example.255"},
      {U"example^example", "", ""},
  };
  for (const auto& c : cases) {
    for (bool opaque : {false, true}) {
      auto host = url_detail::parse_host(c.input, opaque);
      const char* expected = opaque ? c.opaque : c.domain;
      if (*expected == '\0') {
        EXPECT_FALSE(host.ok()) << url_detail::code_points_to_utf8(c.input) << " " << opaque;
      } else {
        ASSERT_TRUE(host.ok()) << url_detail::code_points_to_utf8(c.input) << " " << opaque;
        EXPECT_EQ(*host, expected);
      }
    }
  }
  EXPECT_EQ(url_detail::serialize_ipv6({0, 0xf, 0, 0, 0xf, 0xf, 0, 0}), "0:f::f:f:0:0");
}
