// Language tags met in content and dictionaries, UTF-8 names and simple-font
// encodings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orlune/content/content_executor.h"
#include "orlune/content/font_encodings.h"
#include "orlune/inspection/inspection.h"
#include "orlune/content/language.h"
#include "orlune/content/unicode_names.h"
#include "support/pdf_builders.h"

namespace orlune {
namespace {

using namespace orlune::testing;

// A dictionary's /Lang recorded, then judged by a grammar: the first
// failure, if any.
Result<std::optional<RuleFailure>, PdfError> judged_lang(const ObjectStore& store, const PdfDict& d,
                                                         std::string_view label, std::optional<PdfObjectId> id,
                                                         LanguageTagPredicate grammar) {
    // The limit of 8 handed to record_dictionary_language bounds how far /Lang is followed through
    // references. A cycle makes that call return an error, which is passed back as the Result's
    // error side instead of a judgment.
    std::vector<LanguageTagUse> uses;
    LanguageTagRecorder recorder(uses);
    if (auto e = record_dictionary_language(store, d, label, id, recorder, 8)) return *e;
    const RuleFailureList failures = dictionary_language_tag_failures(uses, grammar);
    // An ok Result with an empty optional means every recorded tag passed. A non-ok Result means
    // the entry could not be resolved, so callers can tell the two apart.
    if (failures.empty()) return std::optional<RuleFailure>();
    // Only the first failure is handed back, so the tests below see its description and object id
    // and nothing else.
    return std::optional<RuleFailure>(failures.front());
}

TEST(LanguageTags, DictionaryLang) {
    // Object 5 holds a tag that begins with a digit, which is_language_tag rejects, as the first
    // expectation shows.
    ObjectStore store = StoreBuilder().add(5, str("1de")).build();
    auto check = [&](PdfDict d) { return judged_lang(store, d, "catalog", oid(1), is_language_tag); };

    // The reference is followed to object 5, yet the failure carries the id passed in (oid(1))
    // rather than 5, and its description starts with the label "catalog".
    auto rejected = check(make_dict({{"Lang", ref(5)}}));
    ASSERT_TRUE(rejected.ok());
    ASSERT_TRUE(rejected->has_value());
    EXPECT_EQ((*rejected)->description, "catalog /Lang is not an RFC 1766 language identifier");
    EXPECT_EQ((*rejected)->object_id, oid(1));

    // A UTF-16 text string is decoded first.
    EXPECT_FALSE(check(make_dict({{"Lang", str(std::string("\xFE\xFF\0e\0n", 6))}}))->has_value());
    // Names, missing objects and a missing entry give nothing.
    EXPECT_FALSE(check(make_dict({{"Lang", name("1de")}}))->has_value());
    // A reference to an object the store lacks is skipped rather than treated as an error.
    EXPECT_FALSE(check(make_dict({{"Lang", ref(9)}}))->has_value());
    EXPECT_FALSE(check(make_dict({}))->has_value());
    // A reference cycle is the depth error.
    ObjectStore cyclic = StoreBuilder().add(5, ref(5)).build();
    // Object 5 refers to itself, so resolution never reaches a value and the call reports an error
    // instead of a judgment.
    EXPECT_FALSE(judged_lang(cyclic, make_dict({{"Lang", ref(5)}}), "x", {}, is_language_tag).ok());
}

// Content keeps each distinct /Lang once; each grammar's failure list must
// still show the first rejected occurrence, count every rejected occurrence,
// and carry an object id only when all rejected occurrences share one place.
TEST(LanguageTags, RecordedOnceJudgedPerGrammar) {
    std::vector<LanguageTagUse> uses;
    LanguageTagRecorder recorder(uses);
    const std::string page1 = "page 1", page2 = "page 2", page3 = "page 3";
    recorder.record("en-US", page1, oid(1));
    recorder.record("de-1996", page1, oid(1));
    recorder.record("en-US", page1, oid(1));
    recorder.record("de-1996", page1, oid(1));
    recorder.record("de-1996", page2, oid(2));
    recorder.record("", page2, oid(2));
    recorder.record("de-1996", page1, oid(1));
    recorder.record(std::string("\xFE\xFF\0" "1", 4), page3, std::nullopt);  // UTF-16 "1"
    // Uses are kept per distinct tag, not per place: en-US, de-1996, the empty tag and the UTF-16
    // one make four. The de-1996 entry counts four occurrences, three on page 1 and one on page 2.
    ASSERT_EQ(uses.size(), 4u);
    EXPECT_EQ(uses[1].tag, "de-1996");
    EXPECT_EQ(uses[1].occurrences, 4u);

    const std::string message = " marked-content property list /Lang is not an RFC 1766 language identifier";
    struct Case {
        LanguageTagPredicate grammar;
        std::uint64_t count;
        std::string first;
        std::optional<PdfObjectId> id;  // of the aggregated failure
    };
    // Each count is per occurrence. Under is_language_tag, de-1996's four occurrences plus the one
    // of "1" give 5, while en-US and the empty tag pass. Under PDF/UA-1 the first rejection is the
    // empty tag on page 2.
    const Case cases[] = {
        {is_language_tag, 5, page1 + message, std::nullopt},          // de-1996 on two pages, then "1"
        {is_language_tag_pdfa23, 1, page3 + message, std::nullopt},   // "1" only, met in a direct stream
        {is_language_tag_pdfua1, 2, page2 + message, std::nullopt},   // "" and "1", two places
    };
    for (const Case& c : cases) {
        const RuleFailureList failures = language_tag_failures(uses, c.grammar);
        EXPECT_EQ(failures.size(), c.count);
        ASSERT_FALSE(failures.empty());
        EXPECT_EQ(failures.front().description, c.first);
        // The id is read only when all_alike() holds; otherwise nullopt is expected. So a mismatch
        // here means either the alikeness or the id is wrong.
        EXPECT_EQ(failures.all_alike() ? failures.front().object_id : std::nullopt, c.id);
    }

    // Distinct rejected tags in one place are alike; a count past the kept
    // entries is still exact.
    std::vector<LanguageTagUse> one_place;
    LanguageTagRecorder same(one_place);
    // The recorder folds the 100 identical records into one use with 100 occurrences. The later
    // "2b" adds a second use, for 101 rejected occurrences in all.
    for (int i = 0; i < 100; ++i) same.record("1a", page1, oid(7));
    same.record("2b", page1, oid(7));
    const RuleFailureList failures = language_tag_failures(one_place, is_language_tag);
    EXPECT_EQ(failures.size(), 101u);
    // Only kKept failures are stored, but size() still reports the full 101.
    EXPECT_EQ(failures.kept().size(), RuleFailureList::kKept);
    EXPECT_TRUE(failures.all_alike());
    EXPECT_EQ(failures.front().object_id, oid(7));
    // A grammar that accepts everything yields an empty list, even with uses recorded.
    EXPECT_TRUE(language_tag_failures(one_place, [](std::string_view) { return true; }).empty());
    // One of them met once more elsewhere: no longer alike.
    same.record("1a", page2, oid(7));
    EXPECT_FALSE(language_tag_failures(one_place, is_language_tag).all_alike());
}

TEST(SimpleFontEncodings, EncodingEntry) {
    // The Differences array reads as code 65 then A and B (65, 66), code 300 then X, and code 65
    // again then Alpha. The 300 entry is dropped and the second 65 replaces A, leaving {65: Alpha,
    // 66: B}.
    ObjectStore store = StoreBuilder().add(7, array({integer(65), name("A"), name("B"), integer(300), name("X"),
                                                     integer(65), name("Alpha")}))
                            .build();
    auto encoding = [&](PdfValue value) {
        auto r = simple_font_encoding(store, make_dict({{"Encoding", value}}), SafetyLimits{});
        EXPECT_TRUE(r.ok());
        // On failure a default SimpleFontEncoding is returned so the remaining expectations still
        // run. EXPECT_TRUE has already recorded the failure.
        return r.ok() ? std::move(r).value() : SimpleFontEncoding{};
    };
    // The expectations show that naming StandardEncoding leaves base empty, just as a non-name
    // value like the integer 3 does.
    EXPECT_EQ(encoding(name("StandardEncoding")).base, std::nullopt);
    EXPECT_EQ(encoding(name("WinAnsiEncoding")).base, PredefinedEncoding::WinAnsi);
    EXPECT_EQ(encoding(integer(3)).base, std::nullopt);

    SimpleFontEncoding e = encoding(dict({{"BaseEncoding", name("MacRomanEncoding")}, {"Differences", ref(7)}}));
    EXPECT_EQ(e.base, PredefinedEncoding::MacRoman);
    // A later entry replaces an earlier one; codes past 255 are dropped.
    EXPECT_EQ(e.differences, (std::map<std::uint8_t, std::string>{{65, "Alpha"}, {66, "B"}}));
    EXPECT_EQ(e.glyph_name(65), "Alpha");
    // Code 67 has no difference entry, so the name comes from the MacRoman base.
    EXPECT_EQ(e.glyph_name(67), "C");
    // The codes are octal literals: 0312 is 202 and 0360 is 240. 202 resolves to "space" through
    // the MacRoman base, while 240 has no name there.
    EXPECT_EQ(e.glyph_name(0312), "space");
    EXPECT_EQ(e.glyph_name(0360), std::nullopt);  // the Apple logo is not in the PDF table

    ObjectStore cyclic = StoreBuilder().add(7, ref(7)).build();
    // An /Encoding that refers to itself cannot be resolved and is an error rather than an empty
    // encoding.
    EXPECT_FALSE(simple_font_encoding(cyclic, make_dict({{"Encoding", ref(7)}}), SafetyLimits{}).ok());
}

TEST(SimpleFontEncodings, PredefinedTables) {
    using P = PredefinedEncoding;
    struct Case {
        P encoding;
        int code;
        std::optional<std::string> name;
    };
    const std::vector<Case> cases = {
        {P::WinAnsi, 127, "bullet"},     {P::WinAnsi, 129, "bullet"},      {P::WinAnsi, 141, "bullet"},
        {P::WinAnsi, 143, "bullet"},     {P::WinAnsi, 144, "bullet"},      {P::WinAnsi, 157, "bullet"},
        {P::WinAnsi, 160, "space"},      {P::WinAnsi, 173, "hyphen"},      {P::WinAnsi, 128, "Euro"},
        {P::WinAnsi, 39, "quotesingle"}, {P::Standard, 39, "quoteright"},  {P::Standard, 96, "quoteleft"},
        {P::Standard, 0341, "AE"},       {P::Standard, 0200, std::nullopt}, {P::MacRoman, 0333, "currency"},
        {P::MacRoman, 0255, std::nullopt}, {P::MacExpert, 0126, "ff"},     {P::MacExpert, 0373, "Ringsmall"},
        {P::MacExpert, 0101, std::nullopt}, {P::WinAnsi, 31, std::nullopt},
    };
    for (const auto& c : cases) {
        // The cast keeps each code within the single-byte range the tables are indexed by. Every
        // case code lies in 0 to 255.
        auto n = predefined_glyph_name(c.encoding, static_cast<std::uint8_t>(c.code));
        // The looked-up name is copied into an optional string for comparison, and the code is
        // streamed so a failure names the code it concerns.
        EXPECT_EQ(n ? std::optional<std::string>(*n) : std::nullopt, c.name) << c.code;
    }
    // The number of codes each table assigns.
    auto assigned = [](P e) {
        int n = 0;
        // All 256 codes are probed. Each has_value() converts to 0 or 1, so n is the number of
        // codes the table names.
        for (int c = 0; c < 256; ++c) n += predefined_glyph_name(e, static_cast<std::uint8_t>(c)).has_value();
        return n;
    };
    EXPECT_EQ(assigned(P::Standard), 149);
    EXPECT_EQ(assigned(P::MacRoman), 208);
    EXPECT_EQ(assigned(P::MacExpert), 165);
    EXPECT_EQ(assigned(P::WinAnsi), 224);
    EXPECT_EQ(predefined_encoding_from_pdf_name("MacExpertEncoding"), P::MacExpert);
    // Identity-H is not one of the predefined simple-font encodings, so it maps to nothing.
    EXPECT_EQ(predefined_encoding_from_pdf_name("Identity-H"), std::nullopt);
}

TEST(Type3GlyphNames, DistinctNamesInByteOrder) {
    ObjectStore store;
    // From code 97 the names run a→z, b→y, c→z. With no base encoding, other bytes have no name.
    PdfDict font = make_dict({{"Encoding", dict({{"Differences", array({integer(97), name("z"), name("y"),
                                                                          name("z")})}})}});
    // Byte 0x01 has no name and adds nothing. The names come out in order of first appearance in
    // the bytes, so c's z comes before b's y.
    auto names = type3_glyph_names(store, font, "ccbab\x01", SafetyLimits{});
    ASSERT_TRUE(names.ok());
    // a -> z, b -> y, c -> z again: z once, at its first byte.
    EXPECT_EQ(*names, (std::vector<std::string>{"z", "y"}));
}

TEST(UnicodeNames, FontAndColourantNames) {
    // Page 10 with resources naming a font twice (once through a second
    // page), a Separation and a DeviceN space.
    PdfValue font = dict({{"Type", name("Font")}, {"BaseFont", name("Caf\xE9")}});
    // The invalid names are "Caf\xE9" (a lone lead byte), "Sp\xFFot" and the two-byte "\xC0\x80".
    // "Caf\xC3\xA9" is valid UTF-8. Object 20 is reached from both pages.
    ObjectStore store =
        StoreBuilder()
            .add(10, dict({{"Type", name("Page")},
                           {"Resources", dict({{"Font", dict({{"F1", ref(20)}})},
                                               {"ColorSpace", dict({{"S", array({name("Separation"), name("Sp\xFFot"),
                                                                                 name("DeviceCMYK")})},
                                                                    {"N", ref(22)}})}})}}))
            .add(11, dict({{"Type", name("Page")}, {"Resources", dict({{"Font", dict({{"F1", ref(20)}})}})}}))
            .add(20, font)
            .add(22, array({name("DeviceN"), ref(23), name("DeviceCMYK")}))
            .add(23, array({name("Cyan"), name("\xC0\x80"), name("Caf\xC3\xA9")}))
            .build();
    // Page 11 reaches font 20 again, yet the expected list below holds one font failure.
    std::vector<PageEntry> pages = {PageEntry{oid(10)}, PageEntry{oid(11)}};
    auto r = unicode_names::inspect(store, pages, SafetyLimits{}, InspectionNeed::Required);
    ASSERT_TRUE(r.ok());
    std::vector<std::pair<std::string, std::optional<PdfObjectId>>> got;
    // The expected ids show where each name was found. The direct Separation array gives page 10.
    // The DeviceN failure carries 22, the array object, although its names sit in object 23.
    for (const auto& f : r->failures) got.emplace_back(f.description, f.object_id);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::optional<PdfObjectId>>>{
                       {"a Separation colourant name is not valid UTF-8", oid(10)},
                       {"a font /BaseFont name is not valid UTF-8", oid(20)},
                       {"a DeviceN colourant name is not valid UTF-8", oid(22)},
                   }));

    // With NotApplicable the inspection reports no failures even though the same store has three
    // invalid names.
    auto skipped = unicode_names::inspect(store, pages, SafetyLimits{}, InspectionNeed::NotApplicable);
    ASSERT_TRUE(skipped.ok());
    EXPECT_TRUE(skipped->failures.empty());

    // Nesting deeper than the depth limit.
    PdfValue deep = array({});
    // After the loop there are 21 nested arrays with no references at all, so the depth limit also
    // counts direct nesting.
    for (int i = 0; i < 20; ++i) deep = array({deep});
    ObjectStore nested = StoreBuilder().add(10, dict({{"Resources", dict({{"X", deep}})}})).build();
    SafetyLimits limits;
    // A limit of 10 is exceeded by the 21 levels, and the ReferenceDepth error is expected with
    // the Unknown need.
    limits.max_reference_depth = 10;
    auto e = unicode_names::inspect(nested, {PageEntry{oid(10)}}, limits, InspectionNeed::Unknown);
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error().kind, PdfError::Kind::ReferenceDepth);
}

}  // namespace
}  // namespace orlune
