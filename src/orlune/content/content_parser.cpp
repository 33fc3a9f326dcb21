#include "orlune/content/content_parser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>

#include "orlune/base/hex_digits.h"
#include "orlune/syntax/lexer.h"

namespace orlune {

namespace {

// Byte classes of the object syntax. Unlike the byte scans of
// content_tokens, VT (11) is whitespace here, as it is to the reader.
enum ByteClass : std::uint8_t { kRegular = 0, kSpace = 1, kDelimiter = 2 };

constexpr std::array<std::uint8_t, 256> make_classes() {
    std::array<std::uint8_t, 256> classes{};
    for (unsigned char c : {0, 9, 10, 11, 12, 13, 32}) classes[c] = kSpace;
    for (unsigned char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'}) classes[c] = kDelimiter;
    return classes;
}
constexpr std::array<std::uint8_t, 256> kClasses = make_classes();

bool is_space(char c) { return kClasses[static_cast<unsigned char>(c)] == kSpace; }
bool ends_token(char c) { return kClasses[static_cast<unsigned char>(c)] != kRegular; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

enum class Tok : std::uint8_t {
    Eof,
    Bad,  // a token that cannot be read; it still moves the position on
    BraceOpen,
    BraceClose,
    ArrayOpen,
    ArrayClose,
    DictOpen,
    DictClose,
    True,
    False,
    Null,
    Integer,  // word: its text
    Real,     // word: its text
    Name,     // text: the decoded name, without the solidus
    String,   // text: the decoded string
    Word,     // word: its text
};

// The tokens of the object syntax, one at a time from `pos`.
class Lexer {
public:
    Lexer(std::string_view bytes, std::size_t start) : pos(start), b_(bytes) {}

    Tok next();

    std::size_t pos;
    std::string text;       // Name, String
    std::string_view word;  // Integer, Real, Word

private:
    Tok literal_string();
    Tok hex_string();
    Tok name();
    Tok regular();

    std::string_view b_;
};

Tok Lexer::next() {
    const std::size_t n = b_.size();
    while (pos < n) {
        const char c = b_[pos];
        if (is_space(c)) {
            ++pos;
        } else if (c == '%') {
            while (pos < n && b_[pos] != '\n' && b_[pos] != '\r') ++pos;
            // A comment that runs to the end is a token that cannot be read.
            if (pos >= n) return Tok::Bad;
        } else {
            break;
        }
    }
    if (pos >= n) return Tok::Eof;
    switch (b_[pos]) {
        case '(': return literal_string();
        case '<':
            if (pos + 1 >= n) {
                pos = n;
                return Tok::Bad;
            }
            if (b_[pos + 1] == '<') {
                pos += 2;
                return Tok::DictOpen;
            }
            return hex_string();
        case '>':
            if (pos + 1 < n && b_[pos + 1] == '>') {
                pos += 2;
                return Tok::DictClose;
            }
            ++pos;
            return Tok::Bad;
        case ')': ++pos; return Tok::Bad;
        case '[': ++pos; return Tok::ArrayOpen;
        case ']': ++pos; return Tok::ArrayClose;
        case '{': ++pos; return Tok::BraceOpen;
        case '}': ++pos; return Tok::BraceClose;
        case '/': return name();
        default: return regular();
    }
}

// From the opening parenthesis: nested parentheses balance, a CR or CRLF
// reads as LF, and the backslash escapes of the PDF syntax are decoded
// (octal codes modulo 256, a line end after a backslash is dropped, any
// other escaped byte stands for itself).
Tok Lexer::literal_string() {
    const std::size_t n = b_.size();
    text.clear();
    int depth = 1;
    std::size_t i = pos + 1;
    auto skip_lf = [&] {
        if (i < n && b_[i] == '\n') ++i;
    };
    while (i < n) {
        const char c = b_[i++];
        switch (c) {
            case '(':
                ++depth;
                text.push_back(c);
                break;
            case ')':
                if (--depth == 0) {
                    pos = i;
                    return Tok::String;
                }
                text.push_back(c);
                break;
            case '\r':
                text.push_back('\n');
                skip_lf();
                break;
            case '\\': {
                if (i >= n) {
                    pos = n;
                    return Tok::Bad;
                }
                const StringEscape escape = decode_string_escape(
                    std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(b_.data()), n), i);
                i = escape.next;
                if (escape.byte) text.push_back(static_cast<char>(*escape.byte));
                break;
            }
            default: text.push_back(c); break;
        }
    }
    pos = n;
    return Tok::Bad;
}

// From the opening <: whitespace is skipped, an odd last digit is the high
// half of a byte; any other byte ends a bad token after it.
Tok Lexer::hex_string() {
    const std::size_t n = b_.size();
    text.clear();
    int high = -1;
    std::size_t i = pos + 1;
    while (i < n) {
        const char c = b_[i++];
        if (const int v = hex_digit_value(c); v >= 0) {
            if (high < 0) {
                high = v;
            } else {
                text.push_back(static_cast<char>(high * 16 + v));
                high = -1;
            }
        } else if (c == '>') {
            if (high >= 0) text.push_back(static_cast<char>(high * 16));
            pos = i;
            return Tok::String;
        } else if (!is_space(c)) {
            pos = i;
            return Tok::Bad;
        }
    }
    pos = n;
    return Tok::Bad;
}

// From the solidus to the next whitespace or delimiter. #xx is the byte
// xx; a # without two hexadecimal digits after it is kept as a NUL byte
// followed by the bytes that were there; #00 makes the name unreadable.
Tok Lexer::name() {
    const std::size_t n = b_.size();
    text.clear();
    bool bad = false;
    std::size_t i = pos + 1;
    while (i < n && !ends_token(b_[i])) {
        const char c = b_[i++];
        if (c != '#') {
            text.push_back(c);
            continue;
        }
        const int high = i < n ? hex_digit_value(b_[i]) : -1;
        if (high < 0) {
            text.push_back('\0');  // the byte after # is read as an ordinary name byte
            continue;
        }
        const char high_char = b_[i++];
        const int low = i < n ? hex_digit_value(b_[i]) : -1;
        if (low < 0) {
            text.push_back('\0');
            text.push_back(high_char);
            continue;
        }
        ++i;
        const int code = high * 16 + low;
        if (code == 0) {
            bad = true;
            text.append("#00");
        } else {
            text.push_back(static_cast<char>(code));
        }
    }
    pos = i;
    return bad ? Tok::Bad : Tok::Name;
}

// A run of regular bytes: a number, a keyword or a word.
Tok Lexer::regular() {
    const std::size_t n = b_.size();
    const std::size_t start = pos;
    std::size_t i = pos;
    while (i < n && !ends_token(b_[i])) ++i;
    pos = i;
    word = b_.substr(start, i - start);
    const char first = word[0];
    if (!is_digit(first) && first != '+' && first != '-' && first != '.') {
        if (word.size() == 4 && word == "true") return Tok::True;
        if (word.size() == 5 && word == "false") return Tok::False;
        if (word.size() == 4 && word == "null") return Tok::Null;
        return Tok::Word;
    }
    // [+-]? digits, or [+-]? (digits . digits? | . digits)
    std::size_t k = 0;
    if (word[0] == '+' || word[0] == '-') ++k;
    std::size_t integer_digits = 0;
    while (k < word.size() && is_digit(word[k])) ++k, ++integer_digits;
    if (k == word.size()) return integer_digits > 0 ? Tok::Integer : Tok::Word;
    if (word[k] != '.') return Tok::Word;
    ++k;
    std::size_t fraction_digits = 0;
    while (k < word.size() && is_digit(word[k])) ++k, ++fraction_digits;
    if (k != word.size() || integer_digits + fraction_digits == 0) return Tok::Word;
    return Tok::Real;
}

// An integer token's value; nothing when it is out of the signed 64-bit range.
std::optional<std::int64_t> integer_value(std::string_view text) {
    bool negative = false;
    std::size_t i = 0;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        ++i;
    }
    constexpr std::uint64_t kMaxMagnitude = std::uint64_t{1} << 63;  // of a negative value
    std::uint64_t magnitude = 0;
    if (text.size() - i <= 18) {  // cannot overflow
        for (; i < text.size(); ++i) magnitude = magnitude * 10 + static_cast<std::uint64_t>(text[i] - '0');
        return negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    }
    for (; i < text.size(); ++i) {
        const std::uint64_t digit = static_cast<std::uint64_t>(text[i] - '0');
        if (magnitude > (kMaxMagnitude - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    if (negative) return magnitude == kMaxMagnitude ? std::numeric_limits<std::int64_t>::min()
                                                    : -static_cast<std::int64_t>(magnitude);
    if (magnitude == kMaxMagnitude) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

// A real token's value as a 32-bit float, rounded from the text as written;
// out of range it is what strtof gives (an infinity, or a tiny or zero value).
float real_value(std::string_view text) {
    std::string_view digits = text;
    if (digits[0] == '+') digits.remove_prefix(1);
    float value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed);
    if (ec == std::errc() && end == digits.data() + digits.size()) return value;
    const std::string copy(text);
    return std::strtof(copy.c_str(), nullptr);
}

// Whether a word looks like an operator of content, for telling the end of
// inline-image data from bytes inside it: no control byte or byte of 128 or
// more, and not letters mixed with other bytes.
bool plausible_content_word(std::string_view word) {
    bool alpha = false, other = false;
    for (char c : word) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '*') {
            alpha = true;
        } else if (static_cast<signed char>(c) < 32) {
            return false;
        } else {
            other = true;
        }
    }
    return !(alpha && other);
}

// The length of the inline-image data starting at `start`, or nothing when
// it runs to the end of the bytes.
std::optional<std::size_t> inline_image_length(std::string_view b, std::size_t start) {
    std::optional<std::size_t> length;
    std::size_t from = start;
    for (;;) {
        std::size_t ei = b.find("EI", from);
        while (ei != std::string_view::npos && ei + 2 < b.size() && !ends_token(b[ei + 2])) ei = b.find("EI", ei + 1);
        if (ei == std::string_view::npos) break;
        length = ei - start;
        Lexer check(b, ei + 2);
        bool looks_bad = false;
        for (int i = 0; i < 10; ++i) {
            const Tok t = check.next();
            if (t == Tok::Eof) break;
            if (t == Tok::Bad || (t == Tok::Word && !plausible_content_word(check.word))) {
                looks_bad = true;
                break;
            }
        }
        if (!looks_bad) break;
        from = check.pos;
    }
    if (length == 0) return std::nullopt;
    return length;
}

}  // namespace

// Builds the operations of one parse into a ContentOperations.
class ContentOperationsBuilder {
public:
    ContentOperationsBuilder(std::string_view bytes, ContentOperations& out) : b_(bytes), lexer_(bytes, 0), out_(out) {}

    bool run();

private:
    enum class Outcome : std::uint8_t { End, Operand, Rejected };
    struct Frame {
        bool dictionary;
        std::size_t start;  // of its items in items_
    };

    bool add_scalar(Tok t, std::vector<PdfValue>& values);
    Outcome container(Tok open);
    PdfValue close_array(std::size_t start);
    PdfValue close_dictionary(std::size_t start);

    std::string_view b_;
    Lexer lexer_;
    ContentOperations& out_;
    std::vector<Frame> frames_;
    std::vector<PdfValue> items_;  // the items of the open arrays and dictionaries, innermost last
    // Whether each item was a word. A word inside an array or dictionary is
    // kept as a name, but it is no name where a dictionary key should be.
    std::vector<bool> item_is_word_;
};

bool ContentOperationsBuilder::run() {
    out_.clear();
    std::vector<std::size_t>& ends = out_.starts_;  // end of each operation's operands
    while (lexer_.pos < b_.size()) {
        const Tok t = lexer_.next();
        if (t == Tok::Eof) break;
        if (t == Tok::ArrayOpen || t == Tok::DictOpen) {
            const Outcome outcome = container(t);
            if (outcome == Outcome::End) break;
            if (outcome == Outcome::Rejected) {
                out_.clear();
                return false;
            }
            continue;
        }
        if (t != Tok::Word) {
            if (!add_scalar(t, out_.operands_)) {
                out_.clear();
                return false;
            }
            continue;
        }
        const std::string_view op = lexer_.word;
        out_.operations_.emplace_back().op.assign(op);
        ends.push_back(out_.operands_.size());
        if (op == "ID") {
            // The byte after ID ends the word; the image data follows it.
            if (lexer_.pos < b_.size()) ++lexer_.pos;
            const std::size_t start = lexer_.pos;
            if (auto length = inline_image_length(b_, start)) {
                out_.operands_.emplace_back().storage.emplace<PdfString>().bytes.assign(b_.substr(start, *length));
                lexer_.pos = start + *length;
            } else {
                lexer_.pos = b_.size();
            }
        }
    }
    // Operands after the last operator belong to no operation.
    out_.operands_.resize(ends.empty() ? 0 : ends.back());
    std::size_t begin = 0;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        out_.operations_[i].operands = std::span<const PdfValue>(out_.operands_.data() + begin, ends[i] - begin);
        begin = ends[i];
    }
    ends.clear();
    return true;
}

// A token that is neither a word nor an opener, added to `values`; a token
// that cannot be read, a brace or a closer out of place is null. False for
// an integer out of range.
bool ContentOperationsBuilder::add_scalar(Tok t, std::vector<PdfValue>& values) {
    PdfValue::Storage& v = values.emplace_back().storage;
    switch (t) {
        case Tok::True: v.emplace<bool>(true); break;
        case Tok::False: v.emplace<bool>(false); break;
        case Tok::Integer: {
            const auto n = integer_value(lexer_.word);
            if (!n) return false;
            v.emplace<std::int64_t>(*n);
            break;
        }
        case Tok::Real: v.emplace<PdfReal>(PdfReal{real_value(lexer_.word)}); break;
        case Tok::Name: v.emplace<PdfName>().bytes.assign(lexer_.text); break;
        case Tok::String: v.emplace<PdfString>().bytes.assign(lexer_.text); break;
        default: break;
    }
    return true;
}

// An array or dictionary at the top level, from its opener: its value, or
// null when it is abandoned, is added to the operands.
ContentOperationsBuilder::Outcome ContentOperationsBuilder::container(Tok open) {
    frames_.clear();
    items_.clear();
    item_is_word_.clear();
    frames_.push_back(Frame{open == Tok::DictOpen, 0});
    // Errors close together abandon the whole object: six of them without
    // four good tokens between them.
    int bad_count = 0, good_count = 1;
    constexpr std::size_t kMaxNesting = 500;
    for (;;) {
        const Tok t = lexer_.next();
        bool bad = false;
        switch (t) {
            case Tok::Eof: return Outcome::End;  // an object still open is dropped
            case Tok::ArrayOpen:
            case Tok::DictOpen:
                if (frames_.size() >= kMaxNesting) {
                    out_.operands_.emplace_back();
                    return Outcome::Operand;
                }
                frames_.push_back(Frame{t == Tok::DictOpen, items_.size()});
                break;
            case Tok::ArrayClose:
            case Tok::DictClose: {
                const bool dictionary = t == Tok::DictClose;
                if (frames_.back().dictionary != dictionary) {
                    bad = true;
                    items_.emplace_back();
                    item_is_word_.push_back(false);
                    break;
                }
                const std::size_t start = frames_.back().start;
                frames_.pop_back();
                PdfValue value = dictionary ? close_dictionary(start) : close_array(start);
                if (frames_.empty()) {
                    out_.operands_.push_back(std::move(value));
                    return Outcome::Operand;
                }
                items_.push_back(std::move(value));
                item_is_word_.push_back(false);
                break;
            }
            case Tok::Word:
                items_.emplace_back().storage.emplace<PdfName>().bytes.assign(lexer_.word);
                item_is_word_.push_back(true);
                break;
            case Tok::Bad:
            case Tok::BraceOpen:
            case Tok::BraceClose:
                bad = true;
                [[fallthrough]];
            default:
                if (!add_scalar(t, items_)) return Outcome::Rejected;
                item_is_word_.push_back(false);
                break;
        }
        if (bad) {
            ++bad_count;
            good_count = 0;
        } else if (++good_count > 3) {
            good_count = 0;
            bad_count = 0;
        }
        if (bad_count > 5) {
            out_.operands_.emplace_back();
            return Outcome::Operand;
        }
    }
}

PdfValue ContentOperationsBuilder::close_array(std::size_t start) {
    PdfArray array(std::make_move_iterator(items_.begin() + static_cast<std::ptrdiff_t>(start)),
                   std::make_move_iterator(items_.end()));
    items_.resize(start);
    item_is_word_.resize(start);
    return PdfValue::array(std::move(array));
}

PdfValue ContentOperationsBuilder::close_dictionary(std::size_t start) {
    const std::size_t count = items_.size() - start;
    std::vector<PdfDict::Entry> entries;
    entries.reserve((count + 1) / 2);
    // A value where a key should be gets a made-up key that is none of the
    // names among the items.
    auto name_at = [&](std::size_t i) -> const std::string* {
        return item_is_word_[start + i] ? nullptr : items_[start + i].as_name();
    };
    bool makes_keys = false;
    for (std::size_t i = 0; i < count && !makes_keys; ++i) {
        if (!name_at(i)) makes_keys = true;
        else ++i;
    }
    std::vector<std::string> names;
    if (makes_keys) {
        for (std::size_t i = 0; i < count; ++i) {
            if (const std::string* n = name_at(i)) names.push_back(*n);
        }
        std::sort(names.begin(), names.end());
    }
    unsigned next_key = 1;
    for (std::size_t i = 0; i < count; ++i) {
        PdfValue& item = items_[start + i];
        if (const std::string* key = name_at(i); !key) {
            std::string made;
            do {
                made = "QPDFFake" + std::to_string(next_key++);
            } while (std::binary_search(names.begin(), names.end(), made));
            entries.emplace_back(std::move(made), std::move(item));
        } else if (i + 1 >= count) {
            entries.emplace_back(*key, PdfValue::null());
        } else {
            std::string k = *key;
            entries.emplace_back(std::move(k), std::move(items_[start + ++i]));
        }
    }
    items_.resize(start);
    item_is_word_.resize(start);
    // Ordered by key; of equal keys the last written wins.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const PdfDict::Entry& a, const PdfDict::Entry& b) { return a.first < b.first; });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i + 1 < entries.size() && entries[i + 1].first == entries[i].first) continue;
        if (kept != i) entries[kept] = std::move(entries[i]);
        ++kept;
    }
    entries.resize(kept);
    return PdfValue::dictionary(PdfDict(std::move(entries)));
}

bool parse_content_operations(std::string_view bytes, ContentOperations& out) {
    return ContentOperationsBuilder(bytes, out).run();
}

}  // namespace orlune
