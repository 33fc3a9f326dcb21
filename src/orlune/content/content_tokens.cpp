/*
 * Scans content stream bytes without building objects. A tokenizer finds token kinds and spans,
 * skipping whitespace and comments and matching literal-string parentheses. Around it sit a pass
 * that cuts inline images out of the bytes and records the facts of their dictionaries, a rewrite
 * of the d0 and d1 words, a splitter that cuts the tokens into pieces at operators, and a
 * bracket-balance check. It also holds the syntax-limit scans over raw bytes and over parsed
 * operands. Rewriter copies the bytes only once something is replaced, so unchanged input comes
 * back as a borrowed view of the caller's buffer, which must outlive the result.
 */
#include "orlune/content/content_tokens.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <unordered_set>

#include "orlune/base/hex_digits.h"
#include "orlune/base/text_format.h"
#include "orlune/syntax/lexer.h"

namespace orlune {

namespace {

// Position just past the literal string whose "(" is at `open`: nested
// parentheses balance, a backslash skips the byte after it. `closed` tells
// whether the depth reached zero before the end.
std::size_t literal_string_end(std::string_view b, std::size_t open, bool* closed) {
    int depth = 1;
    std::size_t i = open + 1;
    while (i < b.size()) {
        char c = b[i];
        // An escaped byte never changes the depth. For "(a\)b)" the escaped ")" is skipped and the
        // last ")" ends the string, returning 6.
        if (c == '\\') {
            i += 2;
            continue;
        }
        ++i;
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) {
                if (closed) *closed = true;
                return i;
            }
        }
    }
    // For an unclosed string, or a backslash on the last byte, the position runs to the buffer's
    // end.
    if (closed) *closed = false;
    return b.size();
}

// Position of the line end that finishes a comment starting at `percent`
// (the comment's bytes exclude it), or the buffer size.
std::size_t comment_end(std::string_view b, std::size_t percent) {
    // Returns the position of the line-end byte itself, which the caller's whitespace skip then
    // consumes.
    std::size_t i = percent;
    while (i < b.size() && b[i] != '\n' && b[i] != '\r') ++i;
    return i;
}

std::size_t regular_run_end(std::string_view b, std::size_t i) {
    while (i < b.size() && is_pdf_regular(static_cast<unsigned char>(b[i]))) ++i;
    return i;
}

// A token's kind and place, without its bytes: for Name the body is
// [start + 1, end) as written, for Bare [start, end).
struct RawToken {
    ContentToken::Kind kind = ContentToken::Kind::Other;
    std::size_t start = 0;
    std::size_t end = 0;
};

// Copies `b` into an owned buffer on the first replacement, and the
// untouched spans between replacements after it.
class Rewriter {
public:
    explicit Rewriter(std::string_view b) : b_(b) {}
    // Calls must come in increasing, non-overlapping order of position, since the span from
    // copied_ to from is copied first. For "ab d0 x", replace(3, 5, "n") followed by finish gives
    // "ab n x".
    void replace(std::size_t from, std::size_t to, std::string_view with) {
        if (!out_) {
            out_.emplace();
            out_->reserve(b_.size());
        }
        out_->append(b_.substr(copied_, from - copied_));
        out_->append(with);
        copied_ = to;
    }
    ContentBytes finish() {
        // Nothing was replaced: the result still points into the input.
        if (!out_) return ContentBytes::borrowed(b_);
        out_->append(b_.substr(copied_));
        return ContentBytes::owned(std::move(*out_));
    }

private:
    std::string_view b_;
    std::optional<std::string> out_;
    std::size_t copied_ = 0;
};

}  // namespace

// Whitespace counts as a delimiter too, which is what the EI search relies on.
bool is_content_delimiter(unsigned char c) { return !is_pdf_regular(c); }

namespace {

std::optional<RawToken> next_raw_token(std::string_view b, std::size_t position) {
    std::size_t i = position;
    while (i < b.size()) {
        unsigned char c = static_cast<unsigned char>(b[i]);
        if (is_pdf_whitespace(c)) {
            ++i;
        } else if (c == '%') {
            i = comment_end(b, i);
        } else {
            break;
        }
    }
    if (i >= b.size()) return std::nullopt;

    RawToken t;
    t.start = i;
    const char c = b[i];
    switch (c) {
        case '(':
            t.kind = ContentToken::Kind::Other;
            // An unclosed string runs to the end of the buffer.
            t.end = literal_string_end(b, i, nullptr);
            return t;
        case '<':
            t.kind = ContentToken::Kind::Other;
            // A lone "<" on the last byte is a one-byte token. "<<" is two bytes, while ">>" comes
            // out as two one-byte ">" tokens.
            if (i + 1 >= b.size()) {
                t.end = i + 1;
            } else if (b[i + 1] == '<') {
                t.end = i + 2;
            } else {
                std::size_t close = b.find('>', i + 1);
                // An unterminated hexadecimal string runs to the end of the buffer.
                t.end = close == std::string_view::npos ? b.size() : close + 1;
            }
            return t;
        case ')': case '>': case '{': case '}':
            t.kind = ContentToken::Kind::Other;
            t.end = i + 1;
            return t;
        case '[':
            t.kind = ContentToken::Kind::OpenArray;
            t.end = i + 1;
            return t;
        case ']':
            t.kind = ContentToken::Kind::CloseArray;
            t.end = i + 1;
            return t;
        case '/':
            t.kind = ContentToken::Kind::Name;
            // A name's body may be empty when a delimiter follows the slash.
            t.end = regular_run_end(b, i + 1);
            return t;
        default:
            // Numbers, operators and keywords all come out as bare words.
            t.kind = ContentToken::Kind::Bare;
            t.end = regular_run_end(b, i);
            return t;
    }
}

}  // namespace

std::optional<ContentToken> next_content_token(std::string_view b, std::size_t position) {
    const std::optional<RawToken> raw = next_raw_token(b, position);
    if (!raw) return std::nullopt;
    ContentToken t;
    t.kind = raw->kind;
    t.start = raw->start;
    t.end = raw->end;
    // Names carry their decoded body without the slash, and bare words their bytes. Strings,
    // brackets and arrays carry no bytes.
    if (t.kind == ContentToken::Kind::Name) t.bytes = decode_pdf_name(b.substr(t.start + 1, t.end - t.start - 1));
    else if (t.kind == ContentToken::Kind::Bare) t.bytes.assign(b.substr(t.start, t.end - t.start));
    return t;
}

std::string decode_pdf_name(std::string_view body) {
    std::string out;
    out.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
        // For example "A#20B" gives "A B". An escape without two valid characters after it, such
        // as "#zz", is kept as written. Decoding never lengthens a name.
        if (body[i] == '#' && i + 2 < body.size()) {
            // Two bytes follow: both hexadecimal digits, or a + sign and one digit.
            unsigned char a = static_cast<unsigned char>(body[i + 1]);
            unsigned char z = static_cast<unsigned char>(body[i + 2]);
            int hi = hex_digit_value(a), lo = hex_digit_value(z);
            if (a == '+' && lo >= 0) {
                out.push_back(static_cast<char>(lo));
                i += 2;
                continue;
            }
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(body[i]);
    }
    return out;
}

bool is_pdfa2_inline_filter(std::string_view name) {
    static constexpr std::string_view kAllowed[] = {
        "FlateDecode", "Fl",  "RunLengthDecode", "RL",  "DCTDecode",      "DCT",
        "CCITTFaxDecode", "CCF", "ASCII85Decode", "A85", "ASCIIHexDecode", "AHx",
    };
    // Any name outside this list, LZW included, marks the image as using a filter not allowed
    // here.
    for (std::string_view allowed : kAllowed) {
        if (name == allowed) return true;
    }
    return false;
}

namespace {

// The facts of an image as one string, for telling repeats apart.
std::string inline_image_key(const InlineImage& image) {
    // The first byte packs the flags as bits. The colour space is prefixed with its length so that
    // it and the intent cannot run together: without the length, space "AB" with intent "C" would
    // match space "A" with intent "BC".
    std::string key(1, static_cast<char>((image.has_lzw ? 1 : 0) | (image.has_invalid_pdfa2_filter ? 2 : 0) |
                                         (image.has_interpolate ? 4 : 0) | (image.color_space ? 8 : 0) |
                                         (image.rendering_intent ? 16 : 0)));
    if (image.color_space) key += std::to_string(image.color_space->size()) + ':' + *image.color_space;
    if (image.rendering_intent) key += *image.rendering_intent;
    return key;
}

}  // namespace

InlineImageTokenization tokenize_inline_images(std::string_view b, InlineImageRepeats repeats) {
    InlineImageTokenization result;
    // Without the bytes BI anywhere there is no BI token: nothing to scan.
    if (b.find("BI") == std::string_view::npos) {
        result.ordinary_content = ContentBytes::borrowed(b);
        return result;
    }
    // Only used when repeats are dropped: an image is listed only if its key is new.
    std::unordered_set<std::string> listed;  // keys of the images listed, when repeats are dropped
    Rewriter rewriter(b);
    // Array depth of the outer scan. A BI word inside an array is an operand, not an image.
    std::size_t depth = 0;
    // The cut starts at the end of the token before BI, so the whitespace before BI is replaced
    // along with the image.
    std::size_t previous_end = 0;  // end of the token before the current one
    std::size_t pos = 0;

    enum class Awaiting { Nothing, ColorSpace, Intent, Filter, Interpolate };

    while (auto token = next_content_token(b, pos)) {
        pos = token->end;
        if (token->kind == ContentToken::Kind::OpenArray) {
            ++depth;
        } else if (token->kind == ContentToken::Kind::CloseArray) {
            if (depth > 0) --depth;
        }
        // Every token that is not a top-level BI only moves previous_end along.
        if (!(token->kind == ContentToken::Kind::Bare && token->bytes == "BI" && depth == 0)) {
            previous_end = token->end;
            continue;
        }

        // The image dictionary, up to ID.
        InlineImage image;
        // Which dictionary key the next value belongs to. Any value of another kind, such as an
        // array given for CS, clears it.
        Awaiting awaiting = Awaiting::Nothing;
        auto filter_name = [&image](const std::string& n) {
            if (n == "LZW" || n == "LZWDecode") image.has_lzw = true;
            if (!is_pdfa2_inline_filter(n)) image.has_invalid_pdfa2_filter = true;
        };
        std::optional<std::size_t> data_start;
        std::size_t scan = token->end;
        // Walks the image dictionary from just after BI until the ID word.
        while (auto t = next_content_token(b, scan)) {
            scan = t->end;
            if (t->kind == ContentToken::Kind::Bare && t->bytes == "ID") {
                data_start = t->end;
                break;
            }
            if (awaiting == Awaiting::Filter && t->kind == ContentToken::Kind::OpenArray) {
                // A filter array: every name in it, at any nesting, is a filter.
                std::size_t nested = 1;
                while (nested > 0) {
                    auto f = next_content_token(b, scan);
                    if (!f) break;
                    scan = f->end;
                    if (f->kind == ContentToken::Kind::OpenArray) {
                        ++nested;
                    } else if (f->kind == ContentToken::Kind::CloseArray) {
                        --nested;
                    } else if (f->kind == ContentToken::Kind::Name) {
                        filter_name(f->bytes);
                    } else if (f->kind == ContentToken::Kind::Bare && f->bytes == "ID") {
                        // The dictionary ended inside the array.
                        data_start = f->end;
                        break;
                    }
                }
                awaiting = Awaiting::Nothing;
                if (data_start) break;
                continue;
            }
            // A name right after a known key is that key's value.
            if (t->kind == ContentToken::Kind::Name && awaiting != Awaiting::Nothing) {
                switch (awaiting) {
                    case Awaiting::ColorSpace: image.color_space = t->bytes; break;
                    case Awaiting::Intent: image.rendering_intent = t->bytes; break;
                    case Awaiting::Filter: filter_name(t->bytes); break;
                    default: break;
                }
                awaiting = Awaiting::Nothing;
                continue;
            }
            if (t->kind == ContentToken::Kind::Name) {
                const std::string& key = t->bytes;
                // Both the full key and its abbreviation are recognised, except Intent, which is
                // matched only in full.
                if (key == "F" || key == "Filter") {
                    awaiting = Awaiting::Filter;
                } else if (key == "I" || key == "Interpolate") {
                    awaiting = Awaiting::Interpolate;
                } else if (key == "CS" || key == "ColorSpace") {
                    awaiting = Awaiting::ColorSpace;
                } else if (key == "Intent") {
                    awaiting = Awaiting::Intent;
                } else {
                    awaiting = Awaiting::Nothing;
                }
                continue;
            }
            // Only the bare word true sets the flag.
            if (awaiting == Awaiting::Interpolate && t->kind == ContentToken::Kind::Bare && t->bytes == "true") {
                image.has_interpolate = true;
            }
            awaiting = Awaiting::Nothing;
        }
        // Without ID, this BI and everything after it stay as written, and the splitter later
        // treats that BI as an ordinary operator.
        if (!data_start) break;  // no ID: the rest stays as written

        // The data ends at the first EI with a delimiter before it and a
        // delimiter (or the end) after it.
        std::size_t image_end = b.size();
        // For "ID abcEI EI Q", the first EI follows "c", a regular byte, so it is skipped; the
        // second has a space on both sides and ends the image. With no such EI, the image takes
        // the rest of the stream.
        for (std::size_t i = b.find("EI", *data_start); i != std::string_view::npos; i = b.find("EI", i + 1)) {
            bool before = i > 0 && is_content_delimiter(static_cast<unsigned char>(b[i - 1]));
            bool after = i + 2 >= b.size() || is_content_delimiter(static_cast<unsigned char>(b[i + 2]));
            if (before && after) {
                image_end = i + 2;
                break;
            }
        }
        // With Drop, only the first image with each key is listed, but every image is still cut
        // from the bytes.
        if (repeats == InlineImageRepeats::Keep || listed.insert(inline_image_key(image)).second)
            result.images.push_back(std::move(image));
        // For "q BI /W 1 ID x EI Q", previous_end is 1, and the bytes become "q BI  Q". The spaces
        // keep BI a separate word for the operator to be seen.
        rewriter.replace(previous_end, image_end, " BI ");
        previous_end = image_end;
        // Scanning resumes after EI, and the next cut starts there.
        pos = image_end;
    }
    result.ordinary_content = rewriter.finish();
    return result;
}

ContentBytes normalize_digit_suffixed_operators(std::string_view b) {
    // A quick check on the raw bytes: without either pair of bytes, no token can match.
    if (b.find("d0") == std::string_view::npos && b.find("d1") == std::string_view::npos)
        return ContentBytes::borrowed(b);
    Rewriter rewriter(b);
    std::size_t pos = 0;
    while (auto t = next_content_token(b, pos)) {
        pos = t->end;
        // Only a bare word of exactly these two bytes is replaced. "d10", names and bytes inside
        // strings stay as they are.
        if (t->kind == ContentToken::Kind::Bare && t->bytes.size() == 2 && t->bytes[0] == 'd' &&
            (t->bytes[1] == '0' || t->bytes[1] == '1')) {
            rewriter.replace(t->start, t->end, "n");
        }
    }
    return rewriter.finish();
}

std::optional<ContentPieces> split_content_operations(std::string_view b, std::size_t piece_tokens,
                                                      std::size_t max_operation_tokens) {
    ContentPieces pieces;
    std::size_t arrays = 0, dictionaries = 0;
    std::size_t in_piece = 0, in_operation = 0;
    std::size_t position = 0;
    // Raw tokens are used because only kinds and spans matter here, and the bytes of names and
    // words are not copied.
    while (auto token = next_raw_token(b, position)) {
        position = token->end;
        ++pieces.tokens;
        ++in_piece;
        // The count restarts after every operator. For example, 131,073 tokens with no operator
        // between them fail the split when the limit is 131,072.
        if (++in_operation > max_operation_tokens) return std::nullopt;
        switch (token->kind) {
            case ContentToken::Kind::OpenArray: ++arrays; continue;
            case ContentToken::Kind::CloseArray:
                if (arrays > 0) --arrays;
                continue;
            case ContentToken::Kind::Other:
                // The two-byte token starting with "<" raises the dictionary depth.
                if (token->end - token->start == 2 && b[token->start] == '<') {
                    ++dictionaries;
                } else if (b[token->start] == '>' && position < b.size() && b[position] == '>') {
                    // The second ">" of the pair is stepped over here, so it is not counted as
                    // another token.
                    ++position;  // the pair closes a dictionary
                    if (dictionaries > 0) --dictionaries;
                }
                continue;
            case ContentToken::Kind::Name: continue;
            case ContentToken::Kind::Bare: break;
        }
        // An operator: a word that is neither a number nor a keyword value.
        // The parser reads every such word outside arrays and dictionaries as
        // an operator, so a piece may end after it.
        const std::string_view word = b.substr(token->start, token->end - token->start);
        const unsigned char first = static_cast<unsigned char>(word[0]);
        const bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
        // A word starting with a letter or a quote is an operator unless it is one of the three
        // keywords. For example "Tj" is an operator, while "1.5", "-3" and "true" are operands.
        if (!(letter || first == '\'' || first == '"') || word == "true" || word == "false" || word == "null")
            continue;
        // Inside an array or dictionary the word is an operand, so no cut may fall there.
        if (arrays != 0 || dictionaries != 0) continue;
        // Reset for every operator, ID and EI included, because each ends an operation.
        in_operation = 0;
        // The parser reads an inline image's data after ID up to EI, so
        // those stay with what follows them. A BI here is the placeholder of
        // an image already cut out (or one without ID), an operator like any
        // other.
        if (word == "ID" || word == "EI") continue;
        // A piece ends just after an operator once it holds at least piece_tokens tokens. Every
        // piece but the last therefore ends on an operator and has at least that many tokens.
        if (in_piece >= piece_tokens) {
            pieces.ends.push_back(position);
            in_piece = 0;
        }
    }
    // The last end is always b.size(). Trailing tokens get an end of their own; with none, the
    // last end is stretched over trailing whitespace and comments. An empty input gives the single
    // end 0.
    if (pieces.ends.empty() || pieces.ends.back() != b.size()) {
        if (in_piece > 0 || pieces.ends.empty()) pieces.ends.push_back(b.size());
        else pieces.ends.back() = b.size();
    }
    return pieces;
}

// Counts brackets at the byte level, skipping strings and comments, so brackets inside them do not
// count. For example "[(]) ]" is balanced.
bool content_syntax_is_balanced(std::string_view b) {
    std::size_t arrays = 0, dictionaries = 0;
    std::size_t i = 0;
    while (i < b.size()) {
        char c = b[i];
        switch (c) {
            case '%':
                i = comment_end(b, i);
                // A comment that runs to the end of the buffer ends the scan, with the counts as
                // they stand.
                if (i >= b.size()) return arrays == 0 && dictionaries == 0;
                break;
            case '(': {
                bool closed = false;
                i = literal_string_end(b, i, &closed);
                // Unclosed literal strings, unterminated hexadecimal strings and a trailing lone
                // "<" each make the stream unbalanced.
                if (!closed) return false;
                break;
            }
            case '<':
                if (i + 1 >= b.size()) return false;
                if (b[i + 1] == '<') {
                    ++dictionaries;
                    i += 2;
                } else {
                    std::size_t close = b.find('>', i + 1);
                    if (close == std::string_view::npos) return false;
                    i = close + 1;
                }
                break;
            case '>':
                if (i + 1 < b.size() && b[i + 1] == '>') {
                    // A closing ">>" or "]" with nothing open makes the stream unbalanced, but a
                    // lone ">" is ignored.
                    if (dictionaries == 0) return false;
                    --dictionaries;
                    i += 2;
                } else {
                    ++i;
                }
                break;
            case '[':
                ++arrays;
                ++i;
                break;
            case ']':
                if (arrays == 0) return false;
                --arrays;
                ++i;
                break;
            default:
                ++i;
                break;
        }
    }
    return arrays == 0 && dictionaries == 0;
}

std::string display_real(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[512];
    // Fixed notation writes every digit, without an exponent. The largest double needs about 309
    // digits before the point, hence 512 bytes here, while the float version fits in 128.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc()) return std::to_string(value);
    return std::string(buffer, end);
}

std::string display_real(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[128];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc()) return std::to_string(value);
    return std::string(buffer, end);
}

std::optional<double> parse_content_number(std::string_view text) {
    // The leading "+" is removed because from_chars does not accept it, and "+-1" is rejected.
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text[0] == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    // from_chars also reads inf and nan; they are never findings here.
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // The whole word must be a number, so "1.5x" gives nothing.
    if (end != text.data() + text.size()) return std::nullopt;
    // Out of the range of a double, still a number: too large, an infinity
    // of its sign; too small, zero (never an underflow finding).
    if (ec == std::errc::result_out_of_range) {
        const std::string copy(text);
        const double huge = std::strtod(copy.c_str(), nullptr);
        return std::isinf(huge) ? huge : 0.0;
    }
    if (ec != std::errc()) return std::nullopt;
    return value;
}

namespace {

constexpr double kFloatMaximum = 3.403e38;
constexpr double kFloatNormalMinimum = 1.175e-38;

// A number written as a real: digits with a point or an exponent (not the
// words inf or nan, which read as numbers too).
bool written_as_real(std::string_view word) {
    // For example "-.5" and "1e40" are written as reals, while "100" and "inf" are not.
    if (!word.empty() && (word[0] == '+' || word[0] == '-')) word.remove_prefix(1);
    if (word.empty() || !((word[0] >= '0' && word[0] <= '9') || word[0] == '.')) return false;
    return word.find_first_of(".eE") != std::string_view::npos;
}

}  // namespace

void inspect_content_syntax_limits(std::string_view b, std::string_view context, std::optional<PdfObjectId> id,
                                   ContentSyntaxFacts& summary) {
    // Pass 1: strings as written.
    std::size_t i = 0;
    while (i < b.size()) {
        char c = b[i];
        if (c == '%') {
            i = comment_end(b, i);
        } else if (c == '(') {
            bool closed = false;
            std::size_t end = literal_string_end(b, i, &closed);
            if (closed) {
                // Counts the bytes between the parentheses as written, escapes included: "(ab)"
                // gives 2. A string longer than 65535 bytes is reported by both checks, and an
                // unclosed one by neither.
                std::size_t length = end - i - 2;
                if (length > 65535) {
                    summary.overlong_strings.push_back(
                        {format_text("{} contains a literal string longer than 65535 bytes", context), id});
                }
                if (length > 32767) {
                    summary.strings_beyond_32767_bytes.push_back(
                        {format_text("{} contains a literal string longer than 32767 bytes", context), id});
                }
            }
            i = end;
        } else if (c == '<') {
            // "<<" opens a dictionary, not a hexadecimal string.
            if (i + 1 < b.size() && b[i + 1] == '<') {
                i += 2;
                continue;
            }
            std::size_t count = 0;
            std::size_t k = i + 1;
            for (; k < b.size() && b[k] != '>'; ++k) {
                unsigned char h = static_cast<unsigned char>(b[k]);
                // Whitespace inside a hexadecimal string is neither counted nor flagged.
                if (h == 9 || h == 10 || h == 12 || h == 13 || h == 32) continue;
                ++count;
                if (hex_digit_value(h) < 0) summary.has_non_hex_character = true;
            }
            if (count % 2 == 1) summary.has_odd_hex_string = true;
            // An unterminated hexadecimal string ends the scan.
            i = k < b.size() ? k + 1 : k;
        } else {
            ++i;
        }
    }

    // Pass 2: tokens.
    std::size_t pos = 0;
    while (auto t = next_raw_token(b, pos)) {
        pos = t->end;
        if (t->kind == ContentToken::Kind::Bare) {
            const std::string_view word = b.substr(t->start, t->end - t->start);
            // A nonzero number below the minimum needs an exponent or at
            // least 37 zeros after the point; one beyond the range, an
            // exponent or at least 39 digits before it. Both are judged on
            // the number read as a 64-bit float.
            if (word.size() < 39 && word.find_first_of("eE") == std::string_view::npos) continue;
            auto value = parse_content_number(word);
            if (!value) continue;
            // For example "1e-40" is reported here, and "4e38" in the next branch.
            if (std::isfinite(*value) && *value != 0 && std::fabs(*value) < kFloatNormalMinimum) {
                summary.reals_below_32_bit_float_minimum.push_back(
                    {format_text("{} contains nonzero real value {}", context,
                                 display_real(*value)),
                     id});
            } else if ((!std::isfinite(*value) || std::fabs(*value) > kFloatMaximum) && written_as_real(word)) {
                summary.reals_beyond_32_bit_float.push_back(
                    {format_text("{} contains real value {}", context,
                                 display_real(*value)),
                     id});
            }
        } else if (t->kind == ContentToken::Kind::Name && t->end - t->start - 1 > 127) {
            // Decoding never lengthens a name: only a long body can be too long.
            const std::size_t length = decode_pdf_name(b.substr(t->start + 1, t->end - t->start - 1)).size();
            if (length > 127) {
                summary.overlong_names.push_back(
                    {format_text("{} contains a name of {} bytes, exceeding the 127-byte limit", context, length),
                     id});
            }
        }
    }
}

void collect_operand_limit_findings(const PdfValue& operand, std::string_view context, std::string_view op,
                                    std::optional<PdfObjectId> id, ContentSyntaxFacts& summary) {
    // The message names the context, followed by a slash and the operator when there is one.
    auto where = [&] {
        std::string w(context);
        if (!op.empty()) {
            w.push_back('/');
            w.append(op);
        }
        return w;
    };
    // Explicit stack, elements walked in order. Most operands are numbers
    // and names: those need no stack.
    const PdfValue::Kind kind = operand.kind();
    if (kind == PdfValue::Kind::Name || kind == PdfValue::Kind::Null || kind == PdfValue::Kind::Boolean) return;
    if (kind == PdfValue::Kind::Integer) {
        const std::int64_t n = *operand.as_integer();
        // In-range integers and reals return here, before any stack is allocated.
        if (n >= std::numeric_limits<std::int32_t>::min() && n <= std::numeric_limits<std::int32_t>::max()) return;
    } else if (kind == PdfValue::Kind::Real) {
        const float r = operand.as_real()->value;
        if (std::isfinite(r) && std::fabs(r) <= 32767.0f) return;
    }
    std::vector<const PdfValue*> stack{&operand};
    while (!stack.empty()) {
        const PdfValue& v = *stack.back();
        stack.pop_back();
        switch (v.kind()) {
            case PdfValue::Kind::Integer: {
                std::int64_t n = *v.as_integer();
                if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max()) {
                    summary.out_of_range_integers.push_back(
                        {format_text("{} contains integer value {}", where(), n), id});
                }
                break;
            }
            case PdfValue::Kind::Real: {
                float r = v.as_real()->value;
                if (!std::isfinite(r) || std::fabs(r) > 32767.0f) {
                    summary.out_of_range_reals.push_back(
                        {format_text("{} contains real value {}", where(), display_real(r)),
                         id});
                }
                break;
            }
            case PdfValue::Kind::String: {
                std::size_t length = v.as_string()->bytes.size();
                if (length > 65535) {
                    summary.overlong_strings.push_back(
                        {format_text("{} contains a string of {} bytes", where(), length), id});
                }
                // The same as more than 32767 bytes, so a string over 65535 bytes is reported in
                // both lists.
                if (length >= 32768) {
                    summary.strings_beyond_32767_bytes.push_back(
                        {format_text("{} contains a string of {} bytes", where(), length), id});
                }
                break;
            }
            case PdfValue::Kind::Array: {
                const PdfArray& items = *v.as_array();
                // Pushed in reverse so they are popped in order: for [1 2], 2 is pushed first and
                // 1 checked first.
                for (auto it = items.rbegin(); it != items.rend(); ++it) stack.push_back(&*it);
                break;
            }
            case PdfValue::Kind::Dictionary: {
                const auto& entries = v.as_dict()->entries();
                for (auto it = entries.rbegin(); it != entries.rend(); ++it) stack.push_back(&it->second);
                break;
            }
            // Other kinds add no finding.
            default:
                break;
        }
    }
}

void collect_content_object_limit_findings(const PdfValue& operand, std::string_view context,
                                           std::optional<PdfObjectId> id, ContentSyntaxFacts& summary) {
    // The same checks with an empty operator, so the message names only the context.
    collect_operand_limit_findings(operand, context, std::string_view{}, id, summary);
}

}  // namespace orlune
