/*
 * Turns PDF file bytes into RawValue trees by recursive descent. parse_value looks at the first
 * byte and hands off to one reader per kind, and the array and dictionary readers call parse_value
 * back for each element with the depth already raised. On success each reader leaves the position
 * just past its token; a false return means the value is malformed, unterminated or over a limit,
 * and the position is then wherever reading stopped. The node counter is a member shared by all
 * values one parser reads, so maximum_nodes bounds the whole of its work, not one value.
 */
#include "orlune/syntax/lexer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "orlune/base/hex_digits.h"

namespace orlune {

RawValue::RawValue() = default;
RawValue::RawValue(const RawValue&) = default;
RawValue::RawValue(RawValue&&) noexcept = default;
RawValue& RawValue::operator=(const RawValue&) = default;
RawValue& RawValue::operator=(RawValue&&) noexcept = default;
RawValue::~RawValue() = default;

// Scans every entry and keeps the last match, so for a key written twice the later value wins;
// null when no entry has the key.
const RawValue* RawValue::get(std::string_view key) const {
    const RawValue* found = nullptr;
    for (const auto& [k, v] : entries) {
        if (k == key) found = &v;
    }
    return found;
}

// ---------------------------------------------------------------------------
// Raw value parser

void RawParser::skip_space_and_comments() {
    // A comment stops at its end-of-line byte without consuming it; the next turn of the loop eats
    // that byte as white space, since CR and LF are both in the white-space class.
    while (!at_end()) {
        std::uint8_t c = peek();
        if (is_pdf_whitespace(c)) {
            ++position;
        } else if (c == '%') {
            while (!at_end() && !is_pdf_eol(peek())) ++position;
        } else {
            break;
        }
    }
}

bool RawParser::consume_keyword(std::string_view keyword) {
    // The min keeps the subtraction from wrapping when the position already lies past the end.
    if (bytes.size() - std::min(position, bytes.size()) < keyword.size()) return false;
    if (std::memcmp(bytes.data() + position, keyword.data(), keyword.size()) != 0) return false;
    std::size_t end = position + keyword.size();
    // A regular byte right after the keyword means a longer token, so "trueX" or "nullable" is not
    // the keyword and the position stays put.
    if (end < bytes.size() && is_pdf_regular(bytes[end])) return false;
    position = end;
    return true;
}

std::optional<std::uint64_t> RawParser::read_unsigned() {
    std::size_t start = position;
    std::uint64_t value = 0;
    while (!at_end() && is_pdf_digit(peek())) {
        // Nineteen digits reach at most 9999999999999999999, below 2^64, so the multiply never
        // overflows; a twentieth digit fails the read.
        if (position - start >= 19) return std::nullopt;
        value = value * 10 + (peek() - '0');
        ++position;
    }
    if (position == start) return std::nullopt;
    return value;
}

std::optional<PdfObjectId> RawParser::read_object_header() {
    auto number = read_unsigned();
    // Bounds are checked on the 64-bit value before narrowing, so the casts below keep every
    // digit.
    if (!number || *number > 0xFFFFFFFFull) return std::nullopt;
    skip_space_and_comments();
    auto generation = read_unsigned();
    if (!generation || *generation > 0xFFFF) return std::nullopt;
    skip_space_and_comments();
    if (!consume_keyword("obj")) return std::nullopt;
    return PdfObjectId{static_cast<std::uint32_t>(*number), static_cast<std::uint16_t>(*generation)};
}

bool RawParser::parse_value(std::uint64_t depth, RawValue* out) {
    // The parser recurses once per nesting level; whatever the configured
    // limits, nesting stops well before the call stack could run out.
    constexpr std::uint64_t kHardNestingLimit = 2000;
    // Depth counts container levels, since it rises only on entering an array or dictionary. With
    // maximum_depth 1 and a start depth of 0, "[1]" parses (its element is read at depth 1) but
    // "[[1]]" fails when the inner element is read at depth 2.
    if (depth > maximum_depth || depth > kHardNestingLimit || nodes >= maximum_nodes) return false;
    // Counted before the value is read, so a value that then fails still uses up a node.
    ++nodes;
    skip_space_and_comments();
    if (at_end()) return false;
    std::uint8_t c = peek();
    switch (c) {
        case '(':
            return parse_literal_string(out);
        case '/':
            return parse_name(out);
        case '[':
            return parse_array(depth + 1, out);
        case '<':
            if (position + 1 < bytes.size() && peek(1) == '<') return parse_dictionary(depth + 1, out);
            return parse_hex_string(out);
        default:
            break;
    }
    // A lone sign or point is enough to go to the number reader, which turns such a token into
    // Other.
    if (c == '+' || c == '-' || c == '.' || is_pdf_digit(c)) return parse_number(out);
    if (consume_keyword("true") || consume_keyword("false")) {
        if (out) {
            out->kind = RawValue::Kind::Boolean;
            // Both keywords end in 'e', but only "true" has 'u' before it ("false" has 's'), so
            // this yields 1 for true and 0 for false.
            out->integer = bytes[position - 1] == 'e' && bytes[position - 2] == 'u';  // true
        }
        return true;
    }
    if (consume_keyword("null")) {
        if (out) out->kind = RawValue::Kind::Null;
        return true;
    }
    // Anything else, such as a bare keyword like obj or a lone ']' outside an array, becomes Other
    // and never fails the parse.
    parse_other(out);
    return true;
}

void RawParser::parse_other(RawValue* out) {
    std::size_t start = position;
    while (!at_end() && is_pdf_regular(peek())) ++position;
    // A stray delimiter is consumed on its own, so every parse makes progress.
    if (position == start && !at_end()) ++position;
    if (out) out->kind = RawValue::Kind::Other;
}

bool RawParser::parse_number(RawValue* out) {
    const std::size_t start = position;
    // At most one sign and one point are taken; a second point ends the token, so "1.2.3" reads as
    // 1.2 and leaves ".3" for the next value.
    if (peek() == '+' || peek() == '-') ++position;
    bool point = false;
    std::size_t digits = 0;
    while (!at_end()) {
        std::uint8_t c = peek();
        if (is_pdf_digit(c)) {
            ++digits;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        ++position;
    }
    const std::size_t end = position;
    if (point) {
        // A point with no digit, such as "." or "-.", is Other rather than a failure.
        if (digits == 0) {
            if (out) out->kind = RawValue::Kind::Other;
            return true;
        }
        if (out) {
            std::string token(reinterpret_cast<const char*>(bytes.data() + start), end - start);
            char* parsed_end = nullptr;
            // strtod reads a terminated copy of the token; only a parse of the whole token counts
            // as Real.
            double v = std::strtod(token.c_str(), &parsed_end);
            if (parsed_end != token.c_str() + token.size()) {
                out->kind = RawValue::Kind::Other;
            } else {
                out->kind = RawValue::Kind::Real;
                out->real = v;
            }
        }
        return true;
    }
    if (digits == 0) {
        if (out) out->kind = RawValue::Kind::Other;
        return true;
    }
    {
        // N G R: a reference.
        skip_space_and_comments();
        // White space, a run of digits, white space and the keyword R after the first integer make
        // the three tokens one Reference value. Any other continuation rewinds to the end of the
        // first number, so "12 0 obj" or "3 4" leave the second number for the next parse.
        std::size_t generation_start = position;
        while (!at_end() && is_pdf_digit(peek())) ++position;
        if (position > generation_start) {
            skip_space_and_comments();
            if (consume_keyword("R")) {
                if (out) out->kind = RawValue::Kind::Reference;
                return true;
            }
        }
        position = end;
    }
    if (out) {
        // The largest __int128: shifting all ones right by one clears the sign bit.
        const __int128 kMax = static_cast<__int128>((~static_cast<unsigned __int128>(0)) >> 1);
        __int128 value = 0;
        bool overflow = false;
        std::size_t i = start;
        bool negative = false;
        if (bytes[i] == '+' || bytes[i] == '-') negative = bytes[i++] == '-';
        for (; i < end; ++i) {
            int d = bytes[i] - '0';
            // value * 10 + d fits exactly when value <= (kMax - d) / 10 in integer division, so a
            // magnitude past about 1.7e38 becomes Other instead of wrapping.
            if (value > (kMax - d) / 10) {
                overflow = true;
                break;
            }
            value = value * 10 + d;
        }
        if (overflow) {
            out->kind = RawValue::Kind::Other;
        } else {
            out->kind = RawValue::Kind::Integer;
            out->integer = negative ? -value : value;
        }
    }
    return true;
}

bool RawParser::parse_name(RawValue* out) {
    ++position;  // the solidus
    if (out) {
        out->kind = RawValue::Kind::Name;
        out->bytes.clear();
    }
    while (!at_end() && is_pdf_regular(peek())) {
        std::uint8_t c = peek();
        if (c == '#') {
            // A '#' decodes only with two hex digits after it: "/A#20B" gives A, space, B, while
            // "/A#2" or "/A#zz" keeps the '#' as a plain byte. A decoded byte may be a delimiter
            // and still does not end the name.
            int hi = position + 1 < bytes.size() ? hex_digit_value(peek(1)) : -1;
            int lo = position + 2 < bytes.size() ? hex_digit_value(peek(2)) : -1;
            if (hi >= 0 && lo >= 0) {
                if (out) out->bytes.push_back(static_cast<char>(hi * 16 + lo));
                position += 3;
                continue;
            }
        }
        if (out) out->bytes.push_back(static_cast<char>(c));
        ++position;
    }
    // A solidus with no regular byte after it yields an empty name; this reader never fails.
    return true;
}

bool RawParser::parse_literal_string(RawValue* out) {
    ++position;  // "("
    // Unescaped parentheses inside must balance: each '(' raises nesting and each ')' lowers it,
    // both are kept in the bytes, and only a ')' at nesting zero closes the string.
    std::uint64_t nesting = 0;
    std::size_t length = 0;
    auto emit = [&](std::uint8_t b) {
        ++length;
        if (out) out->bytes.push_back(static_cast<char>(b));
    };
    if (out) {
        out->kind = RawValue::Kind::String;
        out->bytes.clear();
    }
    while (!at_end()) {
        std::uint8_t c = peek();
        ++position;
        if (c == '(') {
            if (++nesting > maximum_depth) return false;  // counted, not recursive
            emit(c);
        } else if (c == ')') {
            if (nesting == 0) {
                if (out) {
                    out->decoded_length = length;
                    out->is_hex = false;
                }
                return true;
            }
            --nesting;
            emit(c);
        } else if (c == '\r') {
            // A CR or CR LF in the string becomes a single LF; a lone LF falls to the last branch
            // and is kept as is.
            if (!at_end() && peek() == '\n') ++position;
            emit('\n');
        } else if (c == '\\') {
            // A backslash as the last byte leaves nothing for decode_string_escape, which needs
            // the byte after it, so the string fails here.
            if (at_end()) return false;
            const StringEscape escape = decode_string_escape(bytes, position);
            position = escape.next;
            if (escape.byte) emit(*escape.byte);
        } else {
            emit(c);
        }
    }
    return false;
}

bool RawParser::parse_hex_string(RawValue* out) {
    ++position;  // "<"
    std::size_t count = 0;
    // A non-hex byte is counted, read as digit 0 and clears only_hex, so the string still parses
    // and the flag is left for the limit checks.
    bool only_hex = true;
    int pending = -1;
    if (out) {
        out->kind = RawValue::Kind::String;
        out->bytes.clear();
    }
    while (!at_end()) {
        std::uint8_t c = peek();
        ++position;
        if (c == '>') {
            if (out) {
                // An odd last digit is padded with 0: "<ABC>" gives the bytes 0xAB and 0xC0, with
                // hex_count 3 and decoded_length (3 + 1) / 2 = 2.
                if (pending >= 0) out->bytes.push_back(static_cast<char>(pending * 16));
                out->is_hex = true;
                out->hex_count = count;
                out->contains_only_hex = only_hex;
                out->decoded_length = (count + 1) / 2;
            }
            return true;
        }
        if (is_pdf_whitespace(c)) continue;
        ++count;
        int v = hex_digit_value(c);
        if (v < 0) {
            only_hex = false;
            v = 0;
        }
        if (out) {
            if (pending < 0) {
                pending = v;
            } else {
                out->bytes.push_back(static_cast<char>(pending * 16 + v));
                pending = -1;
            }
        }
    }
    return false;
}

bool RawParser::parse_array(std::uint64_t depth, RawValue* out) {
    ++position;  // "["
    if (out) {
        out->kind = RawValue::Kind::Array;
        out->items.clear();
    }
    while (true) {
        skip_space_and_comments();
        if (at_end()) return false;
        if (peek() == ']') {
            ++position;
            return true;
        }
        if (out) {
            out->items.emplace_back();
            // depth is passed unchanged because parse_value already raised it once for this array.
            if (!parse_value(depth, &out->items.back())) return false;
        } else if (!parse_value(depth, nullptr)) {
            return false;
        }
    }
}

bool RawParser::parse_dictionary(std::uint64_t depth, RawValue* out) {
    position += 2;  // "<<"
    if (out) {
        out->kind = RawValue::Kind::Dictionary;
        out->entries.clear();
    }
    while (true) {
        skip_space_and_comments();
        if (at_end()) return false;
        if (peek() == '>') {
            if (position + 1 < bytes.size() && peek(1) == '>') {
                position += 2;
                return true;
            }
            return false;
        }
        // A key must be a name; anything else where a key belongs fails the dictionary.
        if (peek() != '/') return false;
        if (out) {
            RawValue key;
            parse_name(&key);
            // Entries are appended in file order with duplicates kept; get picks the last.
            out->entries.emplace_back(std::move(key.bytes), RawValue{});
            // In "<</A>>" the value reader eats the first '>' as Other, and the lone '>' left then
            // fails the dictionary at the check above.
            if (!parse_value(depth, &out->entries.back().second)) return false;
        } else {
            parse_name(nullptr);
            if (!parse_value(depth, nullptr)) return false;
        }
    }
}

}  // namespace orlune
