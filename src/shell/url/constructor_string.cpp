/*
 * Splits a URL pattern constructor string into protocol, username, password, hostname, port,
 * pathname, search and hash pattern strings. A state machine walks the token stream;
 * component_start_ marks where the current part began, and change_state cuts the text from there
 * to the current token into that part's slot. When a later delimiter shows how earlier text must
 * be read, rewind returns to component_start_ and rescans the same tokens in another state. Tokens
 * inside groups never split parts.
 */
#include "shell/url/constructor_string.hpp"

#include <vector>

#include "shell/url/encoding.hpp"
#include "shell/url/pattern_canonicalize.hpp"
#include "shell/url/pattern_matcher.hpp"
#include "shell/url/pattern_parser.hpp"
#include "shell/url/pattern_tokenizer.hpp"
#include "shell/url/url_record.hpp"

namespace orlo::shell::url_detail {

namespace {

enum class State {
  Init,
  Protocol,
  Authority,
  Username,
  Password,
  Hostname,
  Port,
  Pathname,
  Search,
  Hash,
  Done
};

class ConstructorStringParser {
 public:
  explicit ConstructorStringParser(std::u32string input) : input_(std::move(input)) {}

  Result<PatternInit> run() {
    // is_non_special also accepts InvalidChar tokens, so characters the tokenizer marks invalid
    // still act as delimiters here.
    auto tokens = tokenize(input_, TokenizePolicy::Lenient);
    if (!tokens) return tokens.error();
    tokens_ = std::move(*tokens);
    while (token_index_ < tokens_.size()) {
      // Reset on each pass; rewind and change_state set it to 0 so that the token they leave at
      // token_index_ is processed next rather than passed over.
      token_increment_ = 1;
      if (tokens_[token_index_].type == TokenType::End) {
        // Input with no protocol: the whole string is reread from its first token as hash, search
        // or pathname, e.g. "?q=1" becomes search "q=1" and "/a" pathname "/a".
        if (state_ == State::Init) {
          rewind();
          if (is_hash_prefix())
            change_state(State::Hash, 1);
          else if (is_search_prefix())
            change_state(State::Search, 1);
          else
            change_state(State::Pathname, 0);
          token_index_ += token_increment_;
          continue;
        }
        // An authority reaching the end without '@', '/', '?' or '#' is all hostname; rescanning
        // it as Hostname still finds a port after ':'.
        if (state_ == State::Authority) {
          rewind_and_set_state(State::Hostname);
          token_index_ += token_increment_;
          continue;
        }
        change_state(State::Done, 0);
        break;
      }
      // Inside a group nothing is checked until its Close, so a ':' or '/' within braces stays in
      // the current part.
      if (tokens_[token_index_].type == TokenType::Open) {
        ++group_depth_;
        token_index_ += token_increment_;
        continue;
      }
      if (group_depth_ > 0) {
        if (tokens_[token_index_].type == TokenType::Close) {
          --group_depth_;
        } else {
          token_index_ += token_increment_;
          continue;
        }
      }
      switch (state_) {
        case State::Init:
          // The first ':' means a protocol: rewinding makes Protocol rescan from the first token,
          // so the protocol covers all text before the colon.
          if (is_non_special(token_index_, ':')) rewind_and_set_state(State::Protocol);
          break;
        case State::Protocol:
          if (is_non_special(token_index_, ':')) {
            if (auto s = compute_protocol_matches_special_scheme(); !s) return s.error();
            State next = State::Pathname;
            size_t skip = 1;
            if (is_non_special(token_index_ + 1, '/') && is_non_special(token_index_ + 2, '/')) {
              next = State::Authority;
              skip = 3;
            } else if (protocol_matches_special_scheme_) {
              next = State::Authority;
            }
            change_state(next, skip);
          }
          break;
        case State::Authority:
          // Authority only looks ahead: '@' proves user info, so the text is reread as Username;
          // '/', '?' or '#' first means there is none, so it is reread as Hostname.
          if (is_non_special(token_index_, '@'))
            rewind_and_set_state(State::Username);
          else if (is_non_special(token_index_, '/') || is_search_prefix() || is_hash_prefix())
            rewind_and_set_state(State::Hostname);
          break;
        case State::Username:
          if (is_non_special(token_index_, ':'))
            change_state(State::Password, 1);
          else if (is_non_special(token_index_, '@'))
            change_state(State::Hostname, 1);
          break;
        case State::Password:
          if (is_non_special(token_index_, '@')) change_state(State::Hostname, 1);
          break;
        case State::Hostname:
          // Brackets are counted so that the colons of an IPv6 literal like "[::1]" do not start
          // the port.
          if (is_non_special(token_index_, '['))
            ++ipv6_bracket_depth_;
          else if (is_non_special(token_index_, ']'))
            --ipv6_bracket_depth_;
          else if (is_non_special(token_index_, ':') && ipv6_bracket_depth_ == 0)
            change_state(State::Port, 1);
          else if (is_non_special(token_index_, '/'))
            change_state(State::Pathname, 0);
          else if (is_search_prefix())
            change_state(State::Search, 1);
          else if (is_hash_prefix())
            change_state(State::Hash, 1);
          break;
        case State::Port:
          if (is_non_special(token_index_, '/'))
            change_state(State::Pathname, 0);
          else if (is_search_prefix())
            change_state(State::Search, 1);
          else if (is_hash_prefix())
            change_state(State::Hash, 1);
          break;
        case State::Pathname:
          if (is_search_prefix())
            change_state(State::Search, 1);
          else if (is_hash_prefix())
            change_state(State::Hash, 1);
          break;
        case State::Search:
          if (is_hash_prefix()) change_state(State::Hash, 1);
          break;
        case State::Hash:
        case State::Done:
          break;
      }
      token_index_ += token_increment_;
    }
    // A pattern with a hostname but no port gets an empty port.
    if (result_.hostname && !result_.port) result_.port = "";
    return result_;
  }

 private:
  // An index past the end gives the last token, so lookahead such as token_index_ + 2 stays within
  // the vector.
  const Token& safe_token(size_t index) const {
    if (index < tokens_.size()) return tokens_[index];
    return tokens_.back();
  }
  bool is_non_special(size_t index, char32_t value) const {
    const Token& token = safe_token(index);
    if (token.value.size() != 1 || token.value[0] != value) return false;
    return token.type == TokenType::Char || token.type == TokenType::EscapedChar ||
           token.type == TokenType::InvalidChar;
  }
  bool is_search_prefix() const {
    if (is_non_special(token_index_, '?')) return true;
    // A '?' that is not a plain char counts only where it cannot modify a preceding name, regexp,
    // group close or asterisk.
    if (tokens_[token_index_].value != U"?") return false;
    if (token_index_ == 0) return true;
    const Token& previous = safe_token(token_index_ - 1);
    return !(previous.type == TokenType::Name || previous.type == TokenType::Regexp ||
             previous.type == TokenType::Close || previous.type == TokenType::Asterisk);
  }
  bool is_hash_prefix() const { return is_non_special(token_index_, '#'); }

  void rewind() {
    token_index_ = component_start_;
    token_increment_ = 0;
  }
  void rewind_and_set_state(State state) {
    rewind();
    state_ = state;
  }

  // Token indexes are offsets into input_; the part runs from the start token's offset to the
  // current token's, never with negative length.
  std::string make_component_string() const {
    const Token& token = tokens_[token_index_];
    size_t start = safe_token(component_start_).index;
    size_t end = token.index;
    if (end < start) end = start;
    return code_points_to_utf8(std::u32string_view(input_).substr(start, end - start));
  }

  std::optional<std::string>* slot(State state) {
    switch (state) {
      case State::Protocol:
        return &result_.protocol;
      case State::Username:
        return &result_.username;
      case State::Password:
        return &result_.password;
      case State::Hostname:
        return &result_.hostname;
      case State::Port:
        return &result_.port;
      case State::Pathname:
        return &result_.pathname;
      case State::Search:
        return &result_.search;
      case State::Hash:
        return &result_.hash;
      default:
        return nullptr;
    }
  }

  void change_state(State new_state, size_t skip) {
    // The finished part is stored first; Init, Authority and Done have no slot.
    if (auto* s = slot(state_)) *s = make_component_string();
    if (state_ != State::Init && new_state != State::Done) {
      auto in = [](State s, std::initializer_list<State> set) {
        for (State x : set)
          if (x == s) return true;
        return false;
      };
      if (in(state_, {State::Protocol, State::Authority, State::Username, State::Password}) &&
          in(new_state, {State::Port, State::Pathname, State::Search, State::Hash}) &&
          !result_.hostname)
        result_.hostname = "";
      if (in(state_, {State::Protocol, State::Authority, State::Username, State::Password,
                      State::Hostname, State::Port}) &&
          in(new_state, {State::Search, State::Hash}) && !result_.pathname)
        result_.pathname = protocol_matches_special_scheme_ ? "/" : "";
      if (in(state_, {State::Protocol, State::Authority, State::Username, State::Password,
                      State::Hostname, State::Port, State::Pathname}) &&
          new_state == State::Hash && !result_.search)
        result_.search = "";
    }
    state_ = new_state;
    // The next part starts after the skipped delimiter tokens.
    token_index_ += skip;
    component_start_ = token_index_;
    token_increment_ = 0;
  }

  Status compute_protocol_matches_special_scheme() {
    std::string protocol = make_component_string();
    // The protocol text is compiled as a pattern, so "http{s}?" or "*" counts as special when it
    // matches any of the six schemes.
    auto parts = parse_pattern_string(utf8_to_code_points(protocol), default_options(),
                                      canonicalize_protocol);
    if (!parts) return parts.error();
    auto matcher = ComponentMatcher::create(*parts, default_options());
    if (!matcher) return matcher.error();
    for (const char* scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
      if (matcher->matches(scheme)) {
        protocol_matches_special_scheme_ = true;
        break;
      }
    }
    return ok();
  }

  std::u32string input_;
  std::vector<Token> tokens_;
  PatternInit result_;
  size_t component_start_ = 0;
  size_t token_index_ = 0;
  size_t token_increment_ = 1;
  size_t group_depth_ = 0;
  int ipv6_bracket_depth_ = 0;
  bool protocol_matches_special_scheme_ = false;
  State state_ = State::Init;
};

}  // namespace

// Input is decoded to code points, the units the token offsets count.
Result<PatternInit> parse_constructor_string(std::string_view input) {
  return ConstructorStringParser(utf8_to_code_points(input)).run();
}

}  // namespace orlo::shell::url_detail
