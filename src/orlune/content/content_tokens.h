// Byte-level scans of decoded content streams, run before the content parser
// (content_parser.h) sees them: a small tokenizer, inline-image delimiting, the
// renaming of the Type 3 operators d0/d1, a delimiter balance check, and the
// PDF/A syntax limits on strings, names, reals and operands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orlune/content/content_support.h"
#include "orlune/cos/model.h"

namespace orlune {

// One token of content-stream syntax, with its offsets in the scanned buffer
// (end is one past its last byte; scanning resumes there).
struct ContentToken {
    enum class Kind : std::uint8_t {
        Name,        // bytes: the decoded name body, without the solidus
        Bare,        // bytes: an operator, number, true, false or null as written
        OpenArray,   // [
        CloseArray,  // ]
        Other,       // strings, <<, ), >, {, }
    };
    Kind kind = Kind::Other;
    std::string bytes;
    std::size_t start = 0;
    std::size_t end = 0;
};

// Whitespace and the delimiters % ( ) / < > [ ] { }.
bool is_content_delimiter(unsigned char c);

// The next token at or after `position`, or nothing at the end of the buffer.
std::optional<ContentToken> next_content_token(std::string_view bytes, std::size_t position);

// Replaces every #xx escape (two hexadecimal digits, or + and one digit) by
// its byte; any other # stays as written.
std::string decode_pdf_name(std::string_view body);

// Decoded bytes that are either the caller's buffer or an owned copy made
// because something in them was replaced.
class ContentBytes {
public:
    static ContentBytes borrowed(std::string_view bytes) {
        ContentBytes b;
        b.borrowed_ = bytes;
        return b;
    }
    static ContentBytes owned(std::string bytes) {
        ContentBytes b;
        b.owned_ = std::move(bytes);
        return b;
    }
    std::string_view view() const { return owned_ ? std::string_view(*owned_) : borrowed_; }
    bool is_owned() const { return owned_.has_value(); }

private:
    std::string_view borrowed_;
    std::optional<std::string> owned_;
};

struct InlineImage {
    std::optional<std::string> color_space;  // a name given for /CS or /ColorSpace
    std::optional<std::string> rendering_intent;
    bool has_lzw = false;
    bool has_invalid_pdfa2_filter = false;
    bool has_interpolate = false;
};

struct InlineImageTokenization {
    std::vector<InlineImage> images;
    // The content with each inline image (from the end of the token before
    // BI to the end of EI) replaced by " BI ". Borrows the input when the
    // stream has no inline image.
    ContentBytes ordinary_content;
};

// With Drop, an image whose facts equal those of an earlier image of the
// bytes is cut out but not listed.
enum class InlineImageRepeats : std::uint8_t { Keep, Drop };
InlineImageTokenization tokenize_inline_images(std::string_view bytes,
                                               InlineImageRepeats repeats = InlineImageRepeats::Keep);

// Filters allowed in PDF/A-2 and PDF/A-3 inline images.
bool is_pdfa2_inline_filter(std::string_view name);

// Every d0 / d1 operator token becomes n, operands untouched. Borrows the
// input when there is none.
ContentBytes normalize_digit_suffixed_operators(std::string_view bytes);

// How balanced content bytes can be handed to the content parser
// piece by piece, so that the operations held at any time stay few: each
// piece holds at least `piece_tokens` tokens (the last one may hold fewer)
// and ends after an operator outside arrays and dictionaries.
struct ContentPieces {
    std::vector<std::size_t> ends;  // the end offset of each piece; the last is the length of the bytes
    std::size_t tokens = 0;         // tokens in all the bytes
};

// Nothing when a single operation (an operator and its operands) holds more
// than `max_operation_tokens` tokens.
std::optional<ContentPieces> split_content_operations(std::string_view bytes, std::size_t piece_tokens,
                                                      std::size_t max_operation_tokens);

// Strings, hexadecimal strings, arrays and dictionaries open and close in
// order.
bool content_syntax_is_balanced(std::string_view bytes);

// String lengths, hexadecimal strings, the PDF/A-2/3 range and minimum of
// reals and name lengths as written in the content bytes.
void inspect_content_syntax_limits(std::string_view bytes, std::string_view context,
                                   std::optional<PdfObjectId> object_id, ContentSyntaxFacts& summary);

// Integer and real ranges and string lengths of one parsed operand,
// recursing into arrays and dictionary values.
void collect_content_object_limit_findings(const PdfValue& operand, std::string_view context,
                                           std::optional<PdfObjectId> object_id, ContentSyntaxFacts& summary);
// The same with the context "{context}/{op}", built only when there is a finding.
void collect_operand_limit_findings(const PdfValue& operand, std::string_view context, std::string_view op,
                                    std::optional<PdfObjectId> object_id, ContentSyntaxFacts& summary);

// A regular token read as a decimal number (an optional sign, digits with an
// optional point, an optional exponent); a value too large for a double
// reads as an infinity of its sign, one too small as 0.
std::optional<double> parse_content_number(std::string_view text);

// A number in its shortest round-trip digits, without an exponent.
std::string display_real(double value);
std::string display_real(float value);

}  // namespace orlune
