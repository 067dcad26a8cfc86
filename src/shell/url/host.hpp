// The host parser and serialiser: domains (through IDNA), IPv4, IPv6 and opaque hosts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/result.hpp"

namespace orlo::shell::url_detail {

// Parses `input` and returns the host serialised (IPv6 in brackets). `is_opaque` is set for
// URLs that are not special.
Result<std::string> parse_host(std::u32string_view input, bool is_opaque);

// The domain parser (not strict): IDNA ToASCII plus the forbidden domain code point check.
Result<std::string> domain_to_ascii(std::string_view utf8_domain);

bool ends_in_a_number(std::string_view ascii_domain);
Result<uint32_t> parse_ipv4(std::string_view ascii_domain);
Result<std::array<uint16_t, 8>> parse_ipv6(std::u32string_view input);

std::string serialize_ipv4(uint32_t address);
std::string serialize_ipv6(const std::array<uint16_t, 8>& address);  // without brackets

bool is_forbidden_host_code_point(char32_t c);
bool is_forbidden_domain_code_point(char32_t c);

}  // namespace orlo::shell::url_detail
