// Conversions between the public Url and the parser's record, for the URL code only.
#pragma once

#include "shell/url/url.hpp"
#include "shell/url/url_record.hpp"

namespace orlo::shell {

class UrlParser {
 public:
  static Url from_record(const url_detail::UrlRecord& record);
  static url_detail::UrlRecord to_record(const Url& url);
};

}  // namespace orlo::shell
