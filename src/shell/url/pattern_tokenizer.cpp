/*
 * Splits a pattern string of code points into tokens. Tokenizer keeps index_ at the start of the
 * token being read, and next_ one past the code point last read into cp_. add() records a token at
 * index_ and moves index_ to where the next token starts. ':' and '(' hand over to name() and
 * regexp(), which scan ahead. On malformed input the Strict policy stops with an error, while
 * Lenient emits an InvalidChar token and goes on.
 */
#include "shell/url/pattern_tokenizer.hpp"

namespace orlo::shell::url_detail {

namespace {

bool is_ascii_code_point(char32_t c) { return c < 0x80; }

// Non-ASCII identifier code points, approximately: everything but the common spaces,
// punctuation and symbols blocks (there is no Unicode property table here).
bool is_non_ascii_identifier(char32_t c) {
  // Every code point below 0xA0 fails here, so the only ASCII name characters are those that
  // is_valid_name_code_point accepts itself.
  if (c < 0xA0) return false;
  if (c <= 0xBF) return c == 0xAA || c == 0xB5 || c == 0xBA;
  if (c == 0xD7 || c == 0xF7) return false;
  if (c >= 0x2000 && c <= 0x2BFF) return c == 0x200C || c == 0x200D || (c >= 0x2070 && c <= 0x209F);
  if (c >= 0x3000 && c <= 0x3003) return false;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  if (c >= 0xFE30 && c <= 0xFE4F) return false;
  if (c >= 0xFF00 && c <= 0xFF0F) return false;
  if (c == 0xFEFF || c == 0xFFFD) return false;
  return true;
}

class Tokenizer {
 public:
  Tokenizer(std::u32string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  Result<std::vector<Token>> run() {
    const size_t n = input_.size();
    while (index_ < n) {
      seek_and_get_next(index_);
      if (cp_ == '*') {
        add_default(TokenType::Asterisk);
      } else if (cp_ == '+' || cp_ == '?') {
        add_default(TokenType::OtherModifier);
      } else if (cp_ == '\\') {
        // A trailing backslash escapes nothing; in Lenient mode the backslash alone becomes an
        // InvalidChar token.
        if (index_ == n - 1) {
          if (!tokenizing_error(next_, index_)) return error();
          continue;
        }
        size_t escaped_index = next_;
        get_next();
        // The value is only the escaped code point, but the token's index is the backslash's
        // position: for a\* the token is an EscapedChar "*" at index 1.
        add_with_length(TokenType::EscapedChar, next_, escaped_index);
      } else if (cp_ == '{') {
        add_default(TokenType::Open);
      } else if (cp_ == '}') {
        add_default(TokenType::Close);
      } else if (cp_ == ':') {
        if (!name()) return error();
      } else if (cp_ == '(') {
        if (!regexp()) return error();
      } else {
        add_default(TokenType::Char);
      }
    }
    add_with_length(TokenType::End, index_, index_);
    return std::move(tokens_);
  }

 private:
  Error error() const {
    return Error(
        "invalid pattern: unexpected code point at position " + std::to_string(error_position_),
        ErrorKind::InvalidInput);
  }

  void get_next() {
    cp_ = input_[next_];
    ++next_;
  }
  void seek_and_get_next(size_t index) {
    next_ = index;
    get_next();
  }
  void add(TokenType type, size_t next_position, size_t value_position, size_t value_length) {
    Token token;
    token.type = type;
    token.index = index_;
    token.value = std::u32string(input_.substr(value_position, value_length));
    tokens_.push_back(std::move(token));
    index_ = next_position;
  }
  void add_with_length(TokenType type, size_t next_position, size_t value_position) {
    add(type, next_position, value_position, next_position - value_position);
  }
  void add_default(TokenType type) { add_with_length(type, next_, index_); }

  // False when the policy is strict (the caller then fails).
  bool tokenizing_error(size_t next_position, size_t value_position) {
    if (policy_ == TokenizePolicy::Strict) {
      // The reported position is where the failing token began (the ':', '(' or backslash), not
      // the offending code point.
      error_position_ = index_;
      return false;
    }
    add_with_length(TokenType::InvalidChar, next_position, value_position);
    return true;
  }

  bool name() {
    size_t name_position = next_;
    const size_t name_start = name_position;
    while (name_position < input_.size()) {
      seek_and_get_next(name_position);
      if (!is_valid_name_code_point(cp_, name_position == name_start)) break;
      name_position = next_;
    }
    // An empty name, a ':' followed by no name character, becomes an InvalidChar ":" in Lenient
    // mode, and scanning resumes right after the colon.
    if (name_position <= name_start) return tokenizing_error(name_start, index_);
    add_with_length(TokenType::Name, name_position, name_start);
    return true;
  }

  bool regexp() {
    const size_t n = input_.size();
    size_t depth = 1;
    size_t regexp_position = next_;
    const size_t regexp_start = regexp_position;
    bool error = false;
    while (regexp_position < n) {
      seek_and_get_next(regexp_position);
      // A regexp must be ASCII and must not open with '?', so "(?x)" is refused at its first
      // character.
      if (!is_ascii_code_point(cp_) || (regexp_position == regexp_start && cp_ == '?')) {
        if (!tokenizing_error(regexp_start, index_)) return false;
        // In Lenient mode the InvalidChar covers only the '(' and index_ resumes just after it, so
        // the rest is tokenized again as ordinary characters; returning true adds no Regexp token.
        error = true;
        break;
      }
      if (cp_ == '\\') {
        if (regexp_position == n - 1) {
          if (!tokenizing_error(regexp_start, index_)) return false;
          error = true;
          break;
        }
        // The escaped code point is skipped together with the backslash, so an escaped '(' or ')'
        // leaves the depth unchanged.
        get_next();
        if (!is_ascii_code_point(cp_)) {
          if (!tokenizing_error(regexp_start, index_)) return false;
          error = true;
          break;
        }
        regexp_position = next_;
        continue;
      }
      if (cp_ == ')') {
        --depth;
        if (depth == 0) {
          regexp_position = next_;
          break;
        }
      } else if (cp_ == '(') {
        ++depth;
        // A nested group must start with "(?". The '?' is only peeked at and next_ is restored, so
        // the '?' is read again as an ordinary regexp character.
        if (regexp_position == n - 1) {
          if (!tokenizing_error(regexp_start, index_)) return false;
          error = true;
          break;
        }
        size_t temporary_position = next_;
        get_next();
        if (cp_ != '?') {
          if (!tokenizing_error(regexp_start, index_)) return false;
          error = true;
          break;
        }
        next_ = temporary_position;
      }
      regexp_position = next_;
    }
    if (error) return true;
    if (depth != 0) return tokenizing_error(regexp_start, index_);
    // regexp_position is one past the closing ')'. For "(ab)" at index 0 the start is 1 and the
    // end is 4, so the length 4-1-1=2 gives "ab". An empty "()" gives 0 and is an error.
    size_t regexp_length = regexp_position - regexp_start - 1;
    if (regexp_length == 0) return tokenizing_error(regexp_start, index_);
    add(TokenType::Regexp, regexp_position, regexp_start, regexp_length);
    return true;
  }

  std::u32string_view input_;
  TokenizePolicy policy_;
  std::vector<Token> tokens_;
  size_t index_ = 0;
  size_t next_ = 0;
  char32_t cp_ = 0;
  size_t error_position_ = 0;
};

}  // namespace

bool is_valid_name_code_point(char32_t c, bool first) {
  // OR-ing 0x20 folds ASCII upper case onto lower case, so one range test admits both cases.
  // Digits are allowed only after the first code point.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  if (c == '$' || c == '_') return true;
  if (!first && c >= '0' && c <= '9') return true;
  return is_non_ascii_identifier(c);
}

Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

}  // namespace orlo::shell::url_detail
