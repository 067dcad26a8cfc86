/*
 * Turns a host string into its serialised form. Bracketed input goes to the IPv6 parser. The host
 * of a non-special URL is kept opaque after a forbidden code point check. Any other host is
 * percent-decoded and mapped to ASCII; when it ends in a number, it is reparsed as IPv4. ASCII
 * domains are only lowercased, while non-ASCII ones pass through one UTS #46 processor that is
 * built once and shared. Every failure is returned as an Error value rather than thrown.
 */
#include "shell/url/host.hpp"

#include <unicode/uidna.h>

#include <memory>
#include <optional>
#include <vector>

#include "shell/url/encoding.hpp"

namespace orlo::shell::url_detail {

namespace {

// Always returns at least one part ("" gives [""], "a.b." gives ["a", "b", ""]), so callers may
// use back() without checking.
std::vector<std::string_view> split_on_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t dot = s.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, dot - start));
    start = dot + 1;
  }
}

// The IPv4 number parser: the value, or none on failure. Values beyond 32 bits saturate, which
// keeps every comparison the parser makes exact.
std::optional<uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  // "0x" or "0X" selects hex. A leading zero on a longer string selects octal, so "010" is 8,
  // while a lone "0" stays decimal.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  // A bare prefix such as "0x" counts as the number 0.
  if (input.empty()) return 0;
  uint64_t value = 0;
  for (char ch : input) {
    auto c = static_cast<unsigned char>(ch);
    int digit;
    if (radix == 16) {
      digit = hex_value(c);
    } else {
      digit = is_ascii_digit(c) ? c - '0' : -1;
      if (radix == 8 && digit >= 8) digit = -1;
    }
    if (digit < 0) return std::nullopt;
    value = value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(digit);
    if (value > 0xFFFFFFFFull) value = 0x100000000ull;  // saturate; only "too big" matters
  }
  return value;
}

bool is_ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// https://url.spec.whatwg.org/#concept-domain-to-ascii, "domain parser ToASCII" with beStrict
// false: Unicode ToASCII (UTS #46) with CheckHyphens false, CheckBidi true, CheckJoiners true,
// UseSTD3ASCIIRules false, Transitional_Processing false and VerifyDnsLength false.
// The processor is immutable and safe to share between threads.
const UIDNA* uts46() {
  // A function-local static is initialised once and thread-safely. If opening fails, a null
  // pointer is kept, and every later call reports that IDNA is unavailable.
  static const std::unique_ptr<UIDNA, decltype(&uidna_close)> processor = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna =
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                        &status);
    return std::unique_ptr<UIDNA, decltype(&uidna_close)>(U_SUCCESS(status) ? idna : nullptr,
                                                          &uidna_close);
  }();
  return processor.get();
}

// ICU checks hyphens and DNS lengths whatever the options say; these are the errors of those
// two checks, which the URL Standard switches off.
constexpr uint32_t kIgnoredIdnaErrors =
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4 |
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

// Far beyond any real host; keeps the lengths ICU takes in range.
constexpr size_t kMaxIdnaInput = 1 << 24;

Result<std::string> unicode_to_ascii(std::string_view utf8_domain) {
  const UIDNA* idna = uts46();
  if (!idna) return Error("invalid domain name: IDNA processing is unavailable");
  if (utf8_domain.size() > kMaxIdnaInput)
    return Error("invalid domain name: too long", ErrorKind::InvalidInput);
  // The first buffer allows four bytes per input byte plus slack. If ICU reports overflow, the
  // buffer is resized to the length it asked for and tried once more. A second overflow falls
  // through to the "too long" error.
  std::string out(utf8_domain.size() * 4 + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length =
        uidna_nameToASCII_UTF8(idna, utf8_domain.data(), static_cast<int32_t>(utf8_domain.size()),
                               out.data(), static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<size_t>(length), '\0');
      continue;
    }
    if (U_FAILURE(status))
      return Error(std::string("invalid domain name: ") + u_errorName(status),
                   ErrorKind::InvalidInput);
    // Errors from the hyphen and length checks are masked out. Any other UTS #46 error rejects the
    // domain.
    if ((info.errors & ~kIgnoredIdnaErrors) != 0)
      return Error("invalid domain name: not valid under UTS #46", ErrorKind::InvalidInput);
    out.resize(static_cast<size_t>(length));
    return out;
  }
  return Error("invalid domain name: too long", ErrorKind::InvalidInput);
}

Result<std::string> opaque_host(std::u32string_view input) {
  for (char32_t c : input)
    if (is_forbidden_host_code_point(c))
      return Error("invalid host: forbidden code point in opaque host", ErrorKind::InvalidInput);
  // Only controls and non-ASCII are escaped, and '%' is allowed here, so existing escapes in an
  // opaque host stay as written.
  return percent_encode(input, EncodeSet::C0Control);
}

}  // namespace

bool is_forbidden_host_code_point(char32_t c) {
  switch (c) {
    case 0x00:
    case 0x09:
    case 0x0A:
    case 0x0D:
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(char32_t c) {
  // Domains also forbid controls, '%' and DEL, which opaque hosts allow.
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

Result<std::string> domain_to_ascii(std::string_view domain) {
  std::string result;
  // ASCII input skips ICU entirely, so "EXAMPLE.com" simply becomes "example.com".
  if (is_ascii(domain)) {
    // ASCII input is only lowercased, whatever Unicode ToASCII would say about it.
    result.reserve(domain.size());
    for (char c : domain)
      result.push_back(static_cast<char>(ascii_lower(static_cast<unsigned char>(c))));
  } else {
    // Percent-decoding can produce arbitrary bytes, so the UTF-8 check must come before ICU sees
    // the text.
    if (!is_valid_utf8(domain))
      return Error("invalid host: not valid UTF-8 after percent-decoding", ErrorKind::InvalidInput);
    auto ascii = unicode_to_ascii(domain);
    if (!ascii) return ascii.error();
    result = std::move(*ascii);
  }
  // The forbidden code point check runs on the final ASCII form, so "a%b" fails here even on the
  // ASCII-only path.
  if (result.empty()) return Error("invalid host: empty domain", ErrorKind::InvalidInput);
  for (unsigned char c : result)
    if (is_forbidden_domain_code_point(c))
      return Error("invalid host: forbidden code point", ErrorKind::InvalidInput);
  return result;
}

bool ends_in_a_number(std::string_view input) {
  auto parts = split_on_dots(input);
  // One trailing dot is ignored ("1.2.3." looks at "3"), but an input of only "" is never a
  // number.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty()) {
    bool all_digits = true;
    for (char c : last)
      if (!is_ascii_digit(static_cast<unsigned char>(c))) all_digits = false;
    if (all_digits) return true;
  }
  // Besides all-digit labels, any label that parses as an IPv4 number counts, for example "0x1f"
  // or "0x".
  return parse_ipv4_number(last).has_value();
}

Result<uint32_t> parse_ipv4(std::string_view input) {
  auto parts = split_on_dots(input);
  // One trailing empty part, from a final dot, is dropped before parts are counted.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4)
    return Error("invalid IPv4 address: too many parts", ErrorKind::InvalidInput);
  std::vector<uint64_t> numbers;
  for (auto part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return Error("invalid IPv4 address: non-numeric part", ErrorKind::InvalidInput);
    numbers.push_back(*n);
  }
  // Every part except the last must fit in one byte. The last part fills the remaining bytes.
  for (size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255)
      return Error("invalid IPv4 address: part out of range", ErrorKind::InvalidInput);
  // The limit is 2^(8·(5−count)). One part allows up to 2^32−1. Three parts ("192.168.1") leave
  // 2^16 for the last part, giving 192<<24 + 168<<16 + 1.
  uint64_t limit = 1ull << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit)
    return Error("invalid IPv4 address: part out of range", ErrorKind::InvalidInput);
  uint64_t ipv4 = numbers.back();
  for (size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return static_cast<uint32_t>(ipv4);
}

Result<std::array<uint16_t, 8>> parse_ipv6(std::u32string_view input) {
  const Error invalid("invalid IPv6 address", ErrorKind::InvalidInput);
  std::array<uint16_t, 8> address{};
  size_t piece_index = 0;
  std::optional<size_t> compress;
  size_t p = 0;
  const size_t n = input.size();
  // Reads past the end return a sentinel that is outside the code point range, so end of input can
  // never match a real character.
  auto c = [&](size_t i) -> char32_t { return i < n ? input[i] : 0xFFFFFFFF; };
  constexpr char32_t kEof = 0xFFFFFFFF;

  // A leading colon must be the start of "::". This reserves piece 0, and compress records 1 as
  // the index where the pieces after "::" begin.
  if (c(p) == ':') {
    if (c(p + 1) != ':') return invalid;
    p += 2;
    compress = ++piece_index;
  }
  while (c(p) != kEof) {
    if (piece_index == 8) return invalid;
    if (c(p) == ':') {
      if (compress) return invalid;
      ++p;
      compress = ++piece_index;
      continue;
    }
    uint32_t value = 0;
    size_t length = 0;
    // Each piece takes at most four hex digits. A fifth digit matches none of the branches below
    // and fails.
    while (length < 4 && c(p) != kEof && is_ascii_hex_digit(c(p))) {
      value = value * 0x10 + static_cast<uint32_t>(hex_value(c(p)));
      ++p;
      ++length;
    }
    if (c(p) == '.') {
      if (length == 0) return invalid;
      // The digits already read are re-read as the first decimal part of an embedded IPv4 address.
      // That address needs two pieces, hence the check that piece_index is at most 6.
      p -= length;
      if (piece_index > 6) return invalid;
      int numbers_seen = 0;
      while (c(p) != kEof) {
        std::optional<uint32_t> ipv4_piece;
        if (numbers_seen > 0) {
          if (c(p) == '.' && numbers_seen < 4)
            ++p;
          else
            return invalid;
        }
        if (c(p) == kEof || !is_ascii_digit(c(p))) return invalid;
        while (c(p) != kEof && is_ascii_digit(c(p))) {
          uint32_t number = c(p) - '0';
          // A part that starts with 0 cannot have more digits, so "01" fails, and each part must
          // stay at or below 255.
          if (!ipv4_piece)
            ipv4_piece = number;
          else if (*ipv4_piece == 0)
            return invalid;
          else
            ipv4_piece = *ipv4_piece * 10 + number;
          if (*ipv4_piece > 255) return invalid;
          ++p;
        }
        address[piece_index] = static_cast<uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return invalid;
      // Leaving here skips the plain-piece store below, because the IPv4 parts are already
      // written.
      break;
    } else if (c(p) == ':') {
      ++p;
      // A single trailing colon such as "1:" fails. A trailing "::" is handled by the compress
      // branch on the next pass.
      if (c(p) == kEof) return invalid;
    } else if (c(p) != kEof) {
      return invalid;
    }
    address[piece_index] = static_cast<uint16_t>(value);
    ++piece_index;
  }
  if (compress) {
    // Pieces written after "::" are moved to the end. For "1::2", the array [1,0,2,0,…] becomes
    // [1,0,0,0,0,0,0,2].
    size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return invalid;
  }
  return address;
}

std::string serialize_ipv4(uint32_t address) {
  std::string out;
  for (int i = 3; i >= 0; --i) {
    out += std::to_string((address >> (8 * i)) & 0xFF);
    if (i != 0) out.push_back('.');
  }
  return out;
}

std::string serialize_ipv6(const std::array<uint16_t, 8>& address) {
  // The compressed piece: the first longest run of two or more zero pieces.
  std::optional<size_t> compress;
  // Starting at 1 means a lone zero piece is never compressed. The strict > keeps the first of
  // equal runs, so [1,0,0,2,0,0,0,3] compresses at index 4.
  size_t longest = 1;
  for (size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > longest) {
      longest = j - i;
      compress = i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  bool ignore0 = false;
  for (size_t i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (compress && *compress == i) {
      // The previous piece has already written one ':', so a second ':' completes "::". At index
      // 0, both colons are written here. The zeros that follow are then skipped.
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    uint16_t v = address[i];
    std::string piece;
    // Pieces are written in lowercase hex without leading zeros, and a zero piece that is not
    // compressed prints as "0".
    do {
      piece.insert(piece.begin(), kHex[v & 0xF]);
      v >>= 4;
    } while (v != 0);
    out += piece;
    if (i != 7) out.push_back(':');
  }
  return out;
}

Result<std::string> parse_host(std::u32string_view input, bool is_opaque) {
  // The brackets are checked first. Their contents go to the IPv6 parser, so a bracketed host is
  // never treated as opaque or as a domain.
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2)
      return Error("invalid IPv6 address: unclosed bracket", ErrorKind::InvalidInput);
    auto v6 = parse_ipv6(input.substr(1, input.size() - 2));
    if (!v6) return v6.error();
    return "[" + serialize_ipv6(*v6) + "]";
  }
  if (is_opaque) return opaque_host(input);
  // Percent-decoding happens before ToASCII, so escaped bytes are validated and mapped as part of
  // the domain.
  std::string domain = percent_decode(code_points_to_utf8(input));
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return ascii.error();
  if (ends_in_a_number(*ascii)) {
    auto v4 = parse_ipv4(*ascii);
    if (!v4) return v4.error();
    return serialize_ipv4(*v4);
  }
  return ascii;
}

}  // namespace orlo::shell::url_detail
