// The Type 1 program reader: PFB unwrapping, eexec decryption, and the
// glyph names, advance widths and built-in encoding of an embedded program.
// Malformed programs give empty results, never errors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "orlune/fonts/font_streams.h"

namespace orlune {

// The payloads of the segments of a PFB-wrapped program, concatenated; any
// other data as it is.
std::string type1_pfb_payload(std::string_view data);

// The encrypted part from the bytes that follow "eexec": hexadecimal text
// converted to bytes, or binary data as it is.
std::string type1_eexec_ciphertext(std::string_view after_eexec);

inline constexpr std::uint16_t kType1EexecKey = 55665;
inline constexpr std::uint16_t kType1CharstringKey = 4330;

// Type 1 decryption with initial key `key`, dropping the first `skip`
// plaintext bytes.
std::string type1_decrypt(std::string_view cipher, std::uint16_t key, std::size_t skip);

// The decrypted private part of a (PFB-unwrapped) program: nothing when it
// has no "eexec".
std::optional<std::string> type1_private_part(std::string_view program);

// The advance width a decrypted Type 1 charstring sets with its leading
// hsbw or sbw; nothing when it starts otherwise.
std::optional<double> type1_charstring_width(std::string_view charstring);

struct Type1ProgramEncoding {
    std::map<std::uint8_t, std::string> names;  // byte code -> glyph name
    bool standard_base = false;                 // /Encoding StandardEncoding
};

class CachedType1Program {
public:
    explicit CachedType1Program(FontBytes bytes);

    const FontBytes& bytes() const { return bytes_; }
    // The glyph names the CharStrings dictionary defines.
    const std::set<std::string>& char_names() const;
    // Glyph name -> advance width, for the charstrings that carry one.
    const std::map<std::string, double>& charstring_widths() const;
    // The program's built-in encoding.
    const Type1ProgramEncoding& encoding() const;

private:
    FontBytes bytes_;
    mutable std::optional<std::set<std::string>> char_names_;
    mutable std::optional<std::map<std::string, double>> charstring_widths_;
    mutable std::optional<Type1ProgramEncoding> encoding_;
};

// The lazy computations, for a program's bytes as embedded (PFB or not).
std::set<std::string> type1_char_names(std::string_view program);
std::map<std::string, double> type1_charstring_widths(std::string_view program);
Type1ProgramEncoding type1_builtin_encoding(std::string_view program);

}  // namespace orlune
