// Message formatting: fixed English sentences with "{}" placeholders filled in
// order ("{{" and "}}" stand for literal braces), and the quoted text forms
// used inside messages.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace orlune {

namespace detail {

inline void append_arg(std::string& out, std::string_view v) { out.append(v); }
inline void append_arg(std::string& out, const std::string& v) { out.append(v); }
inline void append_arg(std::string& out, const char* v) { out.append(v); }
inline void append_arg(std::string& out, char v) { out.push_back(v); }
inline void append_arg(std::string& out, bool v) { out.append(v ? "true" : "false"); }

template <class T>
    requires std::is_integral_v<T>
void append_arg(std::string& out, T v) {
    out.append(std::to_string(v));
}

inline void format_piece(std::string& out, std::string_view& pattern) {
    // Copy the pattern up to the next placeholder (or the end), resolving
    // doubled braces. Leaves `pattern` just past the placeholder.
    while (!pattern.empty()) {
        char c = pattern.front();
        if (c == '{' && pattern.size() >= 2 && pattern[1] == '{') {
            out.push_back('{');
            pattern.remove_prefix(2);
        } else if (c == '}' && pattern.size() >= 2 && pattern[1] == '}') {
            out.push_back('}');
            pattern.remove_prefix(2);
        } else if (c == '{' && pattern.size() >= 2 && pattern[1] == '}') {
            pattern.remove_prefix(2);
            return;
        } else {
            out.push_back(c);
            pattern.remove_prefix(1);
        }
    }
}

}  // namespace detail

template <class... Args>
std::string format_text(std::string_view pattern, const Args&... args) {
    std::string out;
    out.reserve(pattern.size() + 16 * sizeof...(Args));
    ((detail::format_piece(out, pattern), detail::append_arg(out, args)), ...);
    detail::format_piece(out, pattern);
    return out;
}

// The quoted form of a text: between double quotes, with backslash, double
// quote, tab, carriage return, line feed and NUL escaped; other control
// characters as \u{..}. Printable non-ASCII text is kept as written.
std::string debug_quoted(std::string_view text);

// A list of texts: "[" + quoted items joined by ", " + "]".
std::string quoted_list(const std::vector<std::string>& items);

// Bytes as text: valid UTF-8 is kept, every invalid sequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Whether the bytes are well-formed UTF-8: no overlong forms, surrogates,
// code points beyond U+10FFFF or truncated sequences.
bool is_valid_utf8(std::string_view bytes);

// Whether the value is one of the options.
inline bool is_one_of(std::string_view value, std::initializer_list<std::string_view> options) {
    for (std::string_view o : options) {
        if (value == o) return true;
    }
    return false;
}

// Append the UTF-8 encoding of a code point.
void append_utf8(std::string& out, std::uint32_t code_point);

// Text mapped one code point at a time through `map` (a function from code
// point to code point, or to -1 to drop it); bytes that are not UTF-8 are kept
// as they are.
std::string map_code_points(std::string_view text, const std::function<std::int32_t(std::int32_t)>& map);

}  // namespace orlune
