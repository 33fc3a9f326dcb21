/*
 * Encodes code points as UTF-8, decodes UTF-8 with one replacement per invalid stretch, tests for
 * well-formed UTF-8, and builds the escaped quoted form used in messages. Every decoding function
 * loops over decode_one, which always advances its index by at least one byte, whether it finds a
 * code point or an invalid stretch, so each loop ends exactly at the end of the input.
 */
#include "orlune/base/text_format.h"

#include <utf8proc.h>

namespace orlune {

// The byte count depends only on the size of the value; the caller supplies a code point in range.
// Example: 0xE9 is below 0x800, so it is written as 0xC0|3 = 0xC3 followed by 0x80|0x29 = 0xA9.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

namespace {

// Decodes one UTF-8 sequence at `i`; returns the code point and advances `i`,
// or returns -1 and advances past the longest invalid prefix (one U+FFFD per
// maximal invalid subpart, as the Unicode standard recommends).
long decode_one(std::string_view s, std::size_t& i) {
    // Reads bytes as unsigned, so the comparisons against 0x80 and above still work where char is
    // signed.
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    std::size_t need;
    std::uint32_t cp;
    // These bounds apply only to the first continuation byte. They are narrowed to reject overlong
    // forms after E0 and F0, surrogates after ED, and code points above U+10FFFF after F4.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        cp = c & 0x0F;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        cp = c & 0x07;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        // Continuation bytes, the overlong leads C0 and C1, and leads F5 to FF are each consumed
        // as a single invalid byte.
        ++i;
        return -1;
    }
    std::size_t j = i + 1;
    for (std::size_t k = 0; k < need; ++k, ++j) {
        if (j >= s.size()) {
            // A sequence cut off by the end of the input is one invalid stretch that runs to the
            // end.
            i = j;
            return -1;
        }
        unsigned char d = b(j);
        unsigned char l = k == 0 ? lo : 0x80, h = k == 0 ? hi : 0xBF;
        if (d < l || d > h) {
            // Stops before the offending byte, so that byte starts the next decode. Example: E2 28
            // A1 gives an invalid E2, then '(' and then an invalid A1.
            i = j;
            return -1;
        }
        cp = (cp << 6) | (d & 0x3F);
    }
    i = j;
    return static_cast<long>(cp);
}

// Code points the quoted form writes as escapes: controls, format characters,
// surrogates, private-use and unassigned code points, line and paragraph
// separators.
bool escaped_in_quoted_form(std::int32_t cp) {
    switch (utf8proc_category(cp)) {
        case UTF8PROC_CATEGORY_CC:
        case UTF8PROC_CATEGORY_CF:
        case UTF8PROC_CATEGORY_CS:
        case UTF8PROC_CATEGORY_CO:
        case UTF8PROC_CATEGORY_CN:
        case UTF8PROC_CATEGORY_ZL:
        case UTF8PROC_CATEGORY_ZP:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t start = i;
        long cp = decode_one(bytes, i);
        if (cp < 0) {
            out.append("\xEF\xBF\xBD");
        } else {
            // Valid sequences are copied as the original bytes rather than re-encoded.
            out.append(bytes.substr(start, i - start));
        }
    }
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        // The ASCII fast path skips the call for the most common bytes.
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
        } else if (decode_one(bytes, i) < 0) {
            return false;
        }
    }
    return true;
}

std::string debug_quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t start = i;
        long cp = decode_one(text, i);
        if (cp < 0) {
            // Not UTF-8: shown as the replacement character.
            out.append("\xEF\xBF\xBD");
            continue;
        }
        // The specific escapes are tried before the category test. This is why NUL shows as \0 and
        // tab as \t, even though both are controls.
        switch (cp) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\n': out.append("\\n"); break;
            case '\r': out.append("\\r"); break;
            case '\t': out.append("\\t"); break;
            case 0: out.append("\\0"); break;
            default:
                if (escaped_in_quoted_form(static_cast<std::int32_t>(cp))) {
                    static const char* hex = "0123456789abcdef";
                    std::string digits;
                    for (auto v = static_cast<std::uint32_t>(cp); v; v >>= 4) digits.insert(digits.begin(), hex[v & 0xF]);
                    out.append("\\u{").append(digits.empty() ? "0" : digits).append("}");
                } else {
                    out.append(text.substr(start, i - start));
                }
        }
    }
    out.push_back('"');
    return out;
}

std::string quoted_list(const std::vector<std::string>& items) {
    // An empty list gives "[]".
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out.append(", ");
        out.append(debug_quoted(items[i]));
    }
    out.push_back(']');
    return out;
}

std::string map_code_points(std::string_view text, const std::function<std::int32_t(std::int32_t)>& map) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t start = i;
        long cp = decode_one(text, i);
        if (cp < 0) {
            // Invalid bytes are copied raw, as they are. A negative result from map drops the code
            // point.
            out.append(text.substr(start, i - start));
            continue;
        }
        std::int32_t mapped = map(static_cast<std::int32_t>(cp));
        if (mapped >= 0) append_utf8(out, static_cast<std::uint32_t>(mapped));
    }
    return out;
}

}  // namespace orlune
