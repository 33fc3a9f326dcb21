/*
 * Maps the one-byte character codes of simple fonts to glyph names. Four predefined encodings are
 * written as lists of octal code and name pairs, which `make_table` turns at compile time into
 * 256-slot arrays where an unlisted code is null. `table` picks one array, and
 * `predefined_glyph_name` indexes it directly. `simple_font_encoding` reads a font's /Encoding
 * entry, which is either a name or a dictionary with /BaseEncoding and /Differences, into a
 * `SimpleFontEncoding`. Its `glyph_name` then checks the differences first and falls back to the
 * base table.
 */
#include "orlune/content/font_encodings.h"

#include <utility>

#include "orlune/cos/object_resolution.h"
#include "orlune/base/text_format.h"

namespace orlune {

namespace {

// One pair of a code and its glyph name. The name points at a string literal, so the built tables
// hold pointers with static lifetime and never own or free them.
struct Code {
    std::uint8_t code;
    const char* name;
};

using Table = std::array<const char*, 256>;

// Builds a lookup array from a pair list by writing each name at the slot of its code. If two
// pairs in one list shared a code, the later pair would win. Every code absent from the list keeps
// a null pointer, which `predefined_glyph_name` reports as no glyph.
template <std::size_t N>
constexpr Table make_table(const Code (&codes)[N]) {
    // Value-initialisation sets all 256 slots to null before any pair is written. Without it the
    // unlisted slots could not be told apart from assigned ones, and the function could not be
    // used in a constant expression.
    Table t{};
    for (const Code& c : codes) t[c.code] = c.name;
    return t;
}

// Codes are written in octal, as in the tables of Annex D.

// Printable ASCII shared by all three Latin text encodings, apart from the
// two quote positions 047 and 0140 that StandardEncoding assigns differently.
#define ORLUNE_ASCII_COMMON                                                                                        \
    {040, "space"}, {041, "exclam"}, {042, "quotedbl"}, {043, "numbersign"}, {044, "dollar"}, {045, "percent"},    \
        {046, "ampersand"}, {050, "parenleft"}, {051, "parenright"}, {052, "asterisk"}, {053, "plus"},             \
        {054, "comma"}, {055, "hyphen"}, {056, "period"}, {057, "slash"}, {060, "zero"}, {061, "one"},             \
        {062, "two"}, {063, "three"}, {064, "four"}, {065, "five"}, {066, "six"}, {067, "seven"}, {070, "eight"},   \
        {071, "nine"}, {072, "colon"}, {073, "semicolon"}, {074, "less"}, {075, "equal"}, {076, "greater"},        \
        {077, "question"}, {0100, "at"}, {0101, "A"}, {0102, "B"}, {0103, "C"}, {0104, "D"}, {0105, "E"},          \
        {0106, "F"}, {0107, "G"}, {0110, "H"}, {0111, "I"}, {0112, "J"}, {0113, "K"}, {0114, "L"}, {0115, "M"},    \
        {0116, "N"}, {0117, "O"}, {0120, "P"}, {0121, "Q"}, {0122, "R"}, {0123, "S"}, {0124, "T"}, {0125, "U"},    \
        {0126, "V"}, {0127, "W"}, {0130, "X"}, {0131, "Y"}, {0132, "Z"}, {0133, "bracketleft"},                    \
        {0134, "backslash"}, {0135, "bracketright"}, {0136, "asciicircum"}, {0137, "underscore"}, {0141, "a"},     \
        {0142, "b"}, {0143, "c"}, {0144, "d"}, {0145, "e"}, {0146, "f"}, {0147, "g"}, {0150, "h"}, {0151, "i"},    \
        {0152, "j"}, {0153, "k"}, {0154, "l"}, {0155, "m"}, {0156, "n"}, {0157, "o"}, {0160, "p"}, {0161, "q"},    \
        {0162, "r"}, {0163, "s"}, {0164, "t"}, {0165, "u"}, {0166, "v"}, {0167, "w"}, {0170, "x"}, {0171, "y"},    \
        {0172, "z"}, {0173, "braceleft"}, {0174, "bar"}, {0175, "braceright"}, {0176, "asciitilde"}

// StandardEncoding puts quoteright at 047 and quoteleft at 0140, unlike the other two Latin lists.
// It leaves 0177 through 0240 and many upper codes unassigned, so those codes yield no glyph name.
// `predefined_encoding_from_pdf_name` never returns Standard, so in this file this table is
// reached through an enum value set elsewhere or through the fallback in `table`.
constexpr Code kStandard[] = {
    ORLUNE_ASCII_COMMON,
    {047, "quoteright"},
    {0140, "quoteleft"},
    {0241, "exclamdown"},
    {0242, "cent"},
    {0243, "sterling"},
    {0244, "fraction"},
    {0245, "yen"},
    {0246, "florin"},
    {0247, "section"},
    {0250, "currency"},
    {0251, "quotesingle"},
    {0252, "quotedblleft"},
    {0253, "guillemotleft"},
    {0254, "guilsinglleft"},
    {0255, "guilsinglright"},
    {0256, "fi"},
    {0257, "fl"},
    {0261, "endash"},
    {0262, "dagger"},
    {0263, "daggerdbl"},
    {0264, "periodcentered"},
    {0266, "paragraph"},
    {0267, "bullet"},
    {0270, "quotesinglbase"},
    {0271, "quotedblbase"},
    {0272, "quotedblright"},
    {0273, "guillemotright"},
    {0274, "ellipsis"},
    {0275, "perthousand"},
    {0277, "questiondown"},
    {0301, "grave"},
    {0302, "acute"},
    {0303, "circumflex"},
    {0304, "tilde"},
    {0305, "macron"},
    {0306, "breve"},
    {0307, "dotaccent"},
    {0310, "dieresis"},
    {0312, "ring"},
    {0313, "cedilla"},
    {0315, "hungarumlaut"},
    {0316, "ogonek"},
    {0317, "caron"},
    {0320, "emdash"},
    {0341, "AE"},
    {0343, "ordfeminine"},
    {0350, "Lslash"},
    {0351, "Oslash"},
    {0352, "OE"},
    {0353, "ordmasculine"},
    {0361, "ae"},
    {0365, "dotlessi"},
    {0370, "lslash"},
    {0371, "oslash"},
    {0372, "oe"},
    {0373, "germandbls"},
};

// WinAnsiEncoding assigns nearly every code from 040 to 0377. Several otherwise unused positions
// map to bullet: 0177, 0201, 0215, 0217, 0220, 0225 and 0235. A name can therefore appear at more
// than one code, for example space at 040 and 0240, and hyphen at 055 and 0255.
constexpr Code kWinAnsi[] = {
    ORLUNE_ASCII_COMMON,
    {047, "quotesingle"},
    {0140, "grave"},
    {0177, "bullet"},
    {0200, "Euro"},
    {0201, "bullet"},
    {0202, "quotesinglbase"},
    {0203, "florin"},
    {0204, "quotedblbase"},
    {0205, "ellipsis"},
    {0206, "dagger"},
    {0207, "daggerdbl"},
    {0210, "circumflex"},
    {0211, "perthousand"},
    {0212, "Scaron"},
    {0213, "guilsinglleft"},
    {0214, "OE"},
    {0215, "bullet"},
    {0216, "Zcaron"},
    {0217, "bullet"},
    {0220, "bullet"},
    {0221, "quoteleft"},
    {0222, "quoteright"},
    {0223, "quotedblleft"},
    {0224, "quotedblright"},
    {0225, "bullet"},
    {0226, "endash"},
    {0227, "emdash"},
    {0230, "tilde"},
    {0231, "trademark"},
    {0232, "scaron"},
    {0233, "guilsinglright"},
    {0234, "oe"},
    {0235, "bullet"},
    {0236, "zcaron"},
    {0237, "Ydieresis"},
    {0240, "space"},
    {0241, "exclamdown"},
    {0242, "cent"},
    {0243, "sterling"},
    {0244, "currency"},
    {0245, "yen"},
    {0246, "brokenbar"},
    {0247, "section"},
    {0250, "dieresis"},
    {0251, "copyright"},
    {0252, "ordfeminine"},
    {0253, "guillemotleft"},
    {0254, "logicalnot"},
    {0255, "hyphen"},
    {0256, "registered"},
    {0257, "macron"},
    {0260, "degree"},
    {0261, "plusminus"},
    {0262, "twosuperior"},
    {0263, "threesuperior"},
    {0264, "acute"},
    {0265, "mu"},
    {0266, "paragraph"},
    {0267, "periodcentered"},
    {0270, "cedilla"},
    {0271, "onesuperior"},
    {0272, "ordmasculine"},
    {0273, "guillemotright"},
    {0274, "onequarter"},
    {0275, "onehalf"},
    {0276, "threequarters"},
    {0277, "questiondown"},
    {0300, "Agrave"},
    {0301, "Aacute"},
    {0302, "Acircumflex"},
    {0303, "Atilde"},
    {0304, "Adieresis"},
    {0305, "Aring"},
    {0306, "AE"},
    {0307, "Ccedilla"},
    {0310, "Egrave"},
    {0311, "Eacute"},
    {0312, "Ecircumflex"},
    {0313, "Edieresis"},
    {0314, "Igrave"},
    {0315, "Iacute"},
    {0316, "Icircumflex"},
    {0317, "Idieresis"},
    {0320, "Eth"},
    {0321, "Ntilde"},
    {0322, "Ograve"},
    {0323, "Oacute"},
    {0324, "Ocircumflex"},
    {0325, "Otilde"},
    {0326, "Odieresis"},
    {0327, "multiply"},
    {0330, "Oslash"},
    {0331, "Ugrave"},
    {0332, "Uacute"},
    {0333, "Ucircumflex"},
    {0334, "Udieresis"},
    {0335, "Yacute"},
    {0336, "Thorn"},
    {0337, "germandbls"},
    {0340, "agrave"},
    {0341, "aacute"},
    {0342, "acircumflex"},
    {0343, "atilde"},
    {0344, "adieresis"},
    {0345, "aring"},
    {0346, "ae"},
    {0347, "ccedilla"},
    {0350, "egrave"},
    {0351, "eacute"},
    {0352, "ecircumflex"},
    {0353, "edieresis"},
    {0354, "igrave"},
    {0355, "iacute"},
    {0356, "icircumflex"},
    {0357, "idieresis"},
    {0360, "eth"},
    {0361, "ntilde"},
    {0362, "ograve"},
    {0363, "oacute"},
    {0364, "ocircumflex"},
    {0365, "otilde"},
    {0366, "odieresis"},
    {0367, "divide"},
    {0370, "oslash"},
    {0371, "ugrave"},
    {0372, "uacute"},
    {0373, "ucircumflex"},
    {0374, "udieresis"},
    {0375, "yacute"},
    {0376, "thorn"},
    {0377, "ydieresis"},
};

// MacRomanEncoding reorders the accented letters into 0200–0237 and puts a second space at 0312.
// Its list leaves gaps such as 0255, 0260, 0266 and 0360, and those codes stay null in the built
// table.
constexpr Code kMacRoman[] = {
    ORLUNE_ASCII_COMMON,
    {047, "quotesingle"},
    {0140, "grave"},
    {0200, "Adieresis"},
    {0201, "Aring"},
    {0202, "Ccedilla"},
    {0203, "Eacute"},
    {0204, "Ntilde"},
    {0205, "Odieresis"},
    {0206, "Udieresis"},
    {0207, "aacute"},
    {0210, "agrave"},
    {0211, "acircumflex"},
    {0212, "adieresis"},
    {0213, "atilde"},
    {0214, "aring"},
    {0215, "ccedilla"},
    {0216, "eacute"},
    {0217, "egrave"},
    {0220, "ecircumflex"},
    {0221, "edieresis"},
    {0222, "iacute"},
    {0223, "igrave"},
    {0224, "icircumflex"},
    {0225, "idieresis"},
    {0226, "ntilde"},
    {0227, "oacute"},
    {0230, "ograve"},
    {0231, "ocircumflex"},
    {0232, "odieresis"},
    {0233, "otilde"},
    {0234, "uacute"},
    {0235, "ugrave"},
    {0236, "ucircumflex"},
    {0237, "udieresis"},
    {0240, "dagger"},
    {0241, "degree"},
    {0242, "cent"},
    {0243, "sterling"},
    {0244, "section"},
    {0245, "bullet"},
    {0246, "paragraph"},
    {0247, "germandbls"},
    {0250, "registered"},
    {0251, "copyright"},
    {0252, "trademark"},
    {0253, "acute"},
    {0254, "dieresis"},
    {0256, "AE"},
    {0257, "Oslash"},
    {0261, "plusminus"},
    {0264, "yen"},
    {0265, "mu"},
    {0273, "ordfeminine"},
    {0274, "ordmasculine"},
    {0276, "ae"},
    {0277, "oslash"},
    {0300, "questiondown"},
    {0301, "exclamdown"},
    {0302, "logicalnot"},
    {0304, "florin"},
    {0307, "guillemotleft"},
    {0310, "guillemotright"},
    {0311, "ellipsis"},
    {0312, "space"},
    {0313, "Agrave"},
    {0314, "Atilde"},
    {0315, "Otilde"},
    {0316, "OE"},
    {0317, "oe"},
    {0320, "endash"},
    {0321, "emdash"},
    {0322, "quotedblleft"},
    {0323, "quotedblright"},
    {0324, "quoteleft"},
    {0325, "quoteright"},
    {0326, "divide"},
    {0330, "ydieresis"},
    {0331, "Ydieresis"},
    {0332, "fraction"},
    {0333, "currency"},
    {0334, "guilsinglleft"},
    {0335, "guilsinglright"},
    {0336, "fi"},
    {0337, "fl"},
    {0340, "daggerdbl"},
    {0341, "periodcentered"},
    {0342, "quotesinglbase"},
    {0343, "quotedblbase"},
    {0344, "perthousand"},
    {0345, "Acircumflex"},
    {0346, "Ecircumflex"},
    {0347, "Aacute"},
    {0350, "Edieresis"},
    {0351, "Egrave"},
    {0352, "Iacute"},
    {0353, "Icircumflex"},
    {0354, "Idieresis"},
    {0355, "Igrave"},
    {0356, "Oacute"},
    {0357, "Ocircumflex"},
    {0361, "Ograve"},
    {0362, "Uacute"},
    {0363, "Ucircumflex"},
    {0364, "Ugrave"},
    {0365, "dotlessi"},
    {0366, "circumflex"},
    {0367, "tilde"},
    {0370, "macron"},
    {0371, "breve"},
    {0372, "dotaccent"},
    {0373, "ring"},
    {0374, "cedilla"},
    {0375, "hungarumlaut"},
    {0376, "ogonek"},
    {0377, "caron"},
};

#undef ORLUNE_ASCII_COMMON

// MacExpertEncoding does not share the printable ASCII block. Letters map to small capitals at
// 0141–0172 and digits to old-style figures at 060–071. Only a few ordinary names such as comma,
// hyphen, period and colon keep their ASCII positions. Codes like 074, 076 and 0100–0103 are
// unassigned.
constexpr Code kMacExpert[] = {
    {040, "space"},
    {041, "exclamsmall"},
    {042, "Hungarumlautsmall"},
    {043, "centoldstyle"},
    {044, "dollaroldstyle"},
    {045, "dollarsuperior"},
    {046, "ampersandsmall"},
    {047, "Acutesmall"},
    {050, "parenleftsuperior"},
    {051, "parenrightsuperior"},
    {052, "twodotenleader"},
    {053, "onedotenleader"},
    {054, "comma"},
    {055, "hyphen"},
    {056, "period"},
    {057, "fraction"},
    {060, "zerooldstyle"},
    {061, "oneoldstyle"},
    {062, "twooldstyle"},
    {063, "threeoldstyle"},
    {064, "fouroldstyle"},
    {065, "fiveoldstyle"},
    {066, "sixoldstyle"},
    {067, "sevenoldstyle"},
    {070, "eightoldstyle"},
    {071, "nineoldstyle"},
    {072, "colon"},
    {073, "semicolon"},
    {075, "threequartersemdash"},
    {077, "questionsmall"},
    {0104, "Ethsmall"},
    {0107, "onequarter"},
    {0110, "onehalf"},
    {0111, "threequarters"},
    {0112, "oneeighth"},
    {0113, "threeeighths"},
    {0114, "fiveeighths"},
    {0115, "seveneighths"},
    {0116, "onethird"},
    {0117, "twothirds"},
    {0126, "ff"},
    {0127, "fi"},
    {0130, "fl"},
    {0131, "ffi"},
    {0132, "ffl"},
    {0133, "parenleftinferior"},
    {0135, "parenrightinferior"},
    {0136, "Circumflexsmall"},
    {0137, "hypheninferior"},
    {0140, "Gravesmall"},
    {0141, "Asmall"},
    {0142, "Bsmall"},
    {0143, "Csmall"},
    {0144, "Dsmall"},
    {0145, "Esmall"},
    {0146, "Fsmall"},
    {0147, "Gsmall"},
    {0150, "Hsmall"},
    {0151, "Ismall"},
    {0152, "Jsmall"},
    {0153, "Ksmall"},
    {0154, "Lsmall"},
    {0155, "Msmall"},
    {0156, "Nsmall"},
    {0157, "Osmall"},
    {0160, "Psmall"},
    {0161, "Qsmall"},
    {0162, "Rsmall"},
    {0163, "Ssmall"},
    {0164, "Tsmall"},
    {0165, "Usmall"},
    {0166, "Vsmall"},
    {0167, "Wsmall"},
    {0170, "Xsmall"},
    {0171, "Ysmall"},
    {0172, "Zsmall"},
    {0173, "colonmonetary"},
    {0174, "onefitted"},
    {0175, "rupiah"},
    {0176, "Tildesmall"},
    {0201, "asuperior"},
    {0202, "centsuperior"},
    {0207, "Aacutesmall"},
    {0210, "Agravesmall"},
    {0211, "Acircumflexsmall"},
    {0212, "Adieresissmall"},
    {0213, "Atildesmall"},
    {0214, "Aringsmall"},
    {0215, "Ccedillasmall"},
    {0216, "Eacutesmall"},
    {0217, "Egravesmall"},
    {0220, "Ecircumflexsmall"},
    {0221, "Edieresissmall"},
    {0222, "Iacutesmall"},
    {0223, "Igravesmall"},
    {0224, "Icircumflexsmall"},
    {0225, "Idieresissmall"},
    {0226, "Ntildesmall"},
    {0227, "Oacutesmall"},
    {0230, "Ogravesmall"},
    {0231, "Ocircumflexsmall"},
    {0232, "Odieresissmall"},
    {0233, "Otildesmall"},
    {0234, "Uacutesmall"},
    {0235, "Ugravesmall"},
    {0236, "Ucircumflexsmall"},
    {0237, "Udieresissmall"},
    {0241, "eightsuperior"},
    {0242, "fourinferior"},
    {0243, "threeinferior"},
    {0244, "sixinferior"},
    {0245, "eightinferior"},
    {0246, "seveninferior"},
    {0247, "Scaronsmall"},
    {0251, "centinferior"},
    {0252, "twoinferior"},
    {0254, "Dieresissmall"},
    {0256, "Caronsmall"},
    {0257, "osuperior"},
    {0260, "fiveinferior"},
    {0262, "commainferior"},
    {0263, "periodinferior"},
    {0264, "Yacutesmall"},
    {0266, "dollarinferior"},
    {0271, "Thornsmall"},
    {0273, "nineinferior"},
    {0274, "zeroinferior"},
    {0275, "Zcaronsmall"},
    {0276, "AEsmall"},
    {0277, "Oslashsmall"},
    {0300, "questiondownsmall"},
    {0301, "oneinferior"},
    {0302, "Lslashsmall"},
    {0311, "Cedillasmall"},
    {0317, "OEsmall"},
    {0320, "figuredash"},
    {0321, "hyphensuperior"},
    {0326, "exclamdownsmall"},
    {0330, "Ydieresissmall"},
    {0332, "onesuperior"},
    {0333, "twosuperior"},
    {0334, "threesuperior"},
    {0335, "foursuperior"},
    {0336, "fivesuperior"},
    {0337, "sixsuperior"},
    {0340, "sevensuperior"},
    {0341, "ninesuperior"},
    {0342, "zerosuperior"},
    {0344, "esuperior"},
    {0345, "rsuperior"},
    {0346, "tsuperior"},
    {0351, "isuperior"},
    {0352, "ssuperior"},
    {0353, "dsuperior"},
    {0361, "lsuperior"},
    {0362, "Ogoneksmall"},
    {0363, "Brevesmall"},
    {0364, "Macronsmall"},
    {0365, "bsuperior"},
    {0366, "nsuperior"},
    {0367, "msuperior"},
    {0370, "commasuperior"},
    {0371, "periodsuperior"},
    {0372, "Dotaccentsmall"},
    {0373, "Ringsmall"},
};

// Each table is a constexpr array, so each lookup is an index into read-only data with no building
// at run time.
constexpr Table kStandardTable = make_table(kStandard);
constexpr Table kMacRomanTable = make_table(kMacRoman);
constexpr Table kMacExpertTable = make_table(kMacExpert);
constexpr Table kWinAnsiTable = make_table(kWinAnsi);

// Returns the array for an encoding by reference, because the tables are static. The switch names
// all four enumerators. The final return only runs for a value outside them, such as one produced
// by a cast, and then it falls back to StandardEncoding.
const Table& table(PredefinedEncoding encoding) {
    switch (encoding) {
        case PredefinedEncoding::Standard: return kStandardTable;
        case PredefinedEncoding::MacRoman: return kMacRomanTable;
        case PredefinedEncoding::MacExpert: return kMacExpertTable;
        case PredefinedEncoding::WinAnsi: return kWinAnsiTable;
    }
    return kStandardTable;
}

}  // namespace

// Recognises exactly three PDF names. Any other name, including StandardEncoding, yields nothing,
// and a caller such as `simple_font_encoding` then leaves the base encoding unset.
std::optional<PredefinedEncoding> predefined_encoding_from_pdf_name(std::string_view name) {
    if (name == "WinAnsiEncoding") return PredefinedEncoding::WinAnsi;
    if (name == "MacRomanEncoding") return PredefinedEncoding::MacRoman;
    if (name == "MacExpertEncoding") return PredefinedEncoding::MacExpert;
    return std::nullopt;
}

// A `uint8_t` code is always between 0 and 255, so indexing the 256-slot array needs no bounds
// check. A null slot becomes `nullopt` rather than an empty name.
std::optional<std::string_view> predefined_glyph_name(PredefinedEncoding encoding, std::uint8_t code) {
    const char* name = table(encoding)[code];
    if (!name) return std::nullopt;
    return std::string_view(name);
}

// An entry from /Differences overrides the base encoding for its code, even where the base assigns
// another name. For example, with base WinAnsi and a difference of 0200 → `/uni20AC`, code 0200
// gives uni20AC instead of Euro. Without a difference and without a base, or when the base leaves
// the code unassigned, the result is `nullopt`.
std::optional<std::string> SimpleFontEncoding::glyph_name(std::uint8_t code) const {
    if (auto it = differences.find(code); it != differences.end()) return it->second;
    if (base) {
        if (auto name = predefined_glyph_name(*base, code)) return std::string(*name);
    }
    return std::nullopt;
}

// Resolution errors from the store are returned as errors. Every other kind of unexpected shape is
// not an error: it returns whatever encoding has been collected so far, which can be empty or have
// only a base. Each reference is followed with the same `max_reference_depth` limit.
Result<SimpleFontEncoding, PdfError> simple_font_encoding(const ObjectStore& store, const PdfDict& font,
                                                          const SafetyLimits& limits) {
    const std::uint64_t depth = limits.max_reference_depth;
    SimpleFontEncoding encoding;
    const PdfValue* entry = font.get("Encoding");
    // A font without /Encoding gets an encoding with no base and no differences, so each code
    // looks up to `nullopt`.
    if (!entry) return encoding;
    auto resolved = resolve_optional(store, *entry, depth);
    if (!resolved) return std::move(resolved).error();
    // An entry that resolves to nothing is treated like an absent one.
    if (!*resolved) return encoding;
    const PdfValue& value = **resolved;
    // A direct name sets only the base. An unrecognised name leaves the base unset rather than
    // failing.
    if (const std::string* name = value.as_name()) {
        encoding.base = predefined_encoding_from_pdf_name(*name);
        return encoding;
    }
    const PdfDict* dict = value.as_dict();
    // A value that is neither a name nor a dictionary, such as an integer or an array, is ignored.
    if (!dict) return encoding;
    auto base = resolved_name(store, *dict, "BaseEncoding", depth);
    if (!base) return std::move(base).error();
    // /BaseEncoding goes through the same three-name mapping, so an unknown or missing base name
    // leaves the base unset while /Differences is still read.
    if (*base) encoding.base = predefined_encoding_from_pdf_name(**base);
    const PdfValue* differences = dict->get("Differences");
    // A missing /Differences, or one that does not resolve to an array, leaves an encoding that
    // has only its base.
    if (!differences) return encoding;
    auto array_value = resolve_optional(store, *differences, depth);
    if (!array_value) return std::move(array_value).error();
    if (!*array_value) return encoding;
    const PdfArray* items = (*array_value)->as_array();
    if (!items) return encoding;
    // The running code starts at 0, so names that come before the first integer in the array are
    // assigned to codes 0, 1, 2 and so on.
    std::int64_t code = 0;
    for (const PdfValue& item : *items) {
        // Each element is resolved on its own, so an indirect integer or name inside the array
        // counts like a direct one.
        auto element = resolve_optional(store, item, depth);
        if (!element) return std::move(element).error();
        // An element that resolves to nothing is skipped without moving the running code. Elements
        // that are neither integers nor names, such as reals or strings, are also skipped without
        // moving it.
        if (!*element) continue;
        // An integer restarts the count, and it may be negative or above 255. For [32 /space /a
        // 128 /Euro], the result is 32 → space, 33 → a and 128 → Euro.
        if (const std::int64_t* n = (*element)->as_integer()) {
            code = *n;
        } else if (const std::string* glyph = (*element)->as_name()) {
            // Only a code between 0 and 255 stores a name, after passing it through `utf8_lossy`.
            // A later name for the same code replaces the earlier one. With a negative start the
            // names are dropped while the code still climbs: for [-1 /x /y], x is lost, the code
            // reaches 0, and y is stored at 0.
            if (code >= 0 && code <= 255) encoding.differences[static_cast<std::uint8_t>(code)] = utf8_lossy(*glyph);
            // The increment stops at 256. A long run of names after 255, or a start near the int64
            // maximum, can therefore never make the signed counter overflow. For [255 /a /b], a is
            // stored at 255 and b is dropped.
            if (code < 256) ++code;  // past 255 nothing more is assigned
        }
    }
    return encoding;
}

}  // namespace orlune
