// The lexical layer of PDF files (ISO 32000-1, 7.2 and 7.3): the byte
// classes, end-of-line markers, and the readers of tokens and values as
// written in the file bytes. Nothing here knows what a conformance test
// makes of them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orlune/base/object_id.h"

namespace orlune {

// ---------------------------------------------------------------------------
// Byte classes

namespace lexer_detail {
enum : std::uint8_t { kRegular = 0, kWhitespace = 1, kDelimiter = 2 };
constexpr std::array<std::uint8_t, 256> make_byte_classes() {
    std::array<std::uint8_t, 256> classes{};
    for (unsigned char c : {0, 9, 10, 12, 13, 32}) classes[c] = kWhitespace;
    for (unsigned char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'}) classes[c] = kDelimiter;
    return classes;
}
inline constexpr std::array<std::uint8_t, 256> kByteClasses = make_byte_classes();
}  // namespace lexer_detail

// NUL, HT, LF, FF, CR and SP.
constexpr bool is_pdf_whitespace(std::uint8_t c) { return lexer_detail::kByteClasses[c] == lexer_detail::kWhitespace; }
// ( ) < > [ ] { } / %
constexpr bool is_pdf_delimiter(std::uint8_t c) { return lexer_detail::kByteClasses[c] == lexer_detail::kDelimiter; }
// Neither white space nor a delimiter: a byte of a name, number or keyword.
constexpr bool is_pdf_regular(std::uint8_t c) { return lexer_detail::kByteClasses[c] == lexer_detail::kRegular; }
constexpr bool is_pdf_eol(std::uint8_t c) { return c == '\n' || c == '\r'; }
constexpr bool is_pdf_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// The length of the end-of-line marker at `at`: 2 for CR LF, 1 for a CR or
// an LF alone, 0 for anything else and at the end of the bytes.
inline std::size_t eol_length_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    if (at >= bytes.size() || !is_pdf_eol(bytes[at])) return 0;
    return bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n' ? 2 : 1;
}

// ---------------------------------------------------------------------------
// Literal-string escapes

// A backslash escape in a literal string: `at` is the byte after the
// backslash (there must be one). Gives the byte the escape stands for (none
// for a line end, which continues the string) and where the string goes on.
// Octal codes take up to three digits, modulo 256; any other escaped byte
// stands for itself.
struct StringEscape {
    std::optional<std::uint8_t> byte;
    std::size_t next = 0;
};
inline StringEscape decode_string_escape(std::span<const std::uint8_t> bytes, std::size_t at) {
    const std::uint8_t e = bytes[at++];
    switch (e) {
        case 'n': return {'\n', at};
        case 'r': return {'\r', at};
        case 't': return {'\t', at};
        case 'b': return {'\b', at};
        case 'f': return {'\f', at};
        case '\n': return {std::nullopt, at};
        case '\r': return {std::nullopt, at < bytes.size() && bytes[at] == '\n' ? at + 1 : at};
        default: break;
    }
    if (e < '0' || e > '7') return {e, at};
    unsigned code = e - '0';
    for (int digits = 1; digits < 3 && at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '7'; ++digits) {
        code = code * 8 + (bytes[at++] - '0');
    }
    return {static_cast<std::uint8_t>(code & 0xFF), at};
}

// ---------------------------------------------------------------------------
// Raw values: what the file says, before any normalisation by the reader.

struct RawValue {
    enum class Kind : std::uint8_t { Null, Boolean, Integer, Real, Name, String, Array, Dictionary, Reference, Other };

    Kind kind = Kind::Null;
    __int128 integer = 0;                 // Integer; Boolean: 1 for true
    double real = 0;                      // Real
    std::string bytes;                    // Name: decoded bytes; String: decoded bytes
    std::size_t decoded_length = 0;       // String
    bool is_hex = false;                  // String
    std::size_t hex_count = 0;            // String, hexadecimal form
    bool contains_only_hex = true;        // String, hexadecimal form
    std::vector<RawValue> items;          // Array
    std::vector<std::pair<std::string, RawValue>> entries;  // Dictionary, file order, duplicates kept

    // The last value stored under `key` in a dictionary.
    const RawValue* get(std::string_view key) const;

    // Defined out of line: clang must not define them while the member
    // vectors still name an incomplete std::pair<std::string, RawValue>.
    RawValue();
    RawValue(const RawValue&);
    RawValue(RawValue&&) noexcept;
    RawValue& operator=(const RawValue&);
    RawValue& operator=(RawValue&&) noexcept;
    ~RawValue();
};

// Reads one value at a time from the file bytes, without copying them.
// Every parse ends after a bounded amount of work: nesting beyond
// `maximum_depth` or more than `maximum_nodes` values fails it.
class RawParser {
public:
    RawParser(std::span<const std::uint8_t> bytes, std::size_t position, std::uint64_t maximum_depth,
              std::uint64_t maximum_nodes)
        : bytes(bytes), position(position), maximum_depth(maximum_depth), maximum_nodes(maximum_nodes) {}

    // Parses into `out` when given; with a null `out` the value is only
    // checked and skipped, which allocates nothing.
    bool parse_value(std::uint64_t depth, RawValue* out);
    // The keyword at the position, followed by a byte that is not regular
    // (or by the end); the position moves past it only then.
    bool consume_keyword(std::string_view keyword);
    // White space, and comments up to (not including) their end-of-line marker.
    void skip_space_and_comments();
    // An unsigned decimal number of at most 19 digits.
    std::optional<std::uint64_t> read_unsigned();
    // "N G obj" (object number up to 2^32 - 1, generation up to 65535, any
    // white space and comments between); the position ends after "obj".
    std::optional<PdfObjectId> read_object_header();

    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
    std::uint64_t maximum_depth = 0;
    std::uint64_t maximum_nodes = 0;
    std::uint64_t nodes = 0;

private:
    bool at_end() const { return position >= bytes.size(); }
    std::uint8_t peek(std::size_t ahead = 0) const { return bytes[position + ahead]; }
    bool parse_name(RawValue* out);
    bool parse_array(std::uint64_t depth, RawValue* out);
    bool parse_dictionary(std::uint64_t depth, RawValue* out);
    bool parse_hex_string(RawValue* out);
    bool parse_literal_string(RawValue* out);
    bool parse_number(RawValue* out);
    void parse_other(RawValue* out);
};

}  // namespace orlune
