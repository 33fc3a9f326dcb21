/*
 * Answers per-profile questions by looking the profile up in the kProfiles descriptor table, turns
 * user-typed profile names into profiles, and rewrites rule ids declared with a PDF/A-1 prefix for
 * the later PDF/A parts. The parser and the remapper read the same table, so a profile added there
 * is parsed and reported without changes here.
 */
#include "orlune/vocabulary/profiles.h"

#include <array>

namespace orlune {

namespace {
// Unicode White_Space code points, as UTF-8 byte sequences.
std::size_t whitespace_length(std::string_view s, std::size_t i, bool backwards) {
    // Multi-byte entries are matched whole, so trimming never splits a UTF-8 sequence; the first
    // entry that matches gives the length returned.
    static constexpr std::string_view kSpaces[] = {
        "\x09", "\x0A", "\x0B", "\x0C", "\x0D", "\x20", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80",
        "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
        "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
        "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
    for (auto sp : kSpaces) {
        if (!backwards) {
            // Forward: the length of the whitespace sequence that starts at byte i, or 0 when none
            // does.
            if (s.substr(i).starts_with(sp)) return sp.size();
        } else {
            // Backwards: the length of a sequence that ends just before byte i; the size guard
            // keeps the match inside the text.
            if (i >= sp.size() && s.substr(0, i).ends_with(sp)) return sp.size();
        }
    }
    return 0;
}
}  // namespace

std::string_view short_code(ValidationProfile profile) { return descriptor(profile).code; }

std::string display_name(ValidationProfile profile) { return std::string(descriptor(profile).name); }

std::optional<int> pdfa_part(ValidationProfile profile) {
    const ProfileDescriptor& d = descriptor(profile);
    if (d.family != StandardFamily::PdfA) return std::nullopt;
    return d.part;
}

std::optional<char> pdfa_conformance(ValidationProfile profile) {
    const ProfileDescriptor& d = descriptor(profile);
    if (d.family != StandardFamily::PdfA || d.level == 0) return std::nullopt;
    return d.level;
}

bool is_pdfa(ValidationProfile profile) { return descriptor(profile).family == StandardFamily::PdfA; }
bool is_pdfa_1(ValidationProfile profile) { return descriptor(profile).standard == Standard::PdfA1; }
bool is_pdfa_2_or_3(ValidationProfile profile) {
    const Standard s = descriptor(profile).standard;
    return s == Standard::PdfA2 || s == Standard::PdfA3;
}
bool is_level_a(ValidationProfile profile) {
    const ProfileDescriptor& d = descriptor(profile);
    return d.family == StandardFamily::PdfA && d.level == 'a';
}

std::optional<ValidationProfile> parse_validation_profile(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    // Leading and trailing whitespace is trimmed one whole sequence at a time, and the two loops
    // stop when they meet, so all-whitespace input becomes empty.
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
    // Hyphens, slashes and underscores are dropped and only ASCII capitals are lowered: " PDF/A-1b
    // " becomes "pdfa1b" and "ua-1" becomes "ua1".
    for (char c : text.substr(begin, end - begin)) {
        if (c == '-' || c == '/' || c == '_') continue;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        normalized.push_back(c);
    }
    std::string_view s = normalized;
    std::string rest;
    // "pdfua1" keeps "ua" before the part and matches "ua1"; any other text of four or more bytes
    // must start with "pdfa", whose removal leaves "1b"; shorter text such as "1b" or "ua1" is
    // compared as it stands, and empty input matches no code.
    if (s.size() > 4 && s.starts_with("pdfua")) {
        rest = "ua" + std::string(s.substr(5));
    } else if (s.size() >= 4) {
        if (!s.starts_with("pdfa")) return std::nullopt;
        rest = std::string(s.substr(4));
    } else {
        rest = normalized;
    }
    for (const ProfileDescriptor& d : kProfiles) {
        if (rest == d.code) return d.profile;
    }
    return std::nullopt;
}

// Rule ids are declared once for a family, with the prefix of its first
// profiles (PDFA1B-, PDFA1A-); each PDF/A profile reports them with its own.
std::string remap_local_rule_id(ValidationProfile profile, std::string_view rule_id) {
    const ProfileDescriptor& d = descriptor(profile);
    // PDF/UA ids and all PDF/A-1 ids are returned unchanged, so under PdfA1b an id starting
    // "PDFA1A-" keeps its prefix.
    if (d.family != StandardFamily::PdfA || d.standard == Standard::PdfA1) return std::string(rule_id);
    // Only the seven-byte prefix is replaced: under PdfA2u, "PDFA1B-6.1.2" becomes "PDFA2U-6.1.2".
    if (rule_id.size() >= 7 && (rule_id.starts_with("PDFA1A-") || rule_id.starts_with("PDFA1B-"))) {
        std::string out(d.rule_prefix);
        out.push_back('-');
        out.append(rule_id.substr(7));
        return out;
    }
    return std::string(rule_id);
}

}  // namespace orlune
