// The conformance profiles the validator knows, as one table of
// descriptors: everything that tells one profile from another (its family and
// part, its names, the prefix of its rule ids, the sequence its rules run in)
// is read from here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orlune {

enum class ValidationProfile : std::uint8_t { PdfA1b, PdfA1a, PdfA2b, PdfA2a, PdfA2u, PdfA3b, PdfA3a, PdfA3u, PdfUa1 };

inline constexpr int kProfileCount = 9;

enum class StandardFamily : std::uint8_t { PdfA, PdfUa };

// A standard: one part of a family. Profiles of the same part share their
// clause numbering (PDF/A-2b and PDF/A-2u cite the same clauses).
enum class Standard : std::uint8_t { PdfA1, PdfA2, PdfA3, PdfUa1 };
inline constexpr int kStandardCount = 4;

// The order a profile's rules run in: the PDF/A sequence or the PDF/UA-1 one.
enum class RuleSequence : std::uint8_t { PdfA, PdfUa1 };

struct ProfileDescriptor {
    ValidationProfile profile;
    StandardFamily family;
    Standard standard;
    std::uint8_t part;
    char level;                      // 'a', 'b', 'u'; 0 for a standard without levels
    std::string_view name;           // "PDF/A-1b"
    std::string_view code;           // "1b": the JSON value and the canonical spelling
    std::string_view member;         // "PDFA_1B": the name of the Python enum member
    std::string_view rule_prefix;    // "PDFA1B": the prefix of the ids reported under the profile
    std::string_view declared_levels;  // the pdfaid:conformance values that satisfy the profile
    std::string_view pdf_version;    // the PDF version the standard builds on
    std::string_view standard_name;  // "ISO 19005-1:2005": the standard whose clauses its rules cite
    RuleSequence sequence;
};

inline constexpr std::array<ProfileDescriptor, kProfileCount> kProfiles = {{
    {ValidationProfile::PdfA1b, StandardFamily::PdfA, Standard::PdfA1, 1, 'b', "PDF/A-1b", "1b", "PDFA_1B", "PDFA1B",
     "AB", "1.4", "ISO 19005-1:2005", RuleSequence::PdfA},
    {ValidationProfile::PdfA1a, StandardFamily::PdfA, Standard::PdfA1, 1, 'a', "PDF/A-1a", "1a", "PDFA_1A", "PDFA1A",
     "A", "1.4", "ISO 19005-1:2005", RuleSequence::PdfA},
    {ValidationProfile::PdfA2b, StandardFamily::PdfA, Standard::PdfA2, 2, 'b', "PDF/A-2b", "2b", "PDFA_2B", "PDFA2B",
     "B", "1.7", "ISO 19005-2:2011", RuleSequence::PdfA},
    {ValidationProfile::PdfA2a, StandardFamily::PdfA, Standard::PdfA2, 2, 'a', "PDF/A-2a", "2a", "PDFA_2A", "PDFA2A",
     "A", "1.7", "ISO 19005-2:2011", RuleSequence::PdfA},
    {ValidationProfile::PdfA2u, StandardFamily::PdfA, Standard::PdfA2, 2, 'u', "PDF/A-2u", "2u", "PDFA_2U", "PDFA2U",
     "U", "1.7", "ISO 19005-2:2011", RuleSequence::PdfA},
    {ValidationProfile::PdfA3b, StandardFamily::PdfA, Standard::PdfA3, 3, 'b', "PDF/A-3b", "3b", "PDFA_3B", "PDFA3B",
     "B", "1.7", "ISO 19005-3:2012", RuleSequence::PdfA},
    {ValidationProfile::PdfA3a, StandardFamily::PdfA, Standard::PdfA3, 3, 'a', "PDF/A-3a", "3a", "PDFA_3A", "PDFA3A",
     "A", "1.7", "ISO 19005-3:2012", RuleSequence::PdfA},
    {ValidationProfile::PdfA3u, StandardFamily::PdfA, Standard::PdfA3, 3, 'u', "PDF/A-3u", "3u", "PDFA_3U", "PDFA3U",
     "U", "1.7", "ISO 19005-3:2012", RuleSequence::PdfA},
    {ValidationProfile::PdfUa1, StandardFamily::PdfUa, Standard::PdfUa1, 1, 0, "PDF/UA-1", "ua1", "PDFUA_1", "PDFUA1",
     "", "1.7", "ISO 14289-1:2014", RuleSequence::PdfUa1},
}};

constexpr const ProfileDescriptor& descriptor(ValidationProfile profile) {
    return kProfiles[static_cast<std::size_t>(profile)];
}

// The profile of a family, part and level (0 for a standard without levels).
constexpr std::optional<ValidationProfile> profile_of(StandardFamily family, int part, char level) {
    for (const ProfileDescriptor& d : kProfiles) {
        if (d.family == family && d.part == part && d.level == level) return d.profile;
    }
    return std::nullopt;
}

std::string_view short_code(ValidationProfile profile);     // "1b" ... "ua1"
std::string display_name(ValidationProfile profile);        // "PDF/A-1b" ... "PDF/UA-1"
std::optional<int> pdfa_part(ValidationProfile profile);    // 1, 2, 3; none for PDF/UA
std::optional<char> pdfa_conformance(ValidationProfile profile);  // 'a', 'b', 'u'
bool is_pdfa(ValidationProfile profile);
bool is_pdfa_1(ValidationProfile profile);
bool is_pdfa_2_or_3(ValidationProfile profile);
bool is_level_a(ValidationProfile profile);

struct ParseValidationProfileError {
    std::string input;
    std::string message() const { return "unknown validation profile: " + input; }
};

// The id a rule declared with the PDF/A-1 prefix (PDFA1B-, PDFA1A-) is
// reported with under the profile; other ids are reported as declared.
std::string remap_local_rule_id(ValidationProfile profile, std::string_view rule_id);

// Accepts the display names, short codes and their common spellings
// ("PDF/A-1b", "pdfa_1B", " ua-1 ").
std::optional<ValidationProfile> parse_validation_profile(std::string_view text);

}  // namespace orlune
