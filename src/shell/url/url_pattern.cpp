#include "shell/url/url_pattern.hpp"

namespace orlo::shell {

struct UrlPattern::Impl {
  std::string components[8];
};

UrlPattern::UrlPattern() = default;
UrlPattern::UrlPattern(UrlPattern&&) noexcept = default;
UrlPattern& UrlPattern::operator=(UrlPattern&&) noexcept = default;
UrlPattern::UrlPattern(const UrlPattern&) = default;
UrlPattern& UrlPattern::operator=(const UrlPattern&) = default;
UrlPattern::~UrlPattern() = default;

Result<UrlPattern> UrlPattern::parse(std::string_view, std::string_view) {
  return Error("URL patterns are not available yet");
}
bool UrlPattern::test(const Url&) const { return false; }
bool UrlPattern::test(std::string_view) const { return false; }
const std::string& UrlPattern::protocol() const { return impl_->components[0]; }
const std::string& UrlPattern::username() const { return impl_->components[1]; }
const std::string& UrlPattern::password() const { return impl_->components[2]; }
const std::string& UrlPattern::hostname() const { return impl_->components[3]; }
const std::string& UrlPattern::port() const { return impl_->components[4]; }
const std::string& UrlPattern::pathname() const { return impl_->components[5]; }
const std::string& UrlPattern::search() const { return impl_->components[6]; }
const std::string& UrlPattern::hash() const { return impl_->components[7]; }

}  // namespace orlo::shell
