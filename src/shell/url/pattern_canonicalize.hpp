// The URL Pattern encoding callbacks: each canonicalises one component through the URL parser.
#pragma once

#include <string>

#include "shell/result.hpp"

namespace orlo::shell::url_detail {

// Each of these has the EncodingCallback signature: it takes a component's text and returns its
// canonical form or an error, so it can be passed to parse_pattern_string as the encode step.
Result<std::string> canonicalize_protocol(const std::string& value);
Result<std::string> canonicalize_username(const std::string& value);
Result<std::string> canonicalize_password(const std::string& value);
Result<std::string> canonicalize_hostname(const std::string& value);
Result<std::string> canonicalize_ipv6_hostname(const std::string& value);
// Port alone also takes a protocol pointer, so it does not fit EncodingCallback as it is and has
// to be bound to a protocol first, for instance in a lambda.
Result<std::string> canonicalize_port(const std::string& value, const std::string* protocol);
Result<std::string> canonicalize_pathname(const std::string& value);
Result<std::string> canonicalize_opaque_pathname(const std::string& value);
Result<std::string> canonicalize_search(const std::string& value);
Result<std::string> canonicalize_hash(const std::string& value);

}  // namespace orlo::shell::url_detail
