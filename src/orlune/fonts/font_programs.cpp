#include "orlune/fonts/font_programs.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "orlune/base/hex_digits.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/fonts/cmaps.h"
#include "orlune/fonts/font_streams.h"
#include "orlune/fonts/freetype_adapter.h"
#include "orlune/reader/pdf_reader.h"

namespace orlune {

namespace {

// ---------------------------------------------------------------------------
// Byte access, every read bounds-checked

std::uint8_t byte_at(std::string_view data, std::size_t pos) { return static_cast<std::uint8_t>(data[pos]); }

bool fits(std::string_view data, std::size_t pos, std::size_t length) {
    return pos <= data.size() && length <= data.size() - pos;
}

std::optional<std::uint16_t> read_u16(std::string_view data, std::size_t pos) {
    if (!fits(data, pos, 2)) return std::nullopt;
    return static_cast<std::uint16_t>((byte_at(data, pos) << 8) | byte_at(data, pos + 1));
}

std::optional<std::uint32_t> read_u32(std::string_view data, std::size_t pos) {
    if (!fits(data, pos, 4)) return std::nullopt;
    return (std::uint32_t{byte_at(data, pos)} << 24) | (std::uint32_t{byte_at(data, pos + 1)} << 16) |
           (std::uint32_t{byte_at(data, pos + 2)} << 8) | std::uint32_t{byte_at(data, pos + 3)};
}

std::optional<std::uint32_t> read_offset(std::string_view data, std::size_t pos, std::uint8_t size) {
    if (!fits(data, pos, size)) return std::nullopt;
    std::uint32_t value = 0;
    for (std::uint8_t i = 0; i < size; ++i) value = (value << 8) | byte_at(data, pos + i);
    return value;
}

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
    if (pos == end || !fits(text, pos, 2) || text.substr(pos, 2) != "RD") return std::nullopt;
    pos += 2;
    // Exactly one whitespace byte separates RD from the binary data.
    if (pos >= text.size() || !is_ps_whitespace(text[pos])) return std::nullopt;
    ++pos;
    if (*length > text.size() - pos) return std::nullopt;
    return RdEntry{pos, static_cast<std::size_t>(*length)};
}

// ---------------------------------------------------------------------------
// CFF helpers

// The offsets of the parts of a CFF the readers start from.
struct CffTop {
    CffDict top_dict;
    std::size_t after_top_index = 0;  // String INDEX
};

std::optional<CffTop> cff_top(std::string_view data) {
    if (data.size() < 4 || byte_at(data, 0) != 1) return std::nullopt;
    const std::size_t header_size = byte_at(data, 2);
    if (header_size < 4) return std::nullopt;
    auto names = cff_index(data, header_size);
    if (!names || names->count == 0) return std::nullopt;
    auto tops = cff_index(data, names->end);
    if (!tops || tops->count == 0) return std::nullopt;
    auto first = tops->item(0);
    if (!first) return std::nullopt;
    auto dict = cff_dict(*first);
    if (!dict) return std::nullopt;
    return CffTop{std::move(*dict), tops->end};
}

constexpr std::uint16_t kOpCharStrings = 17;
constexpr std::uint16_t kOpPrivate = 18;
constexpr std::uint16_t kOpDefaultWidthX = 20;
constexpr std::uint16_t kOpNominalWidthX = 21;
constexpr std::uint16_t kOpFdArray = 1236;
constexpr std::uint16_t kOpFdSelect = 1237;

// An FDSelect table checked once, looked up by binary search.
struct FdSelectTable {
    std::string_view data;
    std::uint8_t format = 0;
    std::size_t offset = 0;
    std::uint32_t ranges = 0;

    // Format 0 or 3, with format 3 ranges ascending and the sentinel in
    // the data.
    static std::optional<FdSelectTable> read(std::string_view data, std::size_t offset) {
        if (offset >= data.size()) return std::nullopt;
        FdSelectTable table{data, byte_at(data, offset), offset, 0};
        if (table.format == 0) return table;
        if (table.format != 3) return std::nullopt;
        auto count = read_u16(data, offset + 1);
        if (!count || *count == 0 || !fits(data, offset + 3, std::size_t{*count} * 3 + 2)) return std::nullopt;
        table.ranges = *count;
        std::uint32_t previous = 0;
        for (std::uint32_t i = 0; i <= table.ranges; ++i) {
            const std::uint32_t first = *read_u16(data, offset + 3 + std::size_t{i} * 3);
            if (i > 0 && first <= previous) return std::nullopt;
            previous = first;
        }
        return table;
    }

    std::optional<std::uint32_t> lookup(std::uint32_t glyph, std::uint32_t glyph_count) const {
        if (glyph >= glyph_count) return std::nullopt;
        if (format == 0) {
            const std::size_t at = offset + 1 + glyph;
            if (at >= data.size()) return std::nullopt;
            return byte_at(data, at);
        }
        auto first_of = [&](std::uint32_t i) { return std::uint32_t{*read_u16(data, offset + 3 + std::size_t{i} * 3)}; };
        if (glyph < first_of(0) || glyph >= first_of(ranges)) return std::nullopt;
        std::uint32_t lo = 0, hi = ranges;  // first_of(lo) <= glyph < first_of(hi)
        while (hi - lo > 1) {
            const std::uint32_t mid = lo + (hi - lo) / 2;
            if (first_of(mid) <= glyph) lo = mid; else hi = mid;
        }
        return byte_at(data, offset + 3 + std::size_t{lo} * 3 + 2);
    }
};

std::optional<double> cff_real(std::string_view data, std::size_t pos, std::size_t& length) {
    std::string text;
    std::size_t i = pos + 1;
    bool done = false;
    while (!done) {
        if (i >= data.size()) return std::nullopt;
        const std::uint8_t b = byte_at(data, i++);
        for (std::uint8_t nibble : {static_cast<std::uint8_t>(b >> 4), static_cast<std::uint8_t>(b & 0x0F)}) {
            if (nibble <= 9) text.push_back(static_cast<char>('0' + nibble));
            else if (nibble == 0xA) text.push_back('.');
            else if (nibble == 0xB) text.push_back('E');
            else if (nibble == 0xC) text += "E-";
            else if (nibble == 0xE) text.push_back('-');
            else if (nibble == 0xF) { done = true; break; }
        }
    }
    length = i - pos;
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

// ---------------------------------------------------------------------------
// Decoded font streams

namespace {

Result<DecodedFontStream, PdfError> cached_stream_data(DecodedFontStreams& cache,
                                                       std::uint64_t& total_decoded_stream_bytes,
                                                       const PdfValue& referring, const PdfStreamObject& stream,
                                                       std::uint64_t max_decoded_stream_size,
                                                       std::uint64_t max_total_decoded_content_size) {
    const auto id = referring.as_reference();
    if (id) {
        if (auto it = cache.find(*id); it != cache.end()) return it->second;
    }
    auto data = read_font_stream(stream, max_decoded_stream_size);
    if (!data) return std::move(data).error();
    DecodedFontStream entry{std::make_shared<const std::string>(std::move(data->bytes)), data->decoded};
    if (!id) return entry;
    const std::uint64_t size = entry.bytes->size();
    const bool overflow = size > std::numeric_limits<std::uint64_t>::max() - total_decoded_stream_bytes;
    total_decoded_stream_bytes = overflow ? std::numeric_limits<std::uint64_t>::max() : total_decoded_stream_bytes + size;
    if (overflow || total_decoded_stream_bytes > max_total_decoded_content_size) {
        return PdfError::with_limit(PdfError::Kind::TotalDecodedStreamLimit, max_total_decoded_content_size);
    }
    cache.emplace(*id, entry);
    return entry;
}

}  // namespace

Result<FontBytes, PdfError> cached_font_stream(DecodedFontStreams& cache, std::uint64_t& total_decoded_stream_bytes,
                                               const PdfValue& referring, const PdfStreamObject& stream,
                                               std::uint64_t max_decoded_stream_size,
                                               std::uint64_t max_total_decoded_content_size) {
    auto entry = cached_stream_data(cache, total_decoded_stream_bytes, referring, stream, max_decoded_stream_size,
                                    max_total_decoded_content_size);
    if (!entry) return std::move(entry).error();
    return std::move(entry->bytes);
}

Result<FontBytes, PdfError> cached_font_program_stream(DecodedFontStreams& cache,
                                                       std::uint64_t& total_decoded_stream_bytes,
                                                       const PdfValue& referring, const PdfStreamObject& stream,
                                                       std::uint64_t max_decoded_stream_size,
                                                       std::uint64_t max_total_decoded_content_size) {
    auto entry = cached_stream_data(cache, total_decoded_stream_bytes, referring, stream, max_decoded_stream_size,
                                    max_total_decoded_content_size);
    if (!entry) return std::move(entry).error();
    if (!entry->decoded) return std::make_shared<const std::string>();
    return std::move(entry->bytes);
}

// ---------------------------------------------------------------------------
// Program validity

bool valid_font_program_bytes(std::string_view key, std::optional<std::string_view> subtype, std::string_view bytes) {
    if (key == "FontFile") {
        if (bytes.size() < 2) return false;
        // The Type 1 format allows either header: "%!PS-AdobeFont-1.0" or
        // "%!FontType1-1.0".
        const bool type1_header = bytes.starts_with("%!PS-AdobeFont") || bytes.starts_with("%!FontType1");
        if (bytes.size() >= 14 && type1_header && bytes.find("eexec") != std::string_view::npos) return true;
        return byte_at(bytes, 0) == 0x80 && byte_at(bytes, 1) == 0x01 &&
               bytes.find(std::string_view("\x80\x02", 2)) != std::string_view::npos;
    }
    if (key == "FontFile2") return freetype_parses_sfnt(bytes);
    if (key == "FontFile3") {
        if ((subtype == "Type1C" || subtype == "CIDFontType0C") && freetype_parses_cff(bytes)) return true;
        return subtype == "OpenType" && freetype_parses_sfnt(bytes);
    }
    return false;
}

Result<bool, PdfError> valid_font_program(std::string_view key, const PdfStreamObject& stream,
                                          std::uint64_t max_decoded_stream_size) {
    DecodedStream decoded = reader_decode_stream(stream, max_decoded_stream_size);
    if (decoded.status == DecodeStatus::CapExceeded) {
        return PdfError::with_limit(PdfError::Kind::FontDecodeLimit, max_decoded_stream_size);
    }
    if (decoded.status != DecodeStatus::Ok) return false;
    std::optional<std::string_view> subtype;
    if (const PdfValue* value = stream.dict.get("Subtype")) {
        if (const std::string* name = value->as_name()) subtype = *name;
    }
    return valid_font_program_bytes(key, subtype, decoded.bytes);
}

// ---------------------------------------------------------------------------
// Type 1

std::string type1_pfb_payload(std::string_view data) {
    if (data.size() < 2 || byte_at(data, 0) != 0x80 || byte_at(data, 1) != 0x01) return std::string(data);
    std::string out;
    std::size_t pos = 0;
    while (fits(data, pos, 2) && byte_at(data, pos) == 0x80 && byte_at(data, pos + 1) != 3) {
        if (!fits(data, pos, 6)) break;
        const std::uint32_t length = std::uint32_t{byte_at(data, pos + 2)} | (std::uint32_t{byte_at(data, pos + 3)} << 8) |
                                     (std::uint32_t{byte_at(data, pos + 4)} << 16) |
                                     (std::uint32_t{byte_at(data, pos + 5)} << 24);
        if (!fits(data, pos + 6, length)) break;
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
        if (rd == digits_end || !fits(text, rd, 2) || text.substr(rd, 2) != "RD") continue;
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

// ---------------------------------------------------------------------------
// CFF

CffNumber cff_number(std::string_view data, std::size_t pos, CffNumberSyntax syntax) {
    using Kind = CffNumber::Kind;
    if (pos >= data.size()) return {Kind::Operator, 0, 0};
    const std::uint8_t b0 = byte_at(data, pos);
    const std::size_t left = data.size() - pos;
    auto truncated = CffNumber{Kind::Truncated, 0, 0};
    if (b0 >= 32 && b0 <= 246) return {Kind::Number, static_cast<double>(int{b0} - 139), 1};
    if (b0 >= 247 && b0 <= 254) {
        if (left < 2) return truncated;
        const int b1 = byte_at(data, pos + 1);
        const int value = b0 <= 250 ? (b0 - 247) * 256 + b1 + 108 : -(b0 - 251) * 256 - b1 - 108;
        return {Kind::Number, static_cast<double>(value), 2};
    }
    if (b0 == 28 && syntax != CffNumberSyntax::Type1Charstring) {
        if (left < 3) return truncated;
        return {Kind::Number, static_cast<double>(static_cast<std::int16_t>(*read_u16(data, pos + 1))), 3};
    }
    if (b0 == 29 && syntax == CffNumberSyntax::Dict) {
        if (left < 5) return truncated;
        return {Kind::Number, static_cast<double>(static_cast<std::int32_t>(*read_u32(data, pos + 1))), 5};
    }
    if (b0 == 30 && syntax == CffNumberSyntax::Dict) {
        std::size_t length = 0;
        auto value = cff_real(data, pos, length);
        if (!value) return truncated;
        return {Kind::Number, *value, length};
    }
    if (b0 == 255 && syntax != CffNumberSyntax::Dict) {
        if (left < 5) return truncated;
        const auto raw = static_cast<std::int32_t>(*read_u32(data, pos + 1));
        // Type 1 charstrings hold a 32-bit integer, Type 2 a 16.16 fixed.
        const double value = syntax == CffNumberSyntax::Type1Charstring ? raw : raw / 65536.0;
        return {Kind::Number, value, 5};
    }
    return {Kind::Operator, 0, 0};
}

std::optional<CffIndex> cff_index(std::string_view data, std::size_t offset) {
    auto count = read_u16(data, offset);
    if (!count) return std::nullopt;
    CffIndex index;
    index.data = data;
    index.count = *count;
    if (*count == 0) {
        index.offsets_start = index.data_start = index.end = offset + 2;
        return index;
    }
    if (!fits(data, offset, 3)) return std::nullopt;
    index.offset_size = byte_at(data, offset + 2);
    if (index.offset_size < 1 || index.offset_size > 4) return std::nullopt;
    index.offsets_start = offset + 3;
    const std::size_t offsets_length = (std::size_t{*count} + 1) * index.offset_size;
    if (!fits(data, index.offsets_start, offsets_length)) return std::nullopt;
    index.data_start = index.offsets_start + offsets_length - 1;
    auto last = read_offset(data, index.offsets_start + std::size_t{*count} * index.offset_size, index.offset_size);
    if (!last || *last < 1 || !fits(data, index.data_start + 1, *last - 1)) return std::nullopt;
    index.end = index.data_start + *last;
    return index;
}

namespace {

// The Global Subr INDEX, which follows the String INDEX after the Top DICT
// INDEX.
std::optional<CffIndex> cff_global_subrs(std::string_view data, const CffTop& top) {
    auto strings = cff_index(data, top.after_top_index);
    if (!strings) return std::nullopt;
    return cff_index(data, strings->end);
}

}  // namespace

std::optional<std::string_view> CffIndex::item(std::uint32_t i) const {
    if (i >= count) return std::nullopt;
    auto start = read_offset(data, offsets_start + std::size_t{i} * offset_size, offset_size);
    auto stop = read_offset(data, offsets_start + (std::size_t{i} + 1) * offset_size, offset_size);
    if (!start || !stop || *start < 1 || *start > *stop || data_start + *stop > end) return std::nullopt;
    return data.substr(data_start + *start, *stop - *start);
}

std::optional<CffDict> cff_dict(std::string_view dict) {
    // The largest operand count a DICT operator takes.
    constexpr std::size_t kMaxOperands = 48;
    CffDict entries;
    std::vector<double> operands;
    std::size_t pos = 0;
    while (pos < dict.size()) {
        const std::uint8_t b = byte_at(dict, pos);
        const CffNumber number = cff_number(dict, pos, CffNumberSyntax::Dict);
        if (number.kind == CffNumber::Kind::Truncated) return std::nullopt;
        if (number.kind == CffNumber::Kind::Number) {
            if (operands.size() == kMaxOperands) return std::nullopt;
            operands.push_back(number.value);
            pos += number.length;
            continue;
        }
        std::uint16_t op = b;
        if (b == 12) {
            if (pos + 1 >= dict.size()) return std::nullopt;
            op = static_cast<std::uint16_t>(1200 + byte_at(dict, pos + 1));
            pos += 2;
        } else {
            pos += 1;
        }
        entries.push_back(CffDictEntry{op, std::move(operands)});
        operands.clear();
    }
    return entries;
}

const std::vector<double>* cff_dict_operands(const CffDict& dict, std::uint16_t op) {
    for (auto it = dict.rbegin(); it != dict.rend(); ++it) {
        if (it->op == op) return &it->operands;
    }
    return nullptr;
}

namespace {

std::optional<std::size_t> as_offset(double value) {
    if (!(value >= 0) || value > static_cast<double>(std::numeric_limits<std::uint32_t>::max()) ||
        value != std::floor(value)) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(value);
}

}  // namespace

std::optional<std::size_t> cff_dict_offset(const CffDict& dict, std::uint16_t op) {
    const auto* operands = cff_dict_operands(dict, op);
    if (!operands || operands->empty()) return std::nullopt;
    return as_offset(operands->back());
}

std::optional<std::uint32_t> cff_fd_select(std::string_view data, std::size_t offset, std::uint32_t glyph,
                                           std::uint32_t glyph_count) {
    auto table = FdSelectTable::read(data, offset);
    if (!table) return std::nullopt;
    return table->lookup(glyph, glyph_count);
}

std::optional<double> cff_charstring_width(std::string_view charstring, double default_width, double nominal_width) {
    if (charstring.empty()) return std::nullopt;
    std::size_t pos = 0;
    std::size_t count = 0;
    double first = 0;
    while (pos < charstring.size()) {
        const CffNumber number = cff_number(charstring, pos, CffNumberSyntax::Type2Charstring);
        if (number.kind == CffNumber::Kind::Truncated) return std::nullopt;
        if (number.kind == CffNumber::Kind::Operator) break;
        if (count == 0) first = number.value;
        ++count;
        pos += number.length;
    }
    // The width is an extra first argument of the first stack-clearing
    // operator: one more than it takes.
    bool has_width = count % 2 == 1;  // stem hints, hintmask, rmoveto
    if (pos < charstring.size()) {
        switch (byte_at(charstring, pos)) {
            case 14:  // endchar: none, or the four accent arguments
                has_width = count == 1 || count == 5;
                break;
            case 4:   // vmoveto
            case 22:  // hmoveto
                has_width = count == 2;
                break;
            default:
                break;
        }
    }
    return has_width ? nominal_width + first : default_width;
}

std::optional<CffCidWidths> CffCidWidths::read(std::string_view data) {
    auto top = cff_top(data);
    if (!top) return std::nullopt;
    auto global_subrs = cff_global_subrs(data, *top);
    if (!global_subrs) return std::nullopt;
    auto fd_select = cff_dict_offset(top->top_dict, kOpFdSelect);
    auto fd_array = cff_dict_offset(top->top_dict, kOpFdArray);
    auto charstrings = cff_dict_offset(top->top_dict, kOpCharStrings);
    if (!fd_select || !fd_array || !charstrings) return std::nullopt;
    CffCidWidths widths;
    widths.data_ = data;
    auto charstring_index = cff_index(data, *charstrings);
    auto fd_index = cff_index(data, *fd_array);
    auto fd_table = FdSelectTable::read(data, *fd_select);
    if (!charstring_index || !fd_index || !fd_table) return std::nullopt;
    widths.charstrings_ = *charstring_index;
    widths.fd_array_ = *fd_index;
    widths.fd_select_ = *fd_select;
    widths.fd_select_format_ = fd_table->format;
    widths.fd_select_ranges_ = fd_table->ranges;
    widths.fonts_.resize(fd_index->count);
    return widths;
}

std::optional<double> CffCidWidths::width(std::uint32_t glyph) const {
    const FdSelectTable table{data_, fd_select_format_, fd_select_, fd_select_ranges_};
    auto fd = table.lookup(glyph, charstrings_.count);
    if (!fd || *fd >= fonts_.size()) return std::nullopt;
    FontDict& font = fonts_[*fd];
    if (!font.read) {
        font.read = true;
        auto dict_bytes = fd_array_.item(*fd);
        auto dict = dict_bytes ? cff_dict(*dict_bytes) : std::nullopt;
        if (!dict) return std::nullopt;
        font.valid = true;
        if (const auto* private_entry = cff_dict_operands(*dict, kOpPrivate)) {
            auto size = private_entry->size() == 2 ? as_offset((*private_entry)[0]) : std::nullopt;
            auto offset = private_entry->size() == 2 ? as_offset((*private_entry)[1]) : std::nullopt;
            std::optional<CffDict> private_dict;
            if (size && offset && fits(data_, *offset, *size)) private_dict = cff_dict(data_.substr(*offset, *size));
            if (!private_dict) {
                font.valid = false;
                return std::nullopt;
            }
            if (const auto* v = cff_dict_operands(*private_dict, kOpDefaultWidthX); v && !v->empty()) {
                font.default_width = v->back();
            }
            if (const auto* v = cff_dict_operands(*private_dict, kOpNominalWidthX); v && !v->empty()) {
                font.nominal_width = v->back();
            }
        }
    }
    if (!font.valid) return std::nullopt;
    auto charstring = charstrings_.item(glyph);
    if (!charstring) return std::nullopt;
    return cff_charstring_width(*charstring, font.default_width, font.nominal_width);
}

std::optional<double> cff_cid_glyph_width(std::string_view data, std::uint32_t glyph) {
    auto widths = CffCidWidths::read(data);
    if (!widths) return std::nullopt;
    return widths->width(glyph);
}

namespace {

// The CharStrings count of a CFF, read from its Top DICT.
std::optional<std::uint32_t> cff_charstrings_count(std::string_view data) {
    auto top = cff_top(data);
    if (!top) return std::nullopt;
    auto offset = cff_dict_offset(top->top_dict, kOpCharStrings);
    if (!offset) return std::nullopt;
    auto index = cff_index(data, *offset);
    if (!index) return std::nullopt;
    return index->count;
}

// The program opened by the font table reader.
std::unique_ptr<FreeTypeCffFont> open_cff(const FontBytes& bytes) {
    if (!bytes) return nullptr;
    return FreeTypeCffFont::open(bytes, cff_charstrings_count(*bytes).value_or(0));
}

}  // namespace

namespace {

constexpr std::uint16_t kOpSubrs = 19;

// The subroutine number bias of an INDEX of `count` subroutines.
std::int64_t subroutine_bias(std::uint32_t count) {
    if (count < 1240) return 107;
    if (count < 33900) return 1131;
    return 32768;
}

// The first operand of a DICT entry, as the font table reader reads
// integer DICT values (a real is taken at its floor); 0 when absent.
double dict_integer(const CffDict& dict, std::uint16_t op) {
    const auto* operands = cff_dict_operands(dict, op);
    return operands && !operands->empty() ? std::floor(operands->front()) : 0;
}

}  // namespace

std::optional<CffType2Widths> CffType2Widths::read(std::string_view data) {
    auto top = cff_top(data);
    if (!top) return std::nullopt;
    auto global_subrs = cff_global_subrs(data, *top);
    if (!global_subrs) return std::nullopt;
    auto charstrings_at = cff_dict_offset(top->top_dict, kOpCharStrings);
    if (!charstrings_at) return std::nullopt;
    auto charstrings = cff_index(data, *charstrings_at);
    if (!charstrings) return std::nullopt;
    CffType2Widths widths;
    widths.data_ = data;
    widths.charstrings_ = *charstrings;
    widths.global_subrs_ = *global_subrs;
    if (auto fd_array_at = cff_dict_offset(top->top_dict, kOpFdArray)) {
        auto fd_select_at = cff_dict_offset(top->top_dict, kOpFdSelect);
        auto fd_array = cff_index(data, *fd_array_at);
        auto table = fd_select_at ? FdSelectTable::read(data, *fd_select_at) : std::nullopt;
        if (!fd_array || !table) return std::nullopt;
        widths.fd_array_ = *fd_array;
        widths.fd_select_ = *fd_select_at;
        widths.fd_select_format_ = table->format;
        widths.fd_select_ranges_ = table->ranges;
        widths.privates_.resize(fd_array->count);
    } else {
        if (const auto* entry = cff_dict_operands(top->top_dict, kOpPrivate); entry && entry->size() == 2) {
            auto size = as_offset((*entry)[0]);
            auto offset = as_offset((*entry)[1]);
            if (size && offset) widths.top_private_ = std::make_pair(*size, *offset);
        }
        widths.privates_.resize(1);
    }
    const std::uint64_t per_byte = data.size() > (std::numeric_limits<std::uint64_t>::max() - kProgramWork) /
                                                     kProgramWorkPerByte
                                       ? std::numeric_limits<std::uint64_t>::max() - kProgramWork
                                       : data.size() * kProgramWorkPerByte;
    widths.work_left_ = kProgramWork + per_byte;
    return widths;
}

const CffType2Widths::Private* CffType2Widths::private_dict(std::uint32_t fd) {
    if (fd >= privates_.size()) return nullptr;
    Private& p = privates_[fd];
    if (!p.read) {
        p.read = true;
        std::optional<std::pair<std::size_t, std::size_t>> location;
        if (fd_array_) {
            auto dict_bytes = fd_array_->item(fd);
            auto dict = dict_bytes ? cff_dict(*dict_bytes) : std::nullopt;
            if (!dict) return nullptr;
            if (const auto* entry = cff_dict_operands(*dict, kOpPrivate); entry && entry->size() == 2) {
                auto size = as_offset((*entry)[0]);
                auto offset = as_offset((*entry)[1]);
                if (size && offset) location = std::make_pair(*size, *offset);
            }
        } else {
            location = top_private_;
        }
        p.valid = true;
        if (location) {
            const auto [size, offset] = *location;
            auto dict = fits(data_, offset, size) ? cff_dict(data_.substr(offset, size)) : std::nullopt;
            if (!dict) {
                p.valid = false;
                return nullptr;
            }
            p.default_width = dict_integer(*dict, kOpDefaultWidthX);
            p.nominal_width = dict_integer(*dict, kOpNominalWidthX);
            // Local subroutines: an offset from the Private DICT's start.
            if (auto subrs = cff_dict_offset(*dict, kOpSubrs); subrs && *subrs <= data_.size() - offset) {
                p.subrs = cff_index(data_, offset + *subrs);
            }
        }
    }
    return p.valid ? &p : nullptr;
}

std::optional<double> CffType2Widths::width(std::uint32_t glyph) {
    if (glyph >= charstrings_.count) return std::nullopt;
    std::uint32_t fd = 0;
    if (fd_array_) {
        const FdSelectTable table{data_, fd_select_format_, fd_select_, fd_select_ranges_};
        auto selected = table.lookup(glyph, charstrings_.count);
        if (!selected) return std::nullopt;
        fd = *selected;
    }
    const Private* p = private_dict(fd);
    if (!p) return std::nullopt;
    auto charstring = charstrings_.item(glyph);
    if (!charstring) return std::nullopt;

    // Numbers carry whether they were written as integers: only those can
    // name a subroutine.
    struct Value {
        double number = 0;
        bool written_integer = false;
    };
    struct Frame {
        std::string_view code;
        std::size_t pos = 0;
    };
    std::array<Value, kStackLimit> stack{};
    std::size_t count = 0;
    std::array<double, 32> transient{};  // put / get
    std::array<Frame, kMaxCallDepth + 1> frames{};
    std::size_t depth = 0;
    frames[0] = Frame{*charstring, 0};
    const std::uint64_t budget = std::min(kGlyphWork, work_left_);
    std::uint64_t work = 0;

    auto decided = [&](bool has_width_argument) -> std::optional<double> {
        work_left_ -= work;
        const double advance = has_width_argument ? p->nominal_width + stack[0].number : p->default_width;
        if (!std::isfinite(advance) || std::fabs(advance) > 1e15) return std::nullopt;
        // Rounded half up and kept to 16 bits, as the font table reader
        // reports a glyph's advance.
        const auto rounded = static_cast<std::int64_t>(std::floor(advance + 0.5));
        return static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(rounded & 0xFFFF)));
    };
    auto failed = [&]() -> std::optional<double> {
        work_left_ -= std::min(work, budget);
        return std::nullopt;
    };
    auto push = [&](double number) {
        stack[count++] = Value{number, false};  // callers leave room
    };

    for (;;) {
        if (++work > budget) return failed();
        Frame& frame = frames[depth];
        if (frame.pos >= frame.code.size()) {
            // The end of a subroutine returns; the end of the glyph ends it.
            if (depth == 0) return decided(count == 1 || count == 5);
            --depth;
            continue;
        }
        const CffNumber number = cff_number(frame.code, frame.pos, CffNumberSyntax::Type2Charstring);
        if (number.kind == CffNumber::Kind::Truncated) return failed();
        if (number.kind == CffNumber::Kind::Number) {
            if (count == kStackLimit) return failed();
            stack[count++] = Value{number.value, byte_at(frame.code, frame.pos) != 255};
            frame.pos += number.length;
            continue;
        }
        const std::uint8_t op = byte_at(frame.code, frame.pos++);
        switch (op) {
            case 1:   // hstem
            case 3:   // vstem
            case 18:  // hstemhm
            case 23:  // vstemhm
            case 19:  // hintmask
            case 20:  // cntrmask
                return decided(count % 2 == 1);
            case 21:  // rmoveto
                return decided(count > 2);
            case 4:   // vmoveto
            case 22:  // hmoveto
                return decided(count > 1);
            case 14:  // endchar
                return decided(count == 1 || count == 5);
            case 10:    // callsubr
            case 29: {  // callgsubr
                const CffIndex* subrs = op == 29 ? &global_subrs_ : (p->subrs ? &*p->subrs : nullptr);
                if (!subrs || count == 0 || !stack[count - 1].written_integer || depth == kMaxCallDepth) {
                    return failed();
                }
                const std::int64_t index =
                    static_cast<std::int64_t>(stack[--count].number) + subroutine_bias(subrs->count);
                if (index < 0 || index >= std::int64_t{subrs->count}) return failed();
                auto body = subrs->item(static_cast<std::uint32_t>(index));
                if (!body) return failed();
                frames[++depth] = Frame{*body, 0};
                continue;
            }
            case 11:  // return
                if (depth == 0) return failed();
                --depth;
                continue;
            case 12:
                break;
            default:  // path construction and reserved operators clear the stack
                count = 0;
                continue;
        }
        // Escaped operators: the arithmetic and storage ones keep the stack.
        if (frame.pos >= frame.code.size()) return failed();
        const std::uint8_t escaped = byte_at(frame.code, frame.pos++);
        auto needs = [&](std::size_t n) { return count >= n; };
        auto top = [&](std::size_t from_top) -> double& { return stack[count - 1 - from_top].number; };
        switch (escaped) {
            case 3:    // and
            case 4:    // or
            case 10:   // add
            case 11:   // sub
            case 12:   // div
            case 15:   // eq
            case 24: {  // mul
                if (!needs(2)) return failed();
                const double b = stack[--count].number;
                const double a = stack[--count].number;
                double r = 0;
                switch (escaped) {
                    case 3: r = (a != 0 && b != 0) ? 1 : 0; break;
                    case 4: r = (a != 0 || b != 0) ? 1 : 0; break;
                    case 10: r = a + b; break;
                    case 11: r = a - b; break;
                    case 12:
                        if (b == 0) return failed();
                        r = a / b;
                        break;
                    case 15: r = a == b ? 1 : 0; break;
                    default: r = a * b; break;
                }
                push(r);
                continue;
            }
            case 5:    // not
            case 9:    // abs
            case 14:   // neg
            case 26: {  // sqrt
                if (!needs(1)) return failed();
                const double a = stack[--count].number;
                if (escaped == 26 && a < 0) return failed();
                push(escaped == 5 ? (a == 0 ? 1 : 0) : escaped == 9 ? std::fabs(a) : escaped == 14 ? -a : std::sqrt(a));
                continue;
            }
            case 18:  // drop
                if (!needs(1)) return failed();
                --count;
                continue;
            case 20: {  // put: value index
                if (!needs(2)) return failed();
                const double index = stack[--count].number;
                const double value = stack[--count].number;
                if (!(index >= 0 && index < 32)) return failed();
                transient[static_cast<std::size_t>(index)] = value;
                continue;
            }
            case 21: {  // get: index
                if (!needs(1)) return failed();
                const double index = stack[--count].number;
                if (!(index >= 0 && index < 32)) return failed();
                push(transient[static_cast<std::size_t>(index)]);
                continue;
            }
            case 22: {  // ifelse: s1 s2 v1 v2
                if (!needs(4)) return failed();
                const double v2 = stack[--count].number;
                const double v1 = stack[--count].number;
                const double s2 = stack[--count].number;
                const double s1 = stack[--count].number;
                push(v1 <= v2 ? s1 : s2);
                continue;
            }
            case 27:  // dup
                if (!needs(1) || count == kStackLimit) return failed();
                push(top(0));
                continue;
            case 28:  // exch
                if (!needs(2)) return failed();
                std::swap(top(0), top(1));
                stack[count - 1].written_integer = stack[count - 2].written_integer = false;
                continue;
            case 29: {  // index
                if (!needs(1)) return failed();
                const double i = stack[--count].number;
                const std::size_t from_top = i < 0 ? 0 : static_cast<std::size_t>(std::min<double>(i, kStackLimit));
                if (from_top >= count) return failed();
                push(top(from_top));
                continue;
            }
            case 30: {  // roll: N J
                if (!needs(2)) return failed();
                const double j = stack[--count].number;
                const double n = stack[--count].number;
                if (!(n >= 0 && n <= static_cast<double>(count)) || !std::isfinite(j)) return failed();
                const auto size = static_cast<std::size_t>(n);
                if (size > 0) {
                    const auto shift = static_cast<std::int64_t>(std::fmod(j, static_cast<double>(size)));
                    const std::size_t right = static_cast<std::size_t>((shift + static_cast<std::int64_t>(size)) %
                                                                       static_cast<std::int64_t>(size));
                    std::rotate(stack.begin() + static_cast<std::ptrdiff_t>(count - size),
                                stack.begin() + static_cast<std::ptrdiff_t>(count - right), stack.begin() +
                                static_cast<std::ptrdiff_t>(count));
                    for (std::size_t k = count - size; k < count; ++k) stack[k].written_integer = false;
                }
                continue;
            }
            case 23:  // random: the reader's sequence is its own
                return failed();
            default:  // flex and reserved operators clear the stack
                count = 0;
                continue;
        }
    }
}

std::optional<double> cff_type1_glyph_width(CffType2Widths& widths, std::uint32_t glyph) {
    auto advance = widths.width(glyph);
    if (!advance || !std::isfinite(*advance)) return std::nullopt;
    const double width = std::trunc(*advance);
    if (width < 0 || width > 65535) return std::nullopt;
    return width;
}

namespace {

std::optional<ParsedCffProgram> parse_opened_cff(FreeTypeCffFont& font, std::string_view bytes) {
    ParsedCffProgram parsed;
    parsed.cid_keyed = font.cid_keyed();
    const std::uint32_t glyphs = font.glyph_count();
    if (glyphs > 0xFFFF) return std::nullopt;
    // A CID-keyed program's glyphs come from its CharStrings INDEX.
    if (parsed.cid_keyed && !cff_charstrings_count(bytes)) return std::nullopt;
    parsed.glyph_names.resize(glyphs);
    for (std::uint32_t glyph = 0; glyph < glyphs; ++glyph) {
        const auto id = static_cast<std::uint16_t>(glyph);
        if (parsed.cid_keyed) {
            auto cid = font.glyph_cid(glyph);
            if (cid && *cid <= 0xFFFF) parsed.glyph_by_cid.emplace(static_cast<std::uint16_t>(*cid), id);
        } else if (auto name = font.glyph_name(glyph)) {
            parsed.glyph_by_name[*name] = id;
            parsed.glyph_names[glyph] = std::move(name);
        }
    }
    parsed.glyph_by_byte = font.builtin_encoding();
    return parsed;
}

}  // namespace

std::optional<ParsedCffProgram> parse_cff_program(const FontBytes& bytes) {
    if (!bytes) return std::nullopt;
    auto font = open_cff(bytes);
    if (!font) return std::nullopt;
    return parse_opened_cff(*font, *bytes);
}

CachedCffProgram::CachedCffProgram(FontBytes bytes) : bytes_(std::move(bytes)) {}
CachedCffProgram::~CachedCffProgram() = default;

FreeTypeCffFont* CachedCffProgram::font() const {
    if (!font_opened_) {
        font_opened_ = true;
        font_ = open_cff(bytes_);
    }
    return font_.get();
}

const std::optional<ParsedCffProgram>& CachedCffProgram::parsed() const {
    if (!parsed_) {
        FreeTypeCffFont* opened = font();
        parsed_ = opened ? parse_opened_cff(*opened, *bytes_) : std::nullopt;
    }
    return *parsed_;
}

std::optional<double> CachedCffProgram::type1_glyph_width(std::uint32_t glyph) const {
    FreeTypeCffFont* opened = font();
    if (!opened || glyph >= opened->glyph_count()) return std::nullopt;
    if (opened->cid_keyed()) {
        if (!glyph_for_cid_) {
            glyph_for_cid_.emplace();
            for (std::uint32_t g = 0; g < opened->glyph_count(); ++g) {
                if (auto cid = opened->glyph_cid(g)) glyph_for_cid_->emplace(*cid, g);
            }
        }
        auto cid = opened->glyph_cid(glyph);
        if (!cid) return std::nullopt;
        auto selected = glyph_for_cid_->find(*cid);
        if (selected == glyph_for_cid_->end()) return std::nullopt;
        glyph = selected->second;
    }
    if (!type2_widths_) type2_widths_ = CffType2Widths::read(*bytes_);
    if (!*type2_widths_) return std::nullopt;
    return cff_type1_glyph_width(**type2_widths_, glyph);
}

std::optional<double> CachedCffProgram::cid_glyph_width(std::uint32_t glyph) const {
    if (!cid_widths_) {
        cid_widths_ = bytes_ ? CffCidWidths::read(*bytes_) : std::nullopt;
    }
    if (!*cid_widths_) return std::nullopt;
    return (*cid_widths_)->width(glyph);
}

// ---------------------------------------------------------------------------
// Program caches

namespace {

template <class Program, class Cache>
Result<std::shared_ptr<const Program>, PdfError> cached_program(FontProgramCaches& caches, Cache& cache,
                                                                const PdfValue& referring, const PdfStreamObject& stream,
                                                                std::uint64_t max_decoded_stream_size,
                                                                std::uint64_t max_total_decoded_content_size) {
    const auto id = referring.as_reference();
    if (id) {
        if (auto it = cache.find(*id); it != cache.end()) return it->second;
    }
    auto bytes = cached_font_program_stream(caches.decoded_font_streams, caches.total_decoded_stream_bytes, referring,
                                            stream, max_decoded_stream_size, max_total_decoded_content_size);
    if (!bytes) return std::move(bytes).error();
    auto program = std::make_shared<const Program>(std::move(bytes).value());
    if (id) cache.emplace(*id, program);
    return program;
}

}  // namespace

Result<std::shared_ptr<const CachedType1Program>, PdfError> cached_type1_program(
    FontProgramCaches& caches, const PdfValue& referring, const PdfStreamObject& stream,
    std::uint64_t max_decoded_stream_size, std::uint64_t max_total_decoded_content_size) {
    return cached_program<CachedType1Program>(caches, caches.type1_programs, referring, stream,
                                              max_decoded_stream_size, max_total_decoded_content_size);
}

Result<std::shared_ptr<const CachedCffProgram>, PdfError> cached_cff_program(
    FontProgramCaches& caches, const PdfValue& referring, const PdfStreamObject& stream,
    std::uint64_t max_decoded_stream_size, std::uint64_t max_total_decoded_content_size) {
    return cached_program<CachedCffProgram>(caches, caches.cff_programs, referring, stream, max_decoded_stream_size,
                                            max_total_decoded_content_size);
}

namespace {

// The table `tag` of an sfnt program, from its table directory; nothing when
// the directory has no such record or the record points outside the data.
std::optional<std::string_view> sfnt_table(std::string_view sfnt, std::string_view tag) {
    auto count = read_u16(sfnt, 4);
    if (!count) return std::nullopt;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const std::size_t record = 12 + std::size_t{i} * 16;
        if (!fits(sfnt, record, 16)) break;
        if (sfnt.substr(record, 4) != tag) continue;
        const std::uint32_t offset = *read_u32(sfnt, record + 8);
        const std::uint32_t length = *read_u32(sfnt, record + 12);
        if (!fits(sfnt, offset, length)) return std::nullopt;
        return sfnt.substr(offset, length);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string_view> opentype_cff_table(std::string_view sfnt) {
    auto version = read_u32(sfnt, 0);
    if (!version || *version != 0x4F54544F /* OTTO */) return std::nullopt;
    return sfnt_table(sfnt, "CFF ");
}

Result<std::shared_ptr<const CachedCffProgram>, PdfError> cached_opentype_cff_program(
    FontProgramCaches& caches, const PdfValue& referring, const PdfStreamObject& stream,
    std::uint64_t max_decoded_stream_size, std::uint64_t max_total_decoded_content_size) {
    const auto id = referring.as_reference();
    if (id) {
        if (auto it = caches.opentype_cff_programs.find(*id); it != caches.opentype_cff_programs.end()) {
            return it->second;
        }
    }
    auto bytes = cached_font_program_stream(caches.decoded_font_streams, caches.total_decoded_stream_bytes, referring,
                                            stream, max_decoded_stream_size, max_total_decoded_content_size);
    if (!bytes) return std::move(bytes).error();
    std::shared_ptr<const CachedCffProgram> program;
    if (auto table = opentype_cff_table(**bytes)) {
        program = std::make_shared<const CachedCffProgram>(std::make_shared<const std::string>(*table));
    }
    if (id) caches.opentype_cff_programs.emplace(*id, program);
    return program;
}

// ---------------------------------------------------------------------------
// TrueType / OpenType

std::optional<RawTrueType> RawTrueType::parse(FontBytes bytes) {
    if (!bytes) return std::nullopt;
    const std::string_view data = *bytes;
    auto version = read_u32(data, 0);
    if (data.size() < 12 || !version ||
        (*version != 0x00010000 && *version != 0x4F54544F /* OTTO */ && *version != 0x74727565 /* true */)) {
        return std::nullopt;
    }
    if (!freetype_parses_sfnt(data)) return std::nullopt;

    auto table = [&](std::string_view tag) { return sfnt_table(data, tag); };

    RawTrueType font;
    font.truetype_outlines = *version != 0x4F54544F;
    const auto head = table("head");
    if (head && head->size() >= 20) {
        const std::uint16_t units = *read_u16(*head, 18);
        if (units != 0) font.units_per_em = units;
    }
    if (auto hhea = table("hhea"); hhea && hhea->size() >= 36) {
        const std::uint16_t metrics = *read_u16(*hhea, 34);
        if (metrics != 0) font.number_of_h_metrics = metrics;
    }
    if (auto hmtx = table("hmtx"); hmtx && hmtx->size() % 2 == 0) font.hmtx = hmtx;
    if (auto maxp = table("maxp"); maxp && maxp->size() >= 6) {
        font.glyph_count = *read_u16(*maxp, 4);
    } else if (auto loca = table("loca"); loca && head && head->size() >= 52) {
        const std::uint16_t format = *read_u16(*head, 50);
        const std::size_t entry = format == 0 ? 2 : format == 1 ? 4 : 0;
        if (entry != 0 && loca->size() >= entry) font.glyph_count = static_cast<std::uint32_t>(loca->size() / entry - 1);
    }
    if (!font.glyph_count && font.number_of_h_metrics && font.hmtx &&
        font.hmtx->size() >= std::size_t{*font.number_of_h_metrics} * 4) {
        font.glyph_count = static_cast<std::uint32_t>(*font.number_of_h_metrics +
                                                      (font.hmtx->size() - std::size_t{*font.number_of_h_metrics} * 4) / 2);
    }
    if (auto cmap = table("cmap"); cmap && cmap->size() >= 4) {
        const std::uint16_t records = *read_u16(*cmap, 2);
        if (fits(*cmap, 4, std::size_t{records} * 8)) font.cmap = cmap;
    }
    font.bytes_ = std::move(bytes);
    return font;
}

Result<SfntProgramEntry, PdfError> sfnt_program_entry(const ObjectStore& document, const PdfDict& descriptor,
                                                      std::uint64_t max_reference_depth) {
    for (std::string_view key : {"FontFile2", "FontFile3"}) {
        const PdfValue* entry = descriptor.get(key);
        if (!entry) continue;
        auto resolved = resolve_optional(document, *entry, max_reference_depth);
        if (!resolved) return std::move(resolved).error();
        if (!*resolved || !(*resolved)->as_stream()) continue;
        const bool opentype = key == "FontFile3";
        if (opentype) {
            auto subtype = resolved_name(document, (*resolved)->as_stream()->dict, "Subtype", max_reference_depth);
            if (!subtype) return std::move(subtype).error();
            if (*subtype != "OpenType") continue;
        }
        return SfntProgramEntry{entry, std::move(**resolved), opentype};
    }
    return SfntProgramEntry{};
}

std::optional<std::uint16_t> RawTrueType::glyph_index(std::uint32_t code) const {
    if (!cmap) return std::nullopt;
    const std::string_view table = *cmap;
    const std::uint16_t records = *read_u16(table, 2);
    for (std::uint32_t i = 0; i < records; ++i) {
        const std::size_t record = 4 + std::size_t{i} * 8;
        const std::uint16_t platform = *read_u16(table, record);
        const std::uint16_t encoding = *read_u16(table, record + 2);
        const std::uint32_t offset = *read_u32(table, record + 4);
        const bool considered = platform == 0 || platform == 1 || (platform == 3 && encoding != 0);
        if (!considered || offset >= table.size()) continue;
        if (auto glyph = cmap_glyph_index(table.substr(offset), code)) return glyph;
    }
    return std::nullopt;
}

std::optional<std::uint16_t> RawTrueType::glyph_hor_advance(std::uint32_t glyph) const {
    if (!glyph_count || glyph >= *glyph_count || !number_of_h_metrics || *number_of_h_metrics == 0 || !hmtx) {
        return std::nullopt;
    }
    const std::uint32_t entry = std::min(glyph, *number_of_h_metrics - 1);
    return read_u16(*hmtx, std::size_t{entry} * 4);
}

namespace {

std::optional<std::uint16_t> nonzero_glyph(std::optional<std::uint32_t> glyph) {
    if (!glyph || *glyph == 0 || *glyph > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(*glyph);
}

// Formats 2 and 4 read a glyph at an offset from the idRangeOffset field and
// add idDelta to a non-zero result.
std::optional<std::uint16_t> range_offset_glyph(std::string_view table, std::size_t at, std::uint16_t delta) {
    auto glyph = read_u16(table, at);
    if (!glyph || *glyph == 0) return std::nullopt;
    return nonzero_glyph(static_cast<std::uint16_t>(*glyph + delta));
}

std::optional<std::uint16_t> cmap_format2(std::string_view t, std::uint32_t code) {
    if (code > 0xFFFF || !fits(t, 6, 512)) return std::nullopt;
    std::uint32_t low = code;
    std::uint32_t key = 0;
    if (code > 0xFF) {
        key = *read_u16(t, 6 + (code >> 8) * 2) / 8;
        if (key == 0) return std::nullopt;  // not a lead byte
        low = code & 0xFF;
    } else if (*read_u16(t, 6 + code * 2) / 8 != 0) {
        return std::nullopt;  // a lead byte alone
    }
    const std::size_t header = 6 + 512 + std::size_t{key} * 8;
    auto first = read_u16(t, header);
    auto count = read_u16(t, header + 2);
    auto delta = read_u16(t, header + 4);
    auto range_offset = read_u16(t, header + 6);
    if (!first || !count || !delta || !range_offset) return std::nullopt;
    if (low < *first || low >= std::uint32_t{*first} + *count) return std::nullopt;
    return range_offset_glyph(t, header + 6 + *range_offset + std::size_t{low - *first} * 2, *delta);
}

std::optional<std::uint16_t> cmap_format4(std::string_view t, std::uint32_t code) {
    if (code > 0xFFFF) return std::nullopt;
    auto seg_x2 = read_u16(t, 6);
    if (!seg_x2) return std::nullopt;
    const std::size_t segments = *seg_x2 / 2;
    if (segments == 0 || !fits(t, 14, segments * 8 + 2)) return std::nullopt;
    const std::size_t ends = 14, starts = 16 + segments * 2, deltas = 16 + segments * 4, ranges = 16 + segments * 6;
    // The first segment whose end code is at least `code`.
    std::size_t lo = 0, hi = segments;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (*read_u16(t, ends + mid * 2) < code) lo = mid + 1; else hi = mid;
    }
    if (lo == segments) return std::nullopt;
    const std::uint16_t start = *read_u16(t, starts + lo * 2);
    if (code < start) return std::nullopt;
    const std::uint16_t delta = *read_u16(t, deltas + lo * 2);
    const std::uint16_t range_offset = *read_u16(t, ranges + lo * 2);
    if (range_offset == 0) return nonzero_glyph(static_cast<std::uint16_t>(code + delta));
    return range_offset_glyph(t, ranges + lo * 2 + range_offset + std::size_t{code - start} * 2, delta);
}

std::optional<std::uint16_t> cmap_format6(std::string_view t, std::uint32_t code) {
    if (code > 0xFFFF) return std::nullopt;
    auto first = read_u16(t, 6);
    auto count = read_u16(t, 8);
    if (!first || !count || code < *first || code - *first >= *count) return std::nullopt;
    return nonzero_glyph(read_u16(t, 10 + std::size_t{code - *first} * 2));
}

std::optional<std::uint16_t> cmap_format10(std::string_view t, std::uint32_t code) {
    auto first = read_u32(t, 12);
    auto count = read_u32(t, 16);
    if (!first || !count || code < *first || code - *first >= *count) return std::nullopt;
    return nonzero_glyph(read_u16(t, 20 + std::size_t{code - *first} * 2));
}

std::optional<std::uint16_t> cmap_groups(std::string_view t, std::uint32_t code, bool constant) {
    auto declared = read_u32(t, 12);
    if (!declared || t.size() < 16) return std::nullopt;
    // A count past the table's end is cut to the groups it holds.
    const std::size_t groups = std::min<std::size_t>(*declared, (t.size() - 16) / 12);
    // The last group whose start is at most `code`.
    std::size_t lo = 0, hi = groups;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (*read_u32(t, 16 + mid * 12) <= code) lo = mid + 1; else hi = mid;
    }
    if (lo == 0) return std::nullopt;
    const std::size_t group = 16 + (lo - 1) * 12;
    const std::uint32_t start = *read_u32(t, group);
    const std::uint32_t end = *read_u32(t, group + 4);
    const std::uint32_t glyph = *read_u32(t, group + 8);
    if (code < start || code > end) return std::nullopt;
    if (constant) return nonzero_glyph(glyph);
    const std::uint64_t result = std::uint64_t{glyph} + (code - start);
    if (result > 0xFFFF) return std::nullopt;
    return nonzero_glyph(static_cast<std::uint32_t>(result));
}

}  // namespace

std::optional<std::uint16_t> cmap_glyph_index(std::string_view subtable, std::uint32_t code) {
    auto format = read_u16(subtable, 0);
    if (!format) return std::nullopt;
    switch (*format) {
        case 0:
            if (code > 0xFF || !fits(subtable, 6 + code, 1)) return std::nullopt;
            return nonzero_glyph(byte_at(subtable, 6 + code));
        case 2: return cmap_format2(subtable, code);
        case 4: return cmap_format4(subtable, code);
        case 6: return cmap_format6(subtable, code);
        case 10: return cmap_format10(subtable, code);
        case 12: return cmap_groups(subtable, code, false);
        case 13: return cmap_groups(subtable, code, true);
        default: return std::nullopt;
    }
}

}  // namespace orlune
