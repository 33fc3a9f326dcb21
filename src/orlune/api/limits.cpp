/*
 * Maps each validation profile to its short code, display name, PDF/A part and conformance letter,
 * answers family questions about it, and parses typed profile names. Parsing trims Unicode
 * White_Space from both ends, drops '-', '/' and '_', lowercases ASCII letters, strips a leading
 * "pdfa" or turns a leading "pdfua" into "ua", and matches what is left against the short codes.
 */
#include "orlune/api/limits.h"

#include <array>

namespace orlune {

namespace {
// Indexed by the enum's value, so its order must follow ValidationProfile's;
// parse_validation_profile returns the index of the matching code.
constexpr std::array<std::string_view, kProfileCount> kShortCodes = {"1b", "1a", "2b", "2a", "2u",
                                                                     "3b", "3a", "3u", "ua1"};

// Unicode White_Space code points, as UTF-8 byte sequences.
std::size_t whitespace_length(std::string_view s, std::size_t i, bool backwards) {
    static constexpr std::string_view kSpaces[] = {
        "\x09", "\x0A", "\x0B", "\x0C", "\x0D", "\x20", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80",
        "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
        "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
        "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
    for (auto sp : kSpaces) {
        if (!backwards) {
            if (s.substr(i).starts_with(sp)) return sp.size();
        } else {
            // Backwards, it matches the sequence that ends just before i; 0 means no whitespace
            // sequence there.
            if (i >= sp.size() && s.substr(0, i).ends_with(sp)) return sp.size();
        }
    }
    return 0;
}
}  // namespace

std::string_view short_code(ValidationProfile profile) { return kShortCodes[static_cast<int>(profile)]; }

std::string display_name(ValidationProfile profile) {
    if (profile == ValidationProfile::PdfUa1) return "PDF/UA-1";
    return "PDF/A-" + std::string(short_code(profile));
}

std::optional<int> pdfa_part(ValidationProfile profile) {
    switch (profile) {
        case ValidationProfile::PdfA1b:
        case ValidationProfile::PdfA1a: return 1;
        case ValidationProfile::PdfA2b:
        case ValidationProfile::PdfA2a:
        case ValidationProfile::PdfA2u: return 2;
        case ValidationProfile::PdfA3b:
        case ValidationProfile::PdfA3a:
        case ValidationProfile::PdfA3u: return 3;
        case ValidationProfile::PdfUa1: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<char> pdfa_conformance(ValidationProfile profile) {
    if (profile == ValidationProfile::PdfUa1) return std::nullopt;
    // The conformance letter is the short code's second character: "2u" gives 'u'.
    return short_code(profile)[1];
}

bool is_pdfa(ValidationProfile profile) { return profile != ValidationProfile::PdfUa1; }
bool is_pdfa_1(ValidationProfile profile) {
    return profile == ValidationProfile::PdfA1b || profile == ValidationProfile::PdfA1a;
}
bool is_pdfa_2_or_3(ValidationProfile profile) {
    auto o = static_cast<int>(profile);
    // Ordinals 2 through 7 are PdfA2b through PdfA3u.
    return o >= 2 && o <= 7;
}
bool is_level_a(ValidationProfile profile) {
    return profile == ValidationProfile::PdfA1a || profile == ValidationProfile::PdfA2a ||
           profile == ValidationProfile::PdfA3a;
}

std::optional<ValidationProfile> parse_validation_profile(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end) {
        std::size_t n = whitespace_length(text, begin, false);
        if (!n) break;
        begin += n;
    }
    while (end > begin) {
        std::size_t n = whitespace_length(text, end, true);
        if (!n) break;
        end -= n;
    }
    std::string normalized;
    for (char c : text.substr(begin, end - begin)) {
        // Bytes outside ASCII stay as they are, so only ASCII case differences are ignored.
        if (c == '-' || c == '/' || c == '_') continue;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        normalized.push_back(c);
    }
    std::string_view s = normalized;
    std::string rest;
    // " PDF/UA-1 " normalizes to "pdfua1", which becomes "ua1".
    if (s.size() > 4 && s.starts_with("pdfua")) {
        rest = "ua" + std::string(s.substr(5));
    } else if (s.size() >= 4) {
        // Short codes are at most three characters, so a longer string can only match after a
        // "pdfa" prefix: "pdfa_1B" gives "1b".
        if (!s.starts_with("pdfa")) return std::nullopt;
        rest = std::string(s.substr(4));
    } else {
        // Shorter strings are compared whole, so "1B" and "ua1" match directly.
        rest = normalized;
    }
    for (int i = 0; i < kProfileCount; ++i) {
        if (rest == kShortCodes[i]) return static_cast<ValidationProfile>(i);
    }
    return std::nullopt;
}

}  // namespace orlune
