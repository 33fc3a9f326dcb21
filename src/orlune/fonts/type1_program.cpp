#include "orlune/fonts/type1_program.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "orlune/base/big_endian.h"
#include "orlune/base/hex_digits.h"
#include "orlune/fonts/cff_program.h"
#include "orlune/fonts/cmaps.h"

namespace orlune {

namespace {

// ---------------------------------------------------------------------------
// PostScript text

bool is_ps_whitespace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '\0'; }
bool is_eexec_whitespace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool is_ps_delimiter(char c) {
    switch (c) {
        case '%': case '(': case ')': case '/': case '<': case '>': case '[': case ']': case '{': case '}':
            return true;
        default:
            return is_ps_whitespace(c);
    }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A run of decimal digits at `pos`, saturating; its end in `end`.
std::optional<std::uint64_t> read_decimal(std::string_view text, std::size_t pos, std::size_t& end) {
    std::uint64_t value = 0;
    std::size_t i = pos;
    while (i < text.size() && is_digit(text[i])) {
        const auto digit = static_cast<std::uint64_t>(text[i] - '0');
        value = value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10
                    ? std::numeric_limits<std::uint64_t>::max()
                    : value * 10 + digit;
        ++i;
    }
    if (i == pos) return std::nullopt;
    end = i;
    return value;
}

std::size_t skip_whitespace(std::string_view text, std::size_t pos) {
    while (pos < text.size() && is_ps_whitespace(text[pos])) ++pos;
    return pos;
}

// The bytes of a Type 1 program without its PFB segment headers, viewed in
// place when there are none.
std::string_view unwrap_type1(std::string_view data, std::string& storage) {
    if (data.size() >= 2 && byte_at(data, 0) == 0x80 && byte_at(data, 1) == 0x01) {
        storage = type1_pfb_payload(data);
        return storage;
    }
    return data;
}

constexpr std::string_view kCharStrings = "/CharStrings";

// The lenIV the private part sets: the integer after the first "/lenIV"
// when it is one and not negative, else 4.
std::size_t type1_len_iv(std::string_view private_part) {
    const std::size_t at = private_part.find("/lenIV");
    if (at == std::string_view::npos) return 4;
    std::size_t pos = skip_whitespace(private_part, at + 6);
    if (pos < private_part.size() && private_part[pos] == '+') ++pos;
    std::size_t end = 0;
    auto value = read_decimal(private_part, pos, end);
    if (!value || (end < private_part.size() && !is_ps_delimiter(private_part[end]))) return 4;
    return static_cast<std::size_t>(std::min<std::uint64_t>(*value, std::numeric_limits<std::uint32_t>::max()));
}

// "/name len RD " at the start of a CharStrings entry: the charstring
// bytes' position, when the declared length fits. `name_end` is where the
// name ended.
struct RdEntry {
    std::size_t data_start = 0;
    std::size_t length = 0;
};

std::optional<RdEntry> rd_entry_after(std::string_view text, std::size_t name_end) {
    std::size_t pos = name_end;
    const std::size_t spaced = skip_whitespace(text, pos);
    if (spaced == pos) return std::nullopt;
    std::size_t end = 0;
    auto length = read_decimal(text, spaced, end);
    if (!length) return std::nullopt;
    pos = skip_whitespace(text, end);
    if (pos == end || !bytes_fit(text, pos, 2) || text.substr(pos, 2) != "RD") return std::nullopt;
    pos += 2;
    // Exactly one whitespace byte separates RD from the binary data.
    if (pos >= text.size() || !is_ps_whitespace(text[pos])) return std::nullopt;
    ++pos;
    if (*length > text.size() - pos) return std::nullopt;
    return RdEntry{pos, static_cast<std::size_t>(*length)};
}

}  // namespace

std::string type1_pfb_payload(std::string_view data) {
    if (data.size() < 2 || byte_at(data, 0) != 0x80 || byte_at(data, 1) != 0x01) return std::string(data);
    std::string out;
    std::size_t pos = 0;
    while (bytes_fit(data, pos, 2) && byte_at(data, pos) == 0x80 && byte_at(data, pos + 1) != 3) {
        if (!bytes_fit(data, pos, 6)) break;
        const std::uint32_t length = std::uint32_t{byte_at(data, pos + 2)} | (std::uint32_t{byte_at(data, pos + 3)} << 8) |
                                     (std::uint32_t{byte_at(data, pos + 4)} << 16) |
                                     (std::uint32_t{byte_at(data, pos + 5)} << 24);
        if (!bytes_fit(data, pos + 6, length)) break;
        out.append(data.substr(pos + 6, length));
        pos += 6 + std::size_t{length};
    }
    return out;
}

namespace {

// Whether the encrypted part is written in hexadecimal: its first four
// non-whitespace bytes are hex digits.
bool eexec_is_hex(std::string_view text) {
    int seen = 0;
    for (char c : text) {
        if (is_eexec_whitespace(c)) continue;
        if (hex_digit_value(c) < 0) return false;
        if (++seen == 4) return true;
    }
    return false;
}

std::string_view skip_eexec_whitespace(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && is_eexec_whitespace(text[pos])) ++pos;
    return text.substr(pos);
}

std::string eexec_hex_bytes(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 2);
    int high = -1;
    for (char c : text) {
        if (is_eexec_whitespace(c)) continue;
        const int v = hex_digit_value(c);
        if (v < 0) break;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<char>((high << 4) | v));
            high = -1;
        }
    }
    return out;
}

}  // namespace

std::string type1_eexec_ciphertext(std::string_view after_eexec) {
    std::string_view text = skip_eexec_whitespace(after_eexec);
    if (eexec_is_hex(text)) return eexec_hex_bytes(text);
    return std::string(text);
}

std::string type1_decrypt(std::string_view cipher, std::uint16_t key, std::size_t skip) {
    std::string out;
    if (cipher.size() > skip) out.reserve(cipher.size() - skip);
    std::uint16_t r = key;
    for (std::size_t i = 0; i < cipher.size(); ++i) {
        const std::uint8_t c = byte_at(cipher, i);
        const auto plain = static_cast<std::uint8_t>(c ^ (r >> 8));
        r = static_cast<std::uint16_t>((c + r) * 52845u + 22719u);
        if (i >= skip) out.push_back(static_cast<char>(plain));
    }
    return out;
}

std::optional<std::string> type1_private_part(std::string_view program) {
    const std::size_t at = program.find("eexec");
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view text = skip_eexec_whitespace(program.substr(at + 5));
    if (eexec_is_hex(text)) return type1_decrypt(eexec_hex_bytes(text), kType1EexecKey, 4);
    return type1_decrypt(text, kType1EexecKey, 4);
}

std::optional<double> type1_charstring_width(std::string_view charstring) {
    // The charstring is run up to its first hsbw or sbw with the operators
    // that can compute their operands: div, and callothersubr with pop,
    // which hand numbers through the PostScript operand stack (as the
    // flex and hint-replacement OtherSubrs do). Any other operator first
    // means the glyph sets no width this reading can find.
    constexpr std::size_t kStackLimit = 24;  // the Type 1 charstring operand stack
    std::vector<double> stack;
    std::vector<double> postscript;
    std::size_t pos = 0;
    while (pos < charstring.size()) {
        const CffNumber number = cff_number(charstring, pos, CffNumberSyntax::Type1Charstring);
        if (number.kind == CffNumber::Kind::Truncated) return std::nullopt;
        if (number.kind == CffNumber::Kind::Number) {
            if (stack.size() == kStackLimit) return std::nullopt;
            stack.push_back(number.value);
            pos += number.length;
            continue;
        }
        const std::uint8_t op = byte_at(charstring, pos);
        if (op == 13) {  // hsbw: sbx wx
            if (stack.size() < 2) return std::nullopt;
            return stack[1];
        }
        if (op != 12 || pos + 1 >= charstring.size()) return std::nullopt;
        const std::uint8_t escaped = byte_at(charstring, pos + 1);
        pos += 2;
        switch (escaped) {
            case 7:  // sbw: sbx sby wx wy
                if (stack.size() < 3) return std::nullopt;
                return stack[2];
            case 12: {  // div: num1 num2 -> num1 / num2
                if (stack.size() < 2 || stack.back() == 0) return std::nullopt;
                const double divisor = stack.back();
                stack.pop_back();
                stack.back() /= divisor;
                break;
            }
            case 16: {  // callothersubr: arg1 ... argn n othersubr#
                if (stack.size() < 2) return std::nullopt;
                stack.pop_back();  // the OtherSubr number
                const double count = stack.back();
                stack.pop_back();
                if (!(count >= 0) || count > static_cast<double>(stack.size()) || count != std::floor(count)) {
                    return std::nullopt;
                }
                // The arguments go to the PostScript stack, the last on
                // top first, so that pop returns them in their order.
                for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
                    postscript.push_back(stack.back());
                    stack.pop_back();
                }
                break;
            }
            case 17:  // pop: the top of the PostScript stack
                if (postscript.empty() || stack.size() == kStackLimit) return std::nullopt;
                stack.push_back(postscript.back());
                postscript.pop_back();
                break;
            default:
                return std::nullopt;
        }
    }
    return std::nullopt;
}

std::set<std::string> type1_char_names(std::string_view program_bytes) {
    std::set<std::string> names;
    std::string storage;
    const std::string_view program = unwrap_type1(program_bytes, storage);
    auto private_part = type1_private_part(program);
    if (!private_part) return names;
    const std::string_view text = *private_part;
    const std::size_t start = text.find(kCharStrings);
    if (start == std::string_view::npos) return names;
    std::size_t pos = start + kCharStrings.size();
    while (true) {
        const std::size_t slash = text.find('/', pos);
        if (slash == std::string_view::npos) break;
        std::size_t name_end = slash + 1;
        while (name_end < text.size() && !is_ps_delimiter(text[name_end])) ++name_end;
        pos = name_end;
        std::size_t after = skip_whitespace(text, name_end);
        if (after < text.size() && text[after] == '{') {
            names.emplace(text.substr(slash + 1, name_end - slash - 1));
            continue;
        }
        // "-"? digits whitespace RD
        std::size_t digits = after;
        if (digits < text.size() && text[digits] == '-') ++digits;
        std::size_t digits_end = 0;
        if (!read_decimal(text, digits, digits_end)) continue;
        const std::size_t rd = skip_whitespace(text, digits_end);
        if (rd == digits_end || !bytes_fit(text, rd, 2) || text.substr(rd, 2) != "RD") continue;
        if (rd + 2 < text.size() && !is_ps_delimiter(text[rd + 2])) continue;
        names.emplace(text.substr(slash + 1, name_end - slash - 1));
        // Continue after the charstring's binary data when it fits, so its
        // bytes are not read as text.
        if (auto entry = rd_entry_after(text, name_end)) pos = entry->data_start + entry->length;
    }
    return names;
}

std::map<std::string, double> type1_charstring_widths(std::string_view program_bytes) {
    std::map<std::string, double> widths;
    std::string storage;
    const std::string_view program = unwrap_type1(program_bytes, storage);
    auto private_part = type1_private_part(program);
    if (!private_part) return widths;
    const std::string_view text = *private_part;
    const std::size_t start = text.find(kCharStrings);
    if (start == std::string_view::npos) return widths;
    const std::size_t len_iv = type1_len_iv(text);
    auto is_name_char = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_digit(c) || c == '.';
    };
    std::size_t pos = start + kCharStrings.size();
    while (true) {
        const std::size_t slash = text.find('/', pos);
        if (slash == std::string_view::npos) break;
        std::size_t name_end = slash + 1;
        while (name_end < text.size() && is_name_char(text[name_end])) ++name_end;
        pos = name_end;
        auto entry = rd_entry_after(text, name_end);
        if (!entry) continue;
        pos = entry->data_start + entry->length;
        const std::string plain =
            type1_decrypt(text.substr(entry->data_start, entry->length), kType1CharstringKey, len_iv);
        std::string name(text.substr(slash + 1, name_end - slash - 1));
        if (auto width = type1_charstring_width(plain)) {
            widths[std::move(name)] = *width;
        } else {
            widths.erase(name);
        }
    }
    return widths;
}

Type1ProgramEncoding type1_builtin_encoding(std::string_view program_bytes) {
    Type1ProgramEncoding encoding;
    std::string storage;
    const std::string_view program = unwrap_type1(program_bytes, storage);
    const std::string_view clear = program.substr(0, program.find("eexec"));
    // The clear text is read as CMap programs are tokenised, one token at
    // a time: the definition runs from "/Encoding" to the next "def", and
    // each "dup code /name put" in it names a code.
    CmapTokenizer tokens(clear);
    std::optional<std::string_view> token;
    while ((token = tokens.next()) && *token != "/Encoding") {
    }
    if (!token) return encoding;
    std::array<std::string_view, 4> window;  // the last four tokens, oldest first
    std::size_t seen = 0;
    while ((token = tokens.next()) && *token != "def") {
        if (*token == "StandardEncoding") encoding.standard_base = true;
        std::shift_left(window.begin(), window.end(), 1);
        window[3] = *token;
        if (++seen < 4 || window[0] != "dup" || window[3] != "put") continue;
        const std::string_view code = window[1];
        const std::string_view name = window[2];
        if (name.size() < 2 || name[0] != '/') continue;
        std::size_t code_end = 0;
        auto value = read_decimal(code, 0, code_end);
        if (!value || code_end != code.size() || *value > 255) continue;
        encoding.names[static_cast<std::uint8_t>(*value)] = std::string(name.substr(1));
    }
    return encoding;
}

CachedType1Program::CachedType1Program(FontBytes bytes) : bytes_(std::move(bytes)) {}

const std::set<std::string>& CachedType1Program::char_names() const {
    if (!char_names_) char_names_ = bytes_ ? type1_char_names(*bytes_) : std::set<std::string>{};
    return *char_names_;
}

const std::map<std::string, double>& CachedType1Program::charstring_widths() const {
    if (!charstring_widths_) {
        charstring_widths_ = bytes_ ? type1_charstring_widths(*bytes_) : std::map<std::string, double>{};
    }
    return *charstring_widths_;
}

const Type1ProgramEncoding& CachedType1Program::encoding() const {
    if (!encoding_) encoding_ = bytes_ ? type1_builtin_encoding(*bytes_) : Type1ProgramEncoding{};
    return *encoding_;
}

}  // namespace orlune
