// Small font programs written by hand for the font reader tests: Type 1
// (clear text and encrypted part), bare CFF (name-keyed and CID-keyed) and
// sfnt containers with chosen tables.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace orlune::testing {

// Keeps the low 16 bits of v, high byte first: 0x1234 gives bytes 0x12, 0x34. Any higher bits are
// dropped.
inline std::string be16(std::uint32_t v) {
    return std::string{static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}
// The high 16 bits come first, then the low 16 bits.
inline std::string be32(std::uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }

// Reads the whole file as binary. An empty optional means the file could not be opened.
inline std::optional<std::string> read_file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---------------------------------------------------------------------------
// Type 1

inline std::string type1_encrypt(const std::string& plain, std::uint16_t key, const std::string& prefix) {
    // The prefix is encrypted ahead of the plain text, so its bytes form the lead-in of the
    // cipher.
    std::string out;
    std::uint16_t r = key;
    for (char ch : prefix + plain) {
        const auto p = static_cast<std::uint8_t>(ch);
        // Each cipher byte is the plain byte XOR the high byte of the running key. The key is then
        // advanced from the cipher byte with the fixed multiplier and increment.
        const auto c = static_cast<std::uint8_t>(p ^ (r >> 8));
        r = static_cast<std::uint16_t>((c + r) * 52845u + 22719u);
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// A Type 1 charstring number.
inline std::string t1_num(std::int32_t v) {
    // Single-byte form: the value plus 139. For example, 0 becomes 139 and -107 becomes 32.
    if (v >= -107 && v <= 107) return std::string(1, static_cast<char>(v + 139));
    if (v >= 108 && v <= 1131) {
        const int w = v - 108;
        // Two-byte positive form: 108 gives bytes 247, 0, and 1131 gives w = 1023, so bytes 250,
        // 255.
        return {static_cast<char>(247 + w / 256), static_cast<char>(w % 256)};
    }
    if (v >= -1131 && v <= -108) {
        const int w = -v - 108;
        // Two-byte negative form, mirrored: -108 gives bytes 251, 0, and -1131 gives 254, 255.
        return {static_cast<char>(251 + w / 256), static_cast<char>(w % 256)};
    }
    // Any other value is byte 255 followed by its 32-bit two's complement, high byte first.
    return std::string(1, '\xFF') + be32(static_cast<std::uint32_t>(v));
}

struct Type1Glyph {
    std::string name;
    std::string charstring;    // plain charstring bytes
    // The token written between each glyph's length and its binary data.
    std::string token = "RD";  // RD or -|
};

// A Type 1 program: clear text with `encoding_text` as its /Encoding
// definition, then "eexec" and the private part holding the charstrings.
struct Type1Builder {
    std::string encoding_text = "StandardEncoding def";
    std::vector<Type1Glyph> glyphs;
    // When set, /lenIV is written to the Private dictionary, and a non-negative value is also used
    // as the charstring lead-in length.
    std::optional<int> len_iv;
    bool hex = false;

    std::string private_text() const {
        std::string text = "dup /Private 8 dict dup begin\n/RD {string currentfile exch readstring pop} executeonly def\n";
        if (len_iv) text += "/lenIV " + std::to_string(*len_iv) + " def\n";
        text += "/Subrs 0 array\n2 index /CharStrings " + std::to_string(glyphs.size()) + " dict dup begin\n";
        // The lead-in is lenIV bytes when lenIV is set and non-negative, otherwise 4 bytes.
        const std::size_t skip = len_iv && *len_iv >= 0 ? static_cast<std::size_t>(*len_iv) : 4;
        for (const auto& g : glyphs) {
            // Each charstring is encrypted with key 4330 after its 'x' lead-in. The written length
            // is the cipher size, lead-in included.
            const std::string cipher = type1_encrypt(g.charstring, 4330, std::string(skip, 'x'));
            // Exactly one space separates the token from the binary cipher, which then runs for
            // the stated length.
            text += "/" + g.name + " " + std::to_string(cipher.size()) + " " + g.token + " " + cipher + " ND\n";
        }
        text += "end\nend\nreadonly put\nput\ndup /FontName get exch definefont pop\nmark currentfile closefile\n";
        return text;
    }

    std::string clear_text() const {
        // The clear text ends with "currentfile eexec" and a newline, so the encrypted part
        // follows it directly.
        return "%!PS-AdobeFont-1.0: Test 001\n/FontName /Test def\n/Encoding " + encoding_text +
               "\ncurrentdict end\ncurrentfile eexec\n";
    }

    // The whole private text is encrypted with key 55665 behind the four lead-in bytes "abcd".
    std::string encrypted() const { return type1_encrypt(private_text(), 55665, "abcd"); }

    std::string build() const {
        std::string cipher = encrypted();
        if (!hex) return clear_text() + cipher;
        static const char* digits = "0123456789abcdef";
        std::string text;
        // Each byte becomes two lowercase hex digits. For example, 0xA7 becomes "a7". A space
        // follows each byte, and a newline follows every 32nd instead.
        for (std::size_t i = 0; i < cipher.size(); ++i) {
            const auto b = static_cast<std::uint8_t>(cipher[i]);
            text.push_back(digits[b >> 4]);
            text.push_back(digits[b & 15]);
            text.push_back(i % 32 == 31 ? '\n' : ' ');
        }
        return clear_text() + text;
    }
};

// PFB segments: (type, payload) pairs, then the end marker.
inline std::string pfb(const std::vector<std::pair<int, std::string>>& segments, bool end_marker = true) {
    std::string out;
    for (const auto& [type, payload] : segments) {
        // Each segment header is 0x80 and the type byte, then the payload length as four bytes,
        // low byte first. For example, 300 gives 2C 01 00 00.
        out.push_back('\x80');
        out.push_back(static_cast<char>(type));
        const auto n = static_cast<std::uint32_t>(payload.size());
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
        out += payload;
    }
    // The end marker can be left out to build a file whose last segment is unterminated.
    if (end_marker) out += "\x80\x03";
    return out;
}

// ---------------------------------------------------------------------------
// CFF

// A Type 2 charstring or DICT integer written in its 16-bit form (28).
inline std::string t2_int(std::int16_t v) { return std::string(1, '\x1C') + be16(static_cast<std::uint16_t>(v)); }
// A DICT integer in its 32-bit form (29), so DICT sizes do not depend on values.
inline std::string dict_int(std::int32_t v) { return std::string(1, '\x1D') + be32(static_cast<std::uint32_t>(v)); }

// A DICT real (30) written from its decimal text, e.g. "0.00048828125" or "-1.5".
inline std::string dict_real(const std::string& text) {
    // One nibble per character: digits as themselves, '.' as 0xA and '-' as 0xE. The text must
    // hold only these characters.
    std::vector<std::uint8_t> nibbles;
    for (char c : text) nibbles.push_back(c == '.' ? 0xA : c == '-' ? 0xE : static_cast<std::uint8_t>(c - '0'));
    nibbles.push_back(0xF);
    // An 0xF nibble always ends the number, and a second one pads an odd count. "-1.5" gives E 1 A
    // 5 F F, so the bytes are 1E E1 A5 FF.
    if (nibbles.size() % 2) nibbles.push_back(0xF);
    std::string out(1, '\x1E');
    for (std::size_t i = 0; i < nibbles.size(); i += 2) out.push_back(static_cast<char>(nibbles[i] << 4 | nibbles[i + 1]));
    return out;
}

inline std::string cff_index_bytes(const std::vector<std::string>& items) {
    // An empty INDEX is only its zero count, with no offset size or offsets.
    if (items.empty()) return be16(0);
    // Offsets are always four bytes and start at 1, and there is one more offset than items.
    // {"ab", "c"} gets offsets 1, 3 and 4.
    std::string out = be16(static_cast<std::uint32_t>(items.size())) + "\x04";
    std::uint32_t offset = 1;
    out += be32(offset);
    for (const auto& item : items) {
        offset += static_cast<std::uint32_t>(item.size());
        out += be32(offset);
    }
    for (const auto& item : items) out += item;
    return out;
}

struct CffFontDict {
    std::int32_t default_width = 0;
    std::int32_t nominal_width = 0;
    std::vector<std::string> subrs;
};

struct CffBuilder {
    bool cid_keyed = false;
    std::vector<std::string> strings;     // String INDEX (SIDs from 391)
    std::vector<std::uint16_t> charset;   // SID or CID of glyphs 1..n-1
    std::vector<std::string> charstrings; // glyph 0 first
    std::optional<std::vector<std::uint8_t>> custom_encoding;  // format 0: codes of glyphs 1..
    // There is one Private dictionary per entry. A name-keyed font uses only the first as its Top
    // DICT Private; a CID-keyed font lists all of them in FDArray.
    std::vector<CffFontDict> fonts{CffFontDict{}};  // the Private DICT (name-keyed) or FDArray
    std::optional<std::string> fd_select;           // raw FDSelect; default format 0 all font 0
    std::vector<std::string> global_subrs;
    std::string top_dict_extra;  // further Top DICT entries, such as a FontMatrix

    // The Subrs offset counts from the start of the Private dictionary. It is the dictionary's own
    // size, so the subrs INDEX must follow the dictionary directly.
    std::string private_dict(const CffFontDict& font, std::size_t size_without_subrs) const {
        // Each value comes first and its operator byte follows it. The two widths are always
        // written; Subrs only when there are subrs.
        std::string d = dict_int(font.default_width) + "\x14" + dict_int(font.nominal_width) + "\x15";
        if (!font.subrs.empty()) d += dict_int(static_cast<std::int32_t>(size_without_subrs)) + "\x13";
        return d;
    }

    std::string build() const {
        const std::string header = std::string("\x01\x00\x04\x04", 4);
        const std::string names = cff_index_bytes({"Test"});
        // "Adobe" and "Identity" go after the caller's strings. Their SIDs are therefore 391 +
        // strings.size() and the next one.
        std::vector<std::string> all_strings = strings;
        if (cid_keyed) {
            all_strings.push_back("Adobe");
            all_strings.push_back("Identity");
        }
        const std::string string_index = cff_index_bytes(all_strings);
        const std::string gsubrs = cff_index_bytes(global_subrs);
        // Charset format 0: a zero byte, then one two-byte SID or CID for each glyph after glyph
        // 0.
        std::string charset_bytes(1, '\0');
        for (auto id : charset) charset_bytes += be16(id);
        std::string encoding_bytes;
        if (custom_encoding) {
            // Encoding format 0 with a one-byte code count, then one code per glyph from glyph 1.
            encoding_bytes = std::string(1, '\0') + static_cast<char>(custom_encoding->size());
            for (auto c : *custom_encoding) encoding_bytes.push_back(static_cast<char>(c));
        }
        std::string fdselect_bytes;
        // The default FDSelect is a zero format byte and then one zero per charstring, which puts
        // every glyph in font 0.
        if (cid_keyed) fdselect_bytes = fd_select ? *fd_select : std::string(1, '\0') + std::string(charstrings.size(), '\0');
        const std::string charstring_index = cff_index_bytes(charstrings);

        // Private DICTs and their subrs, sized first.
        std::vector<std::string> privates;
        for (const auto& font : fonts) {
            // The probe works because dict_int always takes five bytes, so the Subrs offset does
            // not change the dictionary's size.
            std::string probe = private_dict(font, 0);
            privates.push_back(private_dict(font, probe.size()));
        }
        auto top_dict = [&](std::uint32_t charset_off, std::uint32_t encoding_off, std::uint32_t charstrings_off,
                            std::uint32_t fdarray_off, std::uint32_t fdselect_off, std::uint32_t private_off) {
            std::string d;
            if (cid_keyed) {
                // With no caller strings, base is 391 for "Adobe", base + 1 is 392 for "Identity",
                // and the supplement is 0.
                const auto base = static_cast<std::int32_t>(391 + strings.size());
                d += dict_int(base) + dict_int(base + 1) + dict_int(0) + "\x0C\x1E";
            }
            d += dict_int(static_cast<std::int32_t>(charset_off)) + "\x0F";
            if (custom_encoding) d += dict_int(static_cast<std::int32_t>(encoding_off)) + "\x10";
            d += dict_int(static_cast<std::int32_t>(charstrings_off)) + "\x11";
            if (cid_keyed) {
                d += dict_int(static_cast<std::int32_t>(fdarray_off)) + "\x0C\x24";
                d += dict_int(static_cast<std::int32_t>(fdselect_off)) + "\x0C\x25";
            } else {
                // A name-keyed font points at the first Private dictionary only, giving its size
                // and then its offset.
                d += dict_int(static_cast<std::int32_t>(privates[0].size())) +
                     dict_int(static_cast<std::int32_t>(private_off)) + "\x12";
            }
            return d + top_dict_extra;
        };
        // The Top DICT is sized with all-zero offsets. This is valid because every number in it
        // has a fixed width, so the real offsets give the same size.
        const std::size_t top_size = cff_index_bytes({top_dict(0, 0, 0, 0, 0, 0)}).size();
        // Offsets follow the output order used at the end: header, Name INDEX, Top DICT INDEX,
        // String INDEX and Global Subr INDEX come first, then charset, encoding, FDSelect,
        // CharStrings, FDArray and the Private data.
        std::size_t pos = header.size() + names.size() + top_size + string_index.size() + gsubrs.size();
        const std::size_t charset_off = pos;
        pos += charset_bytes.size();
        const std::size_t encoding_off = pos;
        pos += encoding_bytes.size();
        // When the font is not CID-keyed, FDSelect is empty and this offset is never written.
        const std::size_t fdselect_off = pos;
        pos += fdselect_bytes.size();
        const std::size_t charstrings_off = pos;
        pos += charstring_index.size();
        // FDArray: one font DICT per font, each naming its Private DICT.
        std::vector<std::size_t> private_offsets;
        auto fd_dict = [&](std::size_t i, std::size_t offset) {
            return dict_int(static_cast<std::int32_t>(privates[i].size())) + dict_int(static_cast<std::int32_t>(offset)) +
                   "\x12";
        };
        std::string fdarray_bytes;
        const std::size_t fdarray_off = pos;
        if (cid_keyed) {
            // The FDArray is sized from copies of a dictionary with zero values, which has the
            // same size as the real ones.
            std::vector<std::string> probe(fonts.size(), fd_dict(0, 0));
            pos += cff_index_bytes(probe).size();
        }
        std::string private_bytes;
        for (std::size_t i = 0; i < fonts.size(); ++i) {
            // Each Private dictionary's offset is taken before its bytes are added. Its subrs
            // INDEX follows it directly, which matches the self-size Subrs offset.
            private_offsets.push_back(pos + private_bytes.size());
            private_bytes += privates[i];
            if (!fonts[i].subrs.empty()) private_bytes += cff_index_bytes(fonts[i].subrs);
        }
        if (cid_keyed) {
            std::vector<std::string> dicts;
            for (std::size_t i = 0; i < fonts.size(); ++i) dicts.push_back(fd_dict(i, private_offsets[i]));
            fdarray_bytes = cff_index_bytes(dicts);
        }
        // The Top DICT is rebuilt with the real offsets. private_offsets[0] needs at least one
        // font, which the default fonts provide.
        const std::string top = cff_index_bytes(
            {top_dict(static_cast<std::uint32_t>(charset_off), static_cast<std::uint32_t>(encoding_off),
                      static_cast<std::uint32_t>(charstrings_off), static_cast<std::uint32_t>(fdarray_off),
                      static_cast<std::uint32_t>(fdselect_off), static_cast<std::uint32_t>(private_offsets[0]))});
        return header + names + top + string_index + gsubrs + charset_bytes + encoding_bytes + fdselect_bytes +
               charstring_index + fdarray_bytes + private_bytes;
    }
};

// ---------------------------------------------------------------------------
// sfnt

// An sfnt file holding the given tables (tags of four bytes), in tag order.
inline std::string sfnt(const std::map<std::string, std::string>& tables, std::uint32_t version = 0x00010000) {
    // The header holds the version and the table count, then three 16-bit fields left at zero.
    std::string out = be32(version) + be16(static_cast<std::uint32_t>(tables.size())) + be16(0) + be16(0) + be16(0);
    // Table data starts after the 12-byte header and 16 bytes per record. Two tables put the data
    // at offset 44.
    std::size_t offset = 12 + 16 * tables.size();
    std::string data;
    for (const auto& [tag, table] : tables) {
        // Each record is the tag, a zero checksum, the offset and the unpadded length. A tag that
        // is not four bytes would shift every later record.
        out += tag + be32(0) + be32(static_cast<std::uint32_t>(offset + data.size())) +
               be32(static_cast<std::uint32_t>(table.size()));
        // Each table is then padded with zero bytes to a four-byte boundary, so the next table's
        // offset stays aligned.
        data += table;
        while (data.size() % 4) data.push_back('\0');
    }
    return out + data;
}

// The table `tag` of an sfnt file, or nothing.
inline std::optional<std::string> sfnt_table(const std::string& font, const std::string& tag) {
    auto u16 = [&](std::size_t p) { return (static_cast<std::uint8_t>(font[p]) << 8) | static_cast<std::uint8_t>(font[p + 1]); };
    auto u32 = [&](std::size_t p) { return (static_cast<std::uint32_t>(u16(p)) << 16) | static_cast<std::uint32_t>(u16(p + 2)); };
    // A font shorter than its 12-byte header yields nothing.
    if (font.size() < 12) return std::nullopt;
    const int count = u16(4);
    for (int i = 0; i < count; ++i) {
        const std::size_t rec = 12 + 16 * static_cast<std::size_t>(i);
        // The search stops at the first record that would run past the end of the font.
        if (rec + 16 > font.size()) break;
        // The table is returned by the offset and length stored in its record.
        if (font.compare(rec, 4, tag) == 0) return font.substr(u32(rec + 8), u32(rec + 12));
    }
    return std::nullopt;
}

// A cmap table of (platform, encoding, subtable) records.
inline std::string cmap_table(const std::vector<std::tuple<int, int, std::string>>& records) {
    // The header is a zero version and the record count. Subtable offsets count from the start of
    // the cmap, so a single record's subtable starts at 12.
    std::string out = be16(0) + be16(static_cast<std::uint32_t>(records.size()));
    std::size_t offset = 4 + 8 * records.size();
    std::string data;
    for (const auto& [platform, encoding, subtable] : records) {
        out += be16(static_cast<std::uint32_t>(platform)) + be16(static_cast<std::uint32_t>(encoding)) +
               be32(static_cast<std::uint32_t>(offset + data.size()));
        data += subtable;
    }
    return out + data;
}

// A minimal TrueType font of `glyphs` empty glyphs with the given advances
// (the last repeated) and cmap; `extra` tables are added or replace these.
inline std::string truetype_font(std::uint16_t glyphs, const std::vector<std::uint16_t>& advances,
                                 const std::string& cmap, std::map<std::string, std::string> extra = {}) {
    std::string head = be32(0x00010000) + be32(0) + be32(0) + be32(0x5F0F3CF5) + be16(0) + be16(2048) +
                       std::string(16, '\0') + be16(0) + be16(0) + be16(100) + be16(100) + be16(0) + be16(8) +
                       be16(2) + be16(0) + be16(0);
    // hhea ends with advances.size(), which matches the number of full metric records written to
    // hmtx.
    std::string hhea = be32(0x00010000) + be16(800) + be16(static_cast<std::uint16_t>(-200)) + be16(0) + be16(1000) +
                       std::string(22, '\0') + be16(static_cast<std::uint32_t>(advances.size()));
    std::string hmtx;
    // Each advance is a full record with a zero side bearing. Later glyphs get only a two-byte
    // side bearing, so they reuse the last advance. With three glyphs and advances {500}, hmtx is
    // 8 bytes.
    for (auto a : advances) hmtx += be16(a) + be16(0);
    for (std::size_t i = advances.size(); i < glyphs; ++i) hmtx += be16(0);
    std::string maxp = be32(0x00005000) + be16(glyphs);
    std::string loca;
    // The loop runs to glyphs inclusive, giving glyphs + 1 zero offsets, so every glyph in the
    // four-byte glyf is empty.
    for (int i = 0; i <= glyphs; ++i) loca += be16(0);
    std::map<std::string, std::string> tables = {{"head", head}, {"hhea", hhea}, {"hmtx", hmtx}, {"maxp", maxp},
                                                 {"loca", loca}, {"glyf", std::string(4, '\0')}, {"cmap", cmap}};
    // Any table in `extra` replaces the built one with the same tag or adds a new one.
    for (auto& [tag, table] : extra) tables[tag] = table;
    return sfnt(tables);
}

}  // namespace orlune::testing
