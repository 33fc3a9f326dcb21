// The font rules: each id over facts on which it alone fails, and the
// findings that each profile judges differently.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include "orlune/api/validation.h"
#include "orlune/document/document.h"
#include "orlune/rules/rule_table.h"

namespace orlune {
namespace {

using P = ValidationProfile;
using S = FontEmbeddingSummary;

// Runs the three font rule entries of the rule table over hand-built FontEmbeddingSummary facts
// and compares their reports with expected ids, messages and object ids. The reported helper puts
// the facts into an InspectionSummary and runs, in a fixed order, each of the three entries whose
// profile set holds the profile. It then flattens the failures into Reported values plus the
// failed-check count. The first test fills one list per ListCase, and the coverage test checks
// that every id the three entries declare is met here. RegimeCase rows and the last two tests show
// one finding judged differently by PDF/A-1, PDF/A-2/3 and PDF/UA-1, and several findings folded
// into one report. These three strings are the exact table entry names that entry() looks up.
constexpr std::string_view kDictionaries = "font dictionaries and Unicode mapping";
constexpr std::string_view kText = "Private Use text, .notdef glyphs and font embedding";
constexpr std::string_view kPdfUa = "PDF/UA-1 fonts";

// One reported failure, cut down to what the tests compare. object_id defaults to object 7 0, the
// id every finding here carries, so expected values spell it out only when a report names no
// object (nullopt) or another object.
struct Reported {
    std::string rule_id;
    std::string message;
    std::optional<PdfObjectId> object_id = PdfObjectId{7, 0};
    // The defaulted equality compares all three fields, and EXPECT_EQ on vectors of Reported
    // relies on it.
    bool operator==(const Reported&) const = default;
};

// gtest finds this overload by argument-dependent lookup in the same namespace and uses it to
// print values that do not match. It shows only whether an object id is present, not which one.
void PrintTo(const Reported& r, std::ostream* os) {
    *os << r.rule_id << ": " << r.message << (r.object_id ? " (with id)" : " (no id)");
}

// Both name object 7 0, so reports built from them match Reported's default object id without
// spelling it out.
const FontRef kFont{"font object 7 0", PdfObjectId{7, 0}};
const RuleFailure kFinding{"font object 7 0 has a finding", PdfObjectId{7, 0}};

// Linear search by exact name. An unknown name records a non-fatal failure and returns the table's
// first entry, so the caller keeps running, but against another entry; front() needs a non-empty
// table.
const RuleEntry& entry(std::string_view name) {
    for (const RuleEntry& e : rule_table().entries()) {
        if (e.name == name) return e;
    }
    ADD_FAILURE() << "no entry " << name;
    return rule_table().entries().front();
}

// What the font entries that run for the profile report over the facts, and
// the number of failed checks.
std::pair<std::vector<Reported>, std::uint64_t> reported(const S& facts, P profile) {
    // Only the font_embedding part is filled; every other part of the summary stays
    // default-constructed.
    InspectionSummary summary;
    summary.font_embedding = facts;
    // run_rule_entry takes a document, so a default-constructed one is passed; the tests vary only
    // the summary.
    const PdfDocument document;
    ValidationFailures out;
    // All entries write into the same out, so the dictionaries entry's failures come first, then
    // the text entry's, then the PDF/UA entry's. An entry whose profile set lacks the profile is
    // skipped, not run.
    for (std::string_view name : {kDictionaries, kText, kPdfUa}) {
        const RuleEntry& e = entry(name);
        if (e.profiles.contains(profile)) run_rule_entry(e, document, summary, profile, out);
    }
    std::vector<Reported> entries;
    // Object ids are copied as given, so a failure without an id compares unequal to a Reported
    // that keeps the default 7 0.
    for (const auto& f : out.entries) entries.push_back({f.rule_id, f.message, f.object_id});
    return {entries, out.failed_checks};
}

// Lists whose one finding is reported as it is, under the one id, by the
// entry that runs for the profile.
struct ListCase {
    // Pointer to the summary list that receives the one finding. Several rows share a list because
    // different profiles report the same list under different ids.
    std::vector<RuleFailure> S::*list;
    P profile;
    std::string_view rule_id;
    // Only the PDF/UA .notdef row sets it; the expected message then joins description and wording
    // with one space.
    std::string_view wording = {};  // the rule's, after the finding's text
};

// A list that appears twice shows a profile-dependent id: invalid_nonsymbolic_truetype_cmaps is
// reported under the nonsymbolic ENCODING id for PDF/A-1b but under the CMAP id for PDF/A-2b, and
// several lists move to PDFUA1 ids under PDF/UA-1. The missing CharSet, missing CIDSet and
// predefined-CMap lists are paired with PDF/A-1b because the regime cases show them reporting
// nothing under PDF/A-2/3.
const ListCase kListCases[] = {
    {&S::invalid_types, P::PdfA2b, "PDFA1B-FONT-TYPE-001"},
    {&S::invalid_subtypes, P::PdfA2b, "PDFA1B-FONT-SUBTYPE-001"},
    {&S::invalid_base_fonts, P::PdfA2b, "PDFA1B-FONT-BASEFONT-001"},
    {&S::invalid_first_chars, P::PdfA2b, "PDFA1B-FONT-FIRSTCHAR-001"},
    {&S::invalid_last_chars, P::PdfA2b, "PDFA1B-FONT-LASTCHAR-001"},
    {&S::invalid_widths, P::PdfA2b, "PDFA1B-FONT-WIDTHS-001"},
    {&S::unembedded_cmaps, P::PdfA2b, "PDFA1B-CMAP-EMBEDDING-001"},
    {&S::unembedded_predefined_cmaps, P::PdfA1b, "PDFA1B-CMAP-EMBEDDING-001"},
    {&S::invalid_cmap_wmodes, P::PdfA2b, "PDFA1B-CMAP-WMODE-001"},
    {&S::invalid_cmap_cids, P::PdfA2b, "PDFA1B-CMAP-CID-RANGE-001"},
    {&S::invalid_cmap_references, P::PdfA2b, "PDFA1B-CMAP-REFERENCE-001"},
    {&S::oversized_cmap_cids, P::PdfA2b, "PDFA1B-CMAP-MAX-CID-001"},
    {&S::invalid_type1_subset_charsets, P::PdfA2b, "PDFA1B-TYPE1-SUBSET-CHARSET-001"},
    {&S::missing_type1_subset_charsets, P::PdfA1b, "PDFA1B-TYPE1-SUBSET-CHARSET-001"},
    {&S::invalid_cid_subset_cidsets, P::PdfA2b, "PDFA1B-CID-SUBSET-CIDSET-001"},
    {&S::missing_cid_subset_cidsets, P::PdfA1b, "PDFA1B-CID-SUBSET-CIDSET-001"},
    {&S::invalid_nonsymbolic_truetype_cmaps, P::PdfA1b, "PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001"},
    {&S::invalid_nonsymbolic_truetype_cmaps, P::PdfA2b, "PDFA1B-TRUETYPE-NONSYMBOLIC-CMAP-001"},
    {&S::invalid_symbolic_truetype_encodings, P::PdfA2b, "PDFA1B-TRUETYPE-SYMBOLIC-ENCODING-001"},
    {&S::missing_truetype_glyphs, P::PdfA2b, "PDFA1B-TRUETYPE-GLYPH-PRESENCE-001"},
    {&S::missing_type1_glyphs, P::PdfA2b, "PDFA1B-TYPE1-GLYPH-PRESENCE-001"},
    {&S::inconsistent_truetype_widths, P::PdfA2b, "PDFA1B-TRUETYPE-GLYPH-WIDTH-001"},
    {&S::invalid_unicode_mappings, P::PdfA1a, "PDFA1A-UNICODE-MAPPING-001"},
    {&S::invalid_unicode_mappings, P::PdfA2u, "PDFA1A-UNICODE-MAPPING-001"},
    {&S::unicode_pua_without_actual_text, P::PdfA2a, "PDFA1A-UNICODE-PUA-ACTUALTEXT-001"},
    {&S::notdef_glyphs, P::PdfA2b, "PDFA1B-NOTDEF-GLYPH-001"},
    {&S::failures, P::PdfUa1, "PDFUA1-FONT-EMBEDDING-001"},
    {&S::type1_charsets_omitting_program_glyphs, P::PdfUa1, "PDFUA1-FONT-TYPE1-CHARSET-001"},
    {&S::cid_sets_omitting_program_cids, P::PdfUa1, "PDFUA1-CID-SUBSET-CIDSET-001"},
    {&S::missing_truetype_glyphs, P::PdfUa1, "PDFUA1-FONT-GLYPH-PRESENCE-001"},
    {&S::missing_type1_glyphs, P::PdfUa1, "PDFUA1-FONT-GLYPH-PRESENCE-001"},
    {&S::inconsistent_truetype_widths, P::PdfUa1, "PDFUA1-FONT-GLYPH-WIDTH-001"},
    {&S::invalid_nonsymbolic_truetype_cmaps, P::PdfUa1, "PDFUA1-TRUETYPE-NONSYMBOLIC-CMAP-001"},
    {&S::invalid_symbolic_truetype_encodings, P::PdfUa1, "PDFUA1-TRUETYPE-SYMBOLIC-ENCODING-001"},
    {&S::invalid_unicode_mappings, P::PdfUa1, "PDFUA1-FONT-UNICODE-MAPPING-001"},
    {&S::notdef_glyphs_in_text_runs, P::PdfUa1, "PDFUA1-NOTDEF-GLYPH-001", "from a PDF/UA-1 text showing operator"},
    {&S::unembedded_cmaps, P::PdfUa1, "PDFUA1-CMAP-EMBEDDING-001"},
    {&S::invalid_cmap_wmodes, P::PdfUa1, "PDFUA1-CMAP-WMODE-001"},
    {&S::invalid_cmap_references, P::PdfUa1, "PDFUA1-CMAP-REFERENCE-001"},
};

// Each row starts from an empty summary and compares the whole report list, so a missing report, a
// second report or a wrong id all fail. The check counts are not compared here.
TEST(FontRuleIds, EachListIsReportedUnderItsOwnId) {
    for (const ListCase& c : kListCases) {
        // The trace names id and profile because several rows share an id or a list.
        SCOPED_TRACE(std::string(c.rule_id) + " under " + std::string(display_name(c.profile)));
        S facts;
        (facts.*c.list).push_back(kFinding);
        // For the .notdef row this gives "font object 7 0 has a finding from a PDF/UA-1 text
        // showing operator"; every other row expects the description alone.
        const std::string message =
            c.wording.empty() ? kFinding.description : kFinding.description + " " + std::string(c.wording);
        EXPECT_EQ(reported(facts, c.profile).first, (std::vector<Reported>{{std::string(c.rule_id), message}}));
    }
    // Graphics-state nesting is a font summary list without a ListCase row. It is checked here
    // under PDF/A-1b, and its id is added to the coverage set by hand.
    S nesting;
    nesting.excessive_graphics_state_nesting.push_back(kFinding);
    EXPECT_EQ(reported(nesting, P::PdfA1b).first,
              (std::vector<Reported>{{"PDFA1B-GRAPHICS-STATE-NESTING-001", kFinding.description}}));
    // Under PDF/A-1b the failures list is not reported as it stands: the rule wraps the font's
    // description, giving "font program is not embedded for font object 7 0". The PDF/UA-1 row in
    // kListCases expects the bare description instead.
    S unembedded;
    unembedded.failures.push_back({"font object 7 0", PdfObjectId{7, 0}});
    EXPECT_EQ(reported(unembedded, P::PdfA1b).first,
              (std::vector<Reported>{{"PDFA1B-FONT-EMBEDDING-001", "font program is not embedded for font object 7 0"}}));
}

// Every id of the three entries is met by the cases of this file.
TEST(FontRuleIds, EveryDeclaredIdHasACase) {
    // Ids that no ListCase row can reach, because their lists hold richer records or the rule
    // rebuilds the message. Each is checked by hand elsewhere in this file, either in the first
    // test or in the regime cases.
    std::set<std::string_view> covered = {"PDFA1B-GRAPHICS-STATE-NESTING-001", "PDFA1B-FONT-EMBEDDING-001",
                                          "PDFA1B-FONT-FILE-SUBTYPE-001", "PDFA1B-TYPE0-CID-SYSTEM-INFO-001",
                                          "PDFA1B-CIDTOGIDMAP-001", "PDFA1B-TRUETYPE-SYMBOLIC-CMAP-001",
                                          "PDFA1B-UNICODE-VALUE-001", "PDFUA1-TYPE0-CID-SYSTEM-INFO-001",
                                          "PDFUA1-CIDTOGIDMAP-001", "PDFUA1-TRUETYPE-NONSYMBOLIC-ENCODING-001",
                                          "PDFUA1-TRUETYPE-SYMBOLIC-CMAP-001", "PDFUA1-FONT-UNICODE-VALUE-001",
                                          "PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001"};
    // covered is a set, so an id met by several rows counts once.
    for (const ListCase& c : kListCases) covered.insert(c.rule_id);
    // Each id that the three entries declare must be in covered. The reverse is not checked, so an
    // id in covered that no entry declares still passes.
    for (std::string_view name : {kDictionaries, kText, kPdfUa}) {
        for (const RuleId& id : entry(name).ids) EXPECT_TRUE(covered.contains(id.id)) << id.id;
    }
}

// ------------------------------------------------ findings judged per profile

constexpr std::string_view kRegistryOrdering =
    "font object 7 0 has incompatible CIDSystemInfo Registry or Ordering values in its CIDFont and CMap";
// The wording PDF/A-2/3 and PDF/UA-1 use for both kinds of mismatch; PDF/A-1b uses
// kRegistryOrdering and reports only Registry or Ordering differences.
constexpr std::string_view kWithSupplement =
    "font object 7 0 has incompatible CIDSystemInfo Registry, Ordering, or Supplement values in its CIDFont and CMap";
// The same text is expected for the visible and the invisible case wherever one is reported.
constexpr std::string_view kCidToGid = "font object 7 0 has a used Type 2 CIDFont descendant without a valid /CIDToGIDMap";
constexpr std::string_view kNonsymbolicPdfa =
    "font object 7 0 is non-symbolic but lacks an unmodified MacRomanEncoding or WinAnsiEncoding";
// PDF/A and PDF/UA word the same encoding failure differently: kNonsymbolicPdfa serves every PDF/A
// profile, and this longer text serves PDF/UA-1 under its own id.
constexpr std::string_view kNonsymbolicPdfua =
    "font object 7 0 is non-symbolic but does not define a correct MacRomanEncoding or WinAnsiEncoding mapping to "
    "the Adobe Glyph List and Microsoft Unicode cmap";
// The same text is expected under PDF/A-2u and under PDF/UA-1.
constexpr std::string_view kReserved = "font object 7 0 has a ToUnicode CMap value of U+0000, U+FEFF, or U+FFFE";

// Builds the record for kFont from the four flags in field order. The rows below differ only in
// these positional booleans, so their names say which combination each one is.
NonsymbolicTrueTypeEncoding nonsymbolic(bool standard, bool differences, bool compliant, bool without_unicode_cmap) {
    return {kFont, standard, differences, compliant, without_unicode_cmap};
}

// One fill, one profile, and the full list of reports that profile should give. fill writes into a
// fresh summary.
struct RegimeCase {
    std::string name;
    std::function<void(S&)> fill;
    P profile;
    std::vector<Reported> expected;  // empty: nothing reported
};

// Each fill helper assigns exactly one record for kFont to its list, replacing what was there.
// Rows with the same name are the same facts judged under different profiles.
std::vector<RegimeCase> regime_cases() {
    // r leaves object_id at its default 7 0, which matches kFont and kFinding.
    auto r = [](std::string_view id, std::string_view message) { return Reported{std::string(id), std::string(message)}; };
    // name is captured by value, so the returned fill still holds it after this call returns.
    const auto subtype = [](std::string name) {
        return [name](S& s) { s.font_file_subtypes = {{kFont, name}}; };
    };
    // The bool tells whether Registry or Ordering differ. The 'Supplement lower' rows pass false,
    // which PDF/A-1b accepts and PDF/A-2b and PDF/UA-1 report.
    const auto type0 = [](bool registry_or_ordering) {
        return [=](S& s) { s.type0_system_info_mismatches = {{kFont, registry_or_ordering}}; };
    };
    // PDF/A-1b reports the missing map only when invisible is false; PDF/A-2b and PDF/UA-1 report
    // it in both cases.
    const auto cid_to_gid = [](bool invisible) {
        return [=](S& s) { s.missing_cid_to_gid_maps = {{kFont, invisible}}; };
    };
    const auto encoding = [](NonsymbolicTrueTypeEncoding e) {
        return [=](S& s) { s.nonsymbolic_truetype_encodings = {e}; };
    };
    // subtables is the count written into the message. PDF/A-1b rejects 3 subtables even with
    // microsoft_symbol set; PDF/A-2b and PDF/UA-1 accept that and reject 0.
    const auto symbolic = [](std::size_t subtables, bool microsoft_symbol) {
        return [=](S& s) { s.symbolic_truetype_cmaps = {{kFont, subtables, microsoft_symbol}}; };
    };
    // In these rows a visible value is reported under PDF/A-2u but not under PDF/A-2b or PDF/A-1a.
    // A hidden one is still reported under PDF/UA-1 but not under PDF/A-3a.
    const auto reserved = [](bool visible) {
        return [=](S& s) { s.reserved_unicode_values = {{kFont, visible}}; };
    };
    // Puts the same finding in the mapping list and in the Type 3 exemption list. PDF/A-1a still
    // reports it, PDF/A-2a drops it, and PDF/A-1b reports nothing.
    const auto exempt_mapping = [](S& s) {
        s.invalid_unicode_mappings = {kFinding};
        s.unicode_mapping_type3_exemptions = {kFinding};
    };
    const std::string opentype = "font object 7 0 uses unsupported embedded font subtype /OpenType";
    // PDF/A-2b accepts the OpenType name, but this one is still reported because its \xFF byte is
    // not valid UTF-8. In the message that byte appears as the escaped sequence written here.
    const std::string invalid_utf8 = "font object 7 0 uses unsupported embedded font subtype /Open\xEF\xBF\xBDType";
    const std::string three = "font object 7 0 is symbolic but its embedded TrueType program contains 3 cmap subtables";
    const std::string none = "font object 7 0 is symbolic but its embedded TrueType program contains 0 cmap subtables";
    // A profile missing from a name group is not checked for that group. 'compliant Differences'
    // passes PDF/A-2b and PDF/UA-1 but fails PDF/A-1b, and a missing (3,1) cmap fails only
    // PDF/UA-1.
    return {
        {"OpenType program", subtype("OpenType"), P::PdfA1b, {r("PDFA1B-FONT-FILE-SUBTYPE-001", opentype)}},
        {"OpenType program", subtype("OpenType"), P::PdfA2b, {}},
        {"name not UTF-8", subtype("Open\xFFType"), P::PdfA2b, {r("PDFA1B-FONT-FILE-SUBTYPE-001", invalid_utf8)}},
        {"Registry differs", type0(true), P::PdfA1b, {r("PDFA1B-TYPE0-CID-SYSTEM-INFO-001", kRegistryOrdering)}},
        {"Registry differs", type0(true), P::PdfA3b, {r("PDFA1B-TYPE0-CID-SYSTEM-INFO-001", kWithSupplement)}},
        {"Registry differs", type0(true), P::PdfUa1, {r("PDFUA1-TYPE0-CID-SYSTEM-INFO-001", kWithSupplement)}},
        {"Supplement lower", type0(false), P::PdfA1b, {}},
        {"Supplement lower", type0(false), P::PdfA2b, {r("PDFA1B-TYPE0-CID-SYSTEM-INFO-001", kWithSupplement)}},
        {"Supplement lower", type0(false), P::PdfUa1, {r("PDFUA1-TYPE0-CID-SYSTEM-INFO-001", kWithSupplement)}},
        {"CIDToGIDMap, visible", cid_to_gid(false), P::PdfA1b, {r("PDFA1B-CIDTOGIDMAP-001", kCidToGid)}},
        {"CIDToGIDMap, invisible", cid_to_gid(true), P::PdfA1b, {}},
        {"CIDToGIDMap, invisible", cid_to_gid(true), P::PdfA2b, {r("PDFA1B-CIDTOGIDMAP-001", kCidToGid)}},
        {"CIDToGIDMap, invisible", cid_to_gid(true), P::PdfUa1, {r("PDFUA1-CIDTOGIDMAP-001", kCidToGid)}},
        {"no standard encoding", encoding(nonsymbolic(false, false, false, false)), P::PdfA1b,
         {r("PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", kNonsymbolicPdfa)}},
        {"no standard encoding", encoding(nonsymbolic(false, false, false, false)), P::PdfA2b,
         {r("PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", kNonsymbolicPdfa)}},
        {"no standard encoding", encoding(nonsymbolic(false, false, false, false)), P::PdfUa1,
         {r("PDFUA1-TRUETYPE-NONSYMBOLIC-ENCODING-001", kNonsymbolicPdfua)}},
        {"compliant Differences", encoding(nonsymbolic(true, true, true, false)), P::PdfA1b,
         {r("PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", kNonsymbolicPdfa)}},
        {"compliant Differences", encoding(nonsymbolic(true, true, true, false)), P::PdfA2b, {}},
        {"compliant Differences", encoding(nonsymbolic(true, true, true, false)), P::PdfUa1, {}},
        {"other Differences", encoding(nonsymbolic(true, true, false, false)), P::PdfA2b,
         {r("PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", kNonsymbolicPdfa)}},
        {"other Differences", encoding(nonsymbolic(true, true, false, false)), P::PdfUa1,
         {r("PDFUA1-TRUETYPE-NONSYMBOLIC-ENCODING-001", kNonsymbolicPdfua)}},
        {"no (3,1) cmap", encoding(nonsymbolic(true, false, false, true)), P::PdfA1b, {}},
        {"no (3,1) cmap", encoding(nonsymbolic(true, false, false, true)), P::PdfA2b, {}},
        {"no (3,1) cmap", encoding(nonsymbolic(true, false, false, true)), P::PdfUa1,
         {r("PDFUA1-TRUETYPE-NONSYMBOLIC-ENCODING-001", kNonsymbolicPdfua)}},
        {"three cmaps with (3,0)", symbolic(3, true), P::PdfA1b, {r("PDFA1B-TRUETYPE-SYMBOLIC-CMAP-001", three)}},
        {"three cmaps with (3,0)", symbolic(3, true), P::PdfA2b, {}},
        {"three cmaps with (3,0)", symbolic(3, true), P::PdfUa1, {}},
        {"no cmap", symbolic(0, false), P::PdfA2b, {r("PDFA1B-TRUETYPE-SYMBOLIC-CMAP-001", none)}},
        {"no cmap", symbolic(0, false), P::PdfUa1, {r("PDFUA1-TRUETYPE-SYMBOLIC-CMAP-001", none)}},
        {"reserved value, visible", reserved(true), P::PdfA2u, {r("PDFA1B-UNICODE-VALUE-001", kReserved)}},
        {"reserved value, visible", reserved(true), P::PdfA2b, {}},
        {"reserved value, visible", reserved(true), P::PdfA1a, {}},
        {"reserved value, hidden", reserved(false), P::PdfA3a, {}},
        {"reserved value, hidden", reserved(false), P::PdfUa1, {r("PDFUA1-FONT-UNICODE-VALUE-001", kReserved)}},
        {"exempt Type 3 font", exempt_mapping, P::PdfA1a, {r("PDFA1A-UNICODE-MAPPING-001", kFinding.description)}},
        {"exempt Type 3 font", exempt_mapping, P::PdfA2a, {}},
        {"exempt Type 3 font", exempt_mapping, P::PdfA1b, {}},
        {"missing CharSet", [](S& s) { s.missing_type1_subset_charsets = {kFinding}; }, P::PdfA2b, {}},
        {"missing CIDSet", [](S& s) { s.missing_cid_subset_cidsets = {kFinding}; }, P::PdfA3b, {}},
        {"embedded predefined CMap", [](S& s) { s.unembedded_predefined_cmaps = {kFinding}; }, P::PdfA2b, {}},
        {"UseCMap reference", [](S& s) { s.invalid_cmap_references = {kFinding}; }, P::PdfA1b, {}},
        {".notdef glyph", [](S& s) { s.notdef_glyphs = {kFinding}; }, P::PdfA1b, {}},
        {"Private Use text", [](S& s) { s.unicode_pua_without_actual_text = {kFinding}; }, P::PdfA2u, {}},
    };
}

// A case passes only if the report list matches and the failed-check count equals the number of
// expected reports. Each report expected here therefore stands for exactly one failed check, and
// an empty row expects zero.
TEST(FontRuleIds, FindingsJudgedPerProfile) {
    for (const RegimeCase& c : regime_cases()) {
        SCOPED_TRACE(c.name + " under " + std::string(display_name(c.profile)));
        S facts;
        // Each case fills a new summary, so no facts carry over between rows.
        c.fill(facts);
        auto [entries, checks] = reported(facts, c.profile);
        EXPECT_EQ(entries, c.expected);
        EXPECT_EQ(checks, c.expected.size());
    }
}

// A judged finding list reports the first kept finding, counts only the
// kept ones, and names the object only when every kept finding is alike.
TEST(FontRuleIds, JudgedFindingsAggregateLikeLists) {
    const FontRef other{"font object 8 0", PdfObjectId{8, 0}};
    S facts;
    // kFont's record has only a Supplement mismatch, and both object-8 records have Registry or
    // Ordering differences. PDF/A-1b keeps the two object-8 records, so it takes text and id from
    // the first of them and counts 2. PDF/A-2b keeps all three: the text comes from kFont's
    // record, no id is named because objects 7 and 8 differ, and the count is 3.
    facts.type0_system_info_mismatches = {{kFont, false}, {other, true}, {other, true}};
    auto [pdfa1, pdfa1_checks] = reported(facts, P::PdfA1b);
    EXPECT_EQ(pdfa1, (std::vector<Reported>{{"PDFA1B-TYPE0-CID-SYSTEM-INFO-001",
                                              "font object 8 0 has incompatible CIDSystemInfo Registry or Ordering "
                                              "values in its CIDFont and CMap",
                                              PdfObjectId{8, 0}}}));
    EXPECT_EQ(pdfa1_checks, 2u);
    auto [pdfa2, pdfa2_checks] = reported(facts, P::PdfA2b);
    EXPECT_EQ(pdfa2, (std::vector<Reported>{{"PDFA1B-TYPE0-CID-SYSTEM-INFO-001", std::string(kWithSupplement),
                                              std::nullopt}}));
    EXPECT_EQ(pdfa2_checks, 3u);

    // Alike fonts whose texts differ (the count of subtables) name no object.
    S cmaps;
    // PDF/A-1b rejects both records. The report takes the first text, with 2, and counts 2, even
    // though both records name object 7 0.
    cmaps.symbolic_truetype_cmaps = {{kFont, 2, false}, {kFont, 3, false}};
    auto [symbolic, symbolic_checks] = reported(cmaps, P::PdfA1b);
    EXPECT_EQ(symbolic,
              (std::vector<Reported>{{"PDFA1B-TRUETYPE-SYMBOLIC-CMAP-001",
                                      "font object 7 0 is symbolic but its embedded TrueType program contains 2 cmap "
                                      "subtables",
                                      std::nullopt}}));
    EXPECT_EQ(symbolic_checks, 2u);
}

// PDF/A-1 reports its second failures of a rule after the first.
TEST(FontRuleIds, SecondFailuresOfPdfa1FollowTheFirst) {
    // Under PDF/A-1b two lists feed the CMap-embedding id, and the encoding record and the cmaps
    // list feed the nonsymbolic-encoding id. Each source gives its own report instead of being
    // merged, and it comes straight after the other report with the same id, for 4 reports and 4
    // checks.
    S facts;
    facts.unembedded_cmaps = {{"font object 7 0 has an unembedded CMap", PdfObjectId{7, 0}}};
    facts.unembedded_predefined_cmaps = {{"font object 7 0 has an embedded predefined CMap", PdfObjectId{7, 0}}};
    // With all four flags false this record yields the kNonsymbolicPdfa report; the cmaps list
    // then adds its own report under the same PDF/A-1b id, as its ListCase row shows.
    facts.nonsymbolic_truetype_encodings = {nonsymbolic(false, false, false, false)};
    facts.invalid_nonsymbolic_truetype_cmaps = {kFinding};
    auto [entries, checks] = reported(facts, P::PdfA1b);
    EXPECT_EQ(entries, (std::vector<Reported>{
                           {"PDFA1B-CMAP-EMBEDDING-001", "font object 7 0 has an unembedded CMap"},
                           {"PDFA1B-CMAP-EMBEDDING-001", "font object 7 0 has an embedded predefined CMap"},
                           {"PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", std::string(kNonsymbolicPdfa)},
                           {"PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", kFinding.description},
                       }));
    EXPECT_EQ(checks, 4u);
}

}  // namespace
}  // namespace orlune
