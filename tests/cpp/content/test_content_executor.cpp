/*
 * Tests for execute_content, which runs each page's content streams along with the forms,
 * patterns, Type 3 glyphs and annotation appearances they reach, and returns a
 * ContentExecutionSummary of facts and findings. Documents are built with PdfFile and load_pdf.
 * The execute helper runs them with a local DecodedStreamCache unless a test passes its own cache
 * to count decodes, and run_page wraps the one-page case. The tests cover recursion, invocation,
 * nesting and decoded-size limits, marked-content tagging and language checks, graphics state,
 * colour, resources, annotations and page errors. CPU-time bounds appear where cost must not grow
 * with nesting or fan-out.
 */
#include <gtest/gtest.h>

#include "support/time_bounds.h"

#include <chrono>
#include <string>
#include <vector>

#include "support/content_fixtures.h"
#include "orlune/content/content_executor.h"
#include "support/pdf_builders.h"

namespace orlune {
namespace {

using namespace orlune::testing;

// For example, ref_text(7) gives "7 0 R", an indirect reference with generation 0.
std::string ref_text(int n) { return std::to_string(n) + " 0 R"; }

Result<ContentExecutionSummary, PdfError> execute(const LoadedPdf& pdf, const SafetyLimits& limits = {},
                                                  DecodedStreamCache* cache = nullptr,
                                                  const TaggedTextLanguage& tagged = {}) {
    // The local cache lives for this call only, so a test without its own cache never shares
    // decoded streams between runs.
    DecodedStreamCache local;
    return execute_content(pdf.store, pdf.pages, cache ? *cache : local, tagged, limits);
}

// One page with the given content and resources.
ContentExecutionSummary run_page(const std::string& content, const std::string& resources = "<< >>") {
    // On failure the error is reported and an empty summary comes back, so the per-case
    // expectations still run.
    PdfFile f;
    f.page(ref_text(f.stream(content)), resources);
    auto pdf = load_pdf(f.build());
    auto r = execute(pdf);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
    return r.ok() ? std::move(r).value() : ContentExecutionSummary{};
}

std::vector<std::string> descriptions(const RuleFailureList& failures) {
    // Fails if the list counted more failures than it kept, so the descriptions compared are the
    // complete set.
    EXPECT_EQ(failures.size(), failures.kept().size());
    std::vector<std::string> out;
    for (const auto& f : failures.kept()) out.push_back(f.description);
    return out;
}

// ---------------------------------------------------------------------------
// Recursion and invocation limits

TEST(ContentRecursion, SelfDrawingFormRunsOncePerOuterDo) {
    PdfFile f;
    // Reserving first gives the form an object number before its body exists, which lets the body
    // refer to itself.
    int form = f.reserve();
    f.set(form, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Fm0 " +
                    ref_text(form) + " >> >> /Length 8 >>\nstream\n/Fm0 Do\n\nendstream");
    f.page(ref_text(f.stream("/Fm0 Do /Fm0 Do")), "<< /XObject << /Fm0 " + ref_text(form) + " >> >>");
    auto pdf = load_pdf(f.build());

    SafetyLimits limits;
    limits.max_form_invocations = 2;  // the two outer Do; the inner reaches are cycles
    auto r = execute(pdf, limits);
    ASSERT_TRUE(r.ok()) << r.error().message();
    const auto& use = r->form_xobjects.at(oid(static_cast<std::uint32_t>(form)));
    // Four references: each of the two outer Do calls plus the one inner reach each makes before
    // the cycle is cut.
    EXPECT_EQ(use.references, 4u);
    EXPECT_EQ(r->xobjects.at(ResourceKey{oid(static_cast<std::uint32_t>(form))}).occurrences, 4u);

    // With a limit of 1, the second outer Do is one invocation too many.
    limits.max_form_invocations = 1;
    auto limited = execute(pdf, limits);
    ASSERT_FALSE(limited.ok());
    EXPECT_EQ(limited.error().message(), "Form XObject invocations exceed the configured limit of 1");
}

TEST(ContentRecursion, CyclesOfFormsPatternsAndGlyphsEnd) {
    PdfFile f;
    // Two forms drawing each other.
    int a = f.reserve(), b = f.reserve();
    // Each form's stream is "/X Do", six bytes, matching its /Length. Form a draws b, and b draws
    // a.
    auto form = [&](int self, int other) {
        f.set(self, "<< /Subtype /Form /Resources << /XObject << /X " + ref_text(other) +
                        " >> >> /Length 6 >>\nstream\n/X Do\nendstream");
    };
    form(a, b);
    form(b, a);
    // A tiling pattern painting with itself.
    int pattern = f.reserve();
    const std::string paint = "/Pattern cs /P0 scn 0 0 1 1 re f";
    f.set(pattern, "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 /Resources "
                   "<< /Pattern << /P0 " + ref_text(pattern) + " >> >> /Length " + std::to_string(paint.size()) +
                       " >>\nstream\n" + paint + "\nendstream");
    // A Type 3 glyph that shows itself.
    int font = f.reserve();
    const std::string glyph_content = "0 0 0 0 1 1 d1 BT /T3 1 Tf (a) Tj ET";
    int glyph = f.stream(glyph_content);
    f.set(font, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /FirstChar 97 "
                "/LastChar 97 /Widths [1] /Encoding << /Differences [97 /a] >> /CharProcs << /a " +
                    ref_text(glyph) + " >> /Resources << /Font << /T3 " + ref_text(font) + " >> >> >>");
    f.page(ref_text(f.stream("/X Do " + paint + " BT /T3 1 Tf (a) Tj ET")),
           "<< /XObject << /X " + ref_text(a) + " >> /Pattern << /P0 " + ref_text(pattern) + " >> /Font << /T3 " +
               ref_text(font) + " >> >>");
    auto pdf = load_pdf(f.build());
    auto r = execute(pdf);
    ASSERT_TRUE(r.ok()) << r.error().message();
    // Form a is reached from the page and again from b, while b is reached only from a.
    // Re-entering a ends the cycle.
    EXPECT_EQ(r->form_xobjects.at(oid(static_cast<std::uint32_t>(a))).references, 2u);
    EXPECT_EQ(r->form_xobjects.at(oid(static_cast<std::uint32_t>(b))).references, 1u);
    ASSERT_EQ(r->fonts.size(), 1u);
    EXPECT_EQ(r->fonts[0].shown_bytes, "aa");  // the page's Tj and the glyph's own, once
}

TEST(ContentRecursion, GlyphFanOutIsBounded) {
    // Every glyph of a Type 3 font shows every glyph: without a bound the
    // distinct paths through 16 glyphs would never be exhausted.
    PdfFile f;
    int font = f.reserve();
    std::string all_glyphs, procs, differences;
    // Sixteen glyphs, a through p, and every one of them shows all sixteen.
    for (char c = 'a'; c < 'a' + 16; ++c) all_glyphs.push_back(c);
    for (char c : all_glyphs) {
        int g = f.stream("0 0 0 0 1 1 d1 BT /T3 1 Tf (" + all_glyphs + ") Tj ET");
        procs += std::string("/") + c + " " + ref_text(g) + " ";
        differences += std::string("/") + c + " ";
    }
    f.set(font, "<< /Type /Font /Subtype /Type3 /Encoding << /Differences [97 " + differences +
                    "] >> /CharProcs << " + procs + " >> /Resources << /Font << /T3 " + ref_text(font) + " >> >> >>");
    f.page(ref_text(f.stream("BT /T3 1 Tf (a) Tj ET")), "<< /Font << /T3 " + ref_text(font) + " >> >>");
    auto pdf = load_pdf(f.build());
    SafetyLimits limits;
    // The glyph executions count against the form-invocation limit, so the fan-out stops at 500
    // with that error instead of running on.
    limits.max_form_invocations = 500;
    const ThreadCpuTimer timer;
    auto r = execute(pdf, limits);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "Form XObject invocations exceed the configured limit of 500");
    EXPECT_LT(timer.elapsed(), time_bound(5));
}

TEST(ContentRecursion, DeepNestingEndsWithTheDepthError) {
    // A chain of distinct forms, each drawing the next.
    auto chain = [](int length) {
        PdfFile f;
        std::vector<int> forms;
        for (int i = 0; i < length; ++i) forms.push_back(f.reserve());
        for (int i = 0; i < length; ++i) {
            std::string resources =
                i + 1 < length ? "<< /XObject << /X " + ref_text(forms[static_cast<std::size_t>(i) + 1]) + " >> >>"
                               : "<< >>";
            f.set(forms[static_cast<std::size_t>(i)],
                  "<< /Subtype /Form /Resources " + resources + " /Length 6 >>\nstream\n/X Do\nendstream");
        }
        f.page(ref_text(f.stream("/X Do")), "<< /XObject << /X " + ref_text(forms[0]) + " >> >>");
        return load_pdf(f.build());
    };
    SafetyLimits limits;
    // With a depth of 10, the 5-form chain runs and the 40-form chain fails.
    limits.max_reference_depth = 10;
    auto shallow = chain(5);
    EXPECT_TRUE(execute(shallow, limits).ok());
    auto deep = chain(40);
    auto r = execute(deep, limits);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "reference chain exceeds the configured depth of 10");

    // With no configured bound the executor still stops at its own nesting bound.
    auto very_deep = chain(static_cast<int>(kMaxContentNesting) + 50);
    auto unbounded = execute(very_deep, SafetyLimits::unlimited());
    ASSERT_FALSE(unbounded.ok());
    EXPECT_EQ(unbounded.error().kind, PdfError::Kind::ReferenceDepth);
}

// ---------------------------------------------------------------------------
// Decoding

TEST(ContentDecoding, SharedStreamIsDecodedAndCountedOnce) {
    PdfFile f;
    const std::string content = "0 g 0 0 1 1 re f";
    int stream = f.stream(content);
    // All 1000 pages point at the same stream object.
    for (int i = 0; i < 1000; ++i) f.page(ref_text(stream));
    auto pdf = load_pdf(f.build());
    DecodedStreamCache cache;
    auto r = execute(pdf, {}, &cache);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(cache.decode_count(), 1u);
    // The 16 content bytes are counted once, not once per page.
    EXPECT_EQ(r->decoded_content_bytes, content.size());
    // Executed on every page all the same.
    EXPECT_EQ(r->selected_color_spaces.size(), 1000u);
}

TEST(ContentDecoding, Limits) {
    PdfFile f;
    // Page 1 holds two 60-byte streams, and page 2 holds one 100-byte stream, 220 bytes in all.
    int big = f.stream(std::string(100, ' '));
    int small1 = f.stream(std::string(60, ' '));
    int small2 = f.stream(std::string(60, ' '));
    f.page("[" + ref_text(small1) + " " + ref_text(small2) + "]");
    f.page(ref_text(big));
    auto pdf = load_pdf(f.build());

    SafetyLimits limits;
    // The 100-byte stream is one byte over the per-stream limit.
    limits.max_decoded_stream_size = 99;
    auto r = execute(pdf, limits);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "a content stream exceeds the decoded-size limit of 99 bytes");

    limits = SafetyLimits{};
    // A total of 200 fails and 220 passes, so a total exactly equal to the limit is allowed.
    limits.max_total_decoded_content_size = 200;
    r = execute(pdf, limits);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "content streams exceed the total decoded-size limit of 200 bytes");
    limits.max_total_decoded_content_size = 220;
    EXPECT_TRUE(execute(pdf, limits).ok());

    // The decoding pass of lazy validation applies the same limits.
    limits.max_total_decoded_content_size = 200;
    // The check returns the first limit error, or nothing when the content fits.
    auto e = check_content_limits(pdf.store, pdf.pages, limits);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->kind, PdfError::Kind::TotalContentDecodeLimit);
    EXPECT_FALSE(check_content_limits(pdf.store, pdf.pages, SafetyLimits{}).has_value());
}

TEST(ContentDecoding, UndecodableStreamRunsOnItsRawBytes) {
    PdfFile f;
    // The bytes are not Flate data, so decoding fails and the raw text runs, which exposes the
    // undefined operator foo.
    f.page(ref_text(f.stream("0 0 1 1 re foo f", "/Filter /FlateDecode")));
    auto pdf = load_pdf(f.build());
    auto r = execute(pdf);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->undefined_operators.count("foo"), 1u);
}

TEST(ContentDecoding, RepeatedStreamsReportTheirFindingsOnEveryExecution) {
    // A form parsed once but executed three times, from two pages.
    PdfFile f;
    // One operation for each kind of finding: an integer one above the 32-bit signed maximum, a
    // 130-character name, an odd-length hex string, and an inline image with an LZW filter.
    int form = f.stream("2147483648 0 Td /" + std::string(130, 'n') + " Do <0A1> Tj BI /F /LZW ID x EI 0 0 1 1 re f",
                        "/Subtype /Form");
    int content = f.stream("/Fm0 Do /Fm0 Do");
    const std::string resources = "<< /XObject << /Fm0 " + ref_text(form) + " >> >>";
    f.page(ref_text(content), resources);
    f.page(ref_text(f.stream("/Fm0 Do")), resources);
    auto pdf = load_pdf(f.build());
    auto r = execute(pdf);
    ASSERT_TRUE(r.ok());
    // The form runs twice from page 1 and once from page 2, giving three findings with the page
    // context of each run.
    EXPECT_EQ(descriptions(r->out_of_range_integers),
              (std::vector<std::string>{
                  "page 1/XObject /Fm0/Td contains integer value 2147483648",
                  "page 1/XObject /Fm0/Td contains integer value 2147483648",
                  "page 2/XObject /Fm0/Td contains integer value 2147483648"}));
    EXPECT_EQ(r->overlong_names.size(), 3u);
    EXPECT_TRUE(r->has_odd_hex_string);
    // Only the first context of the inline-image LZW finding is kept.
    EXPECT_EQ(r->inline_image_lzw_context, "page 1/XObject /Fm0/inline image");
    EXPECT_EQ(r->untagged_content.size(), 9u);  // the text, the inline image and the fill, three times
}

// ---------------------------------------------------------------------------
// Marked content

TEST(ContentTagging, UntaggedAndNestedContent) {
    const std::string font = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";
    struct Case {
        std::string content;
        std::vector<std::string> untagged;
        std::size_t artifact_in_tagged, tagged_in_artifact;
    };
    // Each row gives the content, the untagged findings expected, and the counts of artifacts
    // inside tagged content and tagged content inside artifacts.
    const std::vector<Case> cases = {
        {"/Artifact BMC BT /F1 12 Tf (x) Tj ET EMC", {}, 0, 0},
        {"/P <</MCID 0>> BDC BT /F1 12 Tf (x) Tj ET EMC", {}, 0, 0},
        {"/P /MC0 BDC BT /F1 12 Tf (x) Tj ET EMC", {}, 0, 0},
        {"/Span BMC BT /F1 12 Tf (x) Tj ET EMC",
         {"page 1 contains text that is neither /Artifact nor tagged real content"}, 0, 0},
        {"BT /F1 12 Tf (x) Tj ET", {"page 1 contains text that is neither /Artifact nor tagged real content"}, 0, 0},
        {"BT /F1 12 Tf () Tj [] TJ ET", {}, 0, 0},
        {"0 0 1 1 re f", {"page 1 contains path painting that is neither /Artifact nor tagged real content"}, 0, 0},
        {"BI /W 1 /H 1 /CS /G /BPC 8 ID x EI",
         {"page 1 contains inline image that is neither /Artifact nor tagged real content"}, 0, 0},
        {"/Sh0 sh", {"page 1 contains shading that is neither /Artifact nor tagged real content"}, 0, 0},
        {"/Im0 Do",
         {"page 1/XObject /Im0 contains image XObject that is neither /Artifact nor tagged real content"}, 0, 0},
        {"/P <</MCID 0>> BDC /Artifact BMC EMC EMC", {}, 1, 0},
        {"/Artifact BMC /P <</MCID 0>> BDC EMC EMC", {}, 0, 1},
        {"/Artifact <</Type /Pagination>> BDC 0 0 1 1 re f EMC 0 0 1 1 re S",
         {"page 1 contains path painting that is neither /Artifact nor tagged real content"}, 0, 0},
        {"EMC EMC 0 0 1 1 re f", {"page 1 contains path painting that is neither /Artifact nor tagged real content"},
         0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        // The resources supply F1, a named property list /MC0 whose MCID makes "/P /MC0 BDC"
        // tagged, the shading Sh0, and the image Im0 that the cases draw.
        auto s = run_page(c.content, "<< " + font +
                                         " /Properties << /MC0 << /MCID 3 >> >> /Shading << /Sh0 << /ShadingType 2 "
                                         "/ColorSpace /DeviceRGB /Coords [0 0 1 1] /Function 0 >> >> /XObject << "
                                         "/Im0 << /Subtype /Image /Width 1 /Height 1 >> >> >>");
        EXPECT_EQ(descriptions(s.untagged_content), c.untagged);
        EXPECT_EQ(s.artifacts_inside_tagged_content.size(), c.artifact_in_tagged);
        EXPECT_EQ(s.tagged_content_inside_artifacts.size(), c.tagged_in_artifact);
    }
}

TEST(ContentTagging, DeepNestingCostsNothingPerOperator) {
    // 100,000 open sequences, then 100,000 text runs: every run asks about
    // all open sequences, which must not mean walking them.
    std::string content;
    // 100,000 sequences are left open, and each text run afterwards must see that it is tagged.
    for (int i = 0; i < 100000; ++i) content += "/Span <</MCID 1>> BDC ";
    content += "BT /F1 1 Tf ";
    for (int i = 0; i < 100000; ++i) content += "(x) Tj ";
    content += "ET";
    const ThreadCpuTimer timer;
    auto s = run_page(content, "<< /Font << /F1 << /Type /Font /Subtype /Type1 >> >> >>");
    EXPECT_LT(timer.elapsed(), time_bound(3));
    EXPECT_TRUE(s.untagged_content.empty());
    ASSERT_EQ(s.fonts.size(), 1u);
    EXPECT_EQ(s.fonts[0].shown_bytes.size(), 100000u);
    // Equal runs are kept once.
    ASSERT_EQ(s.fonts[0].text_runs.size(), 1u);
    // The run takes its marked-content id from the open sequences, all of which carry MCID 1.
    EXPECT_EQ(s.fonts[0].text_runs.back().marked_content_id, 1);
}

// A long stream runs a piece at a time: open sequences and the graphics state
// carry over from piece to piece, and every finding is counted.
TEST(ContentTagging, LongStreamsRunPieceByPiece) {
    std::string content = "q /P <</MCID 0>> BDC ";
    // The 20,000 fills inside the MCID sequence are tagged. Once EMC closes it, the 30,000 fills
    // that follow are untagged, and the final unmatched Q must not end the run.
    for (int i = 0; i < 20000; ++i) content += "0 0 1 1 re f ";
    content += "2147483648 0 Td EMC Q ";
    for (int i = 0; i < 30000; ++i) content += "0 0 1 1 re f ";
    content += "Q";
    auto s = run_page(content);
    EXPECT_EQ(s.untagged_content.size(), 30000u);
    EXPECT_EQ(s.untagged_content.front().description,
              "page 1 contains path painting that is neither /Artifact nor tagged real content");
    // All 30,000 findings share one description.
    EXPECT_TRUE(s.untagged_content.all_alike());
    EXPECT_EQ(s.out_of_range_integers.size(), 1u);

    // One operation of more tokens than the reader is given at once: the
    // stream is refused like one the parser rejects, and nothing runs.
    std::string array = "0 0 1 1 re f BT [";
    // The TJ array holds 200,000 operands in a single operation, so even the tagged-looking fill
    // before it does not run.
    for (int i = 0; i < 200000; ++i) array += "0 ";
    array += "] TJ ET";
    auto refused = run_page(array);
    EXPECT_TRUE(refused.untagged_content.empty());
}

TEST(ContentTagging, SequencesSpanStreamsAndForms) {
    PdfFile f;
    // The form's text comes before any sequence of its own, so whether it is tagged depends on the
    // caller.
    int form = f.stream("BT /F1 9 Tf (in form) Tj ET /P <</MCID 7>> BDC EMC", "/Subtype /Form");
    // The sequence opens in the first content stream and closes in the second, so on page 1 the
    // form's text is inside it.
    int first = f.stream("/P <</MCID 0>> BDC");
    int second = f.stream("BT /F1 9 Tf (x) Tj ET /Fm0 Do EMC");
    f.page("[" + ref_text(first) + " " + ref_text(second) + "]",
           "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> /XObject << /Fm0 " +
               ref_text(form) + " >> >>");
    f.page(ref_text(f.stream("/Fm0 Do")), "<< /XObject << /Fm0 " + ref_text(form) + " >> >>");
    auto pdf = load_pdf(f.build());
    auto r = execute(pdf);
    ASSERT_TRUE(r.ok());
    // On page 2 the form's text is outside any sequence.
    EXPECT_EQ(descriptions(r->untagged_content),
              std::vector<std::string>{
                  "page 2/XObject /Fm0 contains text that is neither /Artifact nor tagged real content"});
    // The finding is attributed to the form object, not to the page's content stream.
    EXPECT_EQ(r->untagged_content[0].object_id, oid(static_cast<std::uint32_t>(form)));
    const auto& use = r->form_xobjects.at(oid(static_cast<std::uint32_t>(form)));
    EXPECT_TRUE(use.contains_mcid);
    EXPECT_EQ(use.references, 2u);
    // The form resolves F1 from the page: an inherited resource.
    EXPECT_EQ(descriptions(r->inherited_resources),
              std::vector<std::string>{"page 1/XObject /Fm0 refers to resources inherited from its page: F1"});
}

TEST(ContentTagging, TextRunsAndLanguage) {
    PdfFile f;
    int font = f.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const std::string content =
        "BT /F1 12 Tf (plain) Tj "
        "/P <</MCID 4 /Lang (en-US)>> BDC (a) Tj EMC "
        "/Span <</ActualText (x) /Alt (y) /E (z)>> BDC [(b) 5 (c)] TJ EMC "
        "/P <</MCID 5>> BDC 3 Tr (hidden) Tj 0 Tr EMC "
        "/F2 10 Tf (d) ' ET "
        "/P <</Lang (1de)>> DP /P <</Lang ()>> DP";
    int page = f.page(ref_text(f.stream(content)),
                      "<< /Font << /F1 " + ref_text(font) + " /F2 << /Type /Font /Subtype /Type1 >> >> >>");
    auto pdf = load_pdf(f.build());
    // Only MCID 5 on this page has a language from the structure tree.
    TaggedTextLanguage tagged{{oid(static_cast<std::uint32_t>(page)), 5}};
    auto r = execute(pdf, {}, nullptr, tagged);
    ASSERT_TRUE(r.ok());

    ASSERT_EQ(r->fonts.size(), 2u);
    const FontUse& f1 = r->fonts[0];
    EXPECT_EQ(f1.description, "font object " + std::to_string(font) + " 0");
    // F1 shows "plain", "a", "b" and "c". "d" is shown with F2 and belongs to the second font.
    EXPECT_EQ(f1.shown_bytes, "plainabc");  // the invisible run adds no bytes
    // Four runs: "plain", "a" under MCID 4, "bc" under the Span, and the hidden run under MCID 5.
    ASSERT_EQ(f1.text_runs.size(), 4u);
    EXPECT_EQ(f1.text_runs[1].marked_content_id, 4);
    EXPECT_TRUE(f1.text_runs[2].actual_text_present);
    EXPECT_EQ(f1.text_runs[3].shown_bytes, "hidden");
    EXPECT_EQ(f1.text_runs[3].page_object_id, oid(static_cast<std::uint32_t>(page)));
    // F2 is written inline in the resources, so it is described by its name and page.
    EXPECT_EQ(r->fonts[1].description, "direct font /F2 in page 1");

    // Text without a language: "plain", the Span's text and the quote
    // operator's; the MCID 5 run inherits one from the structure tree.
    EXPECT_EQ(r->text_language_failures.size(), 3u);
    EXPECT_EQ(r->text_language_failures[0].description, "page 1 text has no local, inherited, or catalog /Lang");
    EXPECT_EQ(
        descriptions(r->span_actual_text_language_failures),
        std::vector<std::string>{"page 1 Span marked content /ActualText has no local, inherited, or catalog /Lang"});
    EXPECT_EQ(r->span_alt_text_language_failures.size(), 1u);
    EXPECT_EQ(r->span_expansion_text_language_failures.size(), 1u);
    // "1de" fails every grammar; the empty tag only PDF/UA-1's.
    const auto& languages = r->marked_content_languages;
    // The same recorded languages are judged by each grammar predicate passed in.
    EXPECT_EQ(descriptions(language_tag_failures(languages, is_language_tag)),
              std::vector<std::string>{
                  "page 1 marked-content property list /Lang is not an RFC 1766 language identifier"});
    EXPECT_EQ(language_tag_failures(languages, is_language_tag_pdfa23).size(), 1u);
    EXPECT_EQ(language_tag_failures(languages, is_language_tag_pdfua1).size(), 2u);
}

// ---------------------------------------------------------------------------
// Graphics state, colour and resources

TEST(ContentGraphics, StateNestingColourAndOverprint) {
    // Depth 28 passes and 29 is the first reported. Each deeper level adds one finding, so 31
    // gives three.
    auto nesting = [](int saves) {
        std::string q;
        for (int i = 0; i < saves; ++i) q += "q ";
        return run_page(q);
    };
    EXPECT_TRUE(nesting(28).excessive_graphics_state_nesting.empty());
    EXPECT_EQ(descriptions(nesting(29).excessive_graphics_state_nesting),
              std::vector<std::string>{"page 1 reaches graphics-state nesting depth 29"});
    EXPECT_EQ(nesting(31).excessive_graphics_state_nesting.size(), 3u);
    // Unmatched Q operators lower nothing below zero, so the later q starts again at depth 1.
    EXPECT_TRUE(run_page("q Q Q Q q Q").excessive_graphics_state_nesting.empty());

    PdfFile f;
    std::string saves;
    for (int i = 0; i < 11; ++i) saves += "q ";
    f.page(ref_text(f.stream(saves)));
    auto pdf = load_pdf(f.build());
    SafetyLimits limits;
    // Eleven saves exceed a depth limit of 10, so graphics-state nesting also counts against the
    // configured reference depth.
    limits.max_reference_depth = 10;
    auto r = execute(pdf, limits);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, PdfError::Kind::ReferenceDepth);

    // ICCBased CMYK with overprinting and a non-zero overprint mode.
    PdfFile g;
    // An ICC profile with /N 4 is treated as CMYK.
    int icc = g.stream("profile", "/N 4");
    auto resources = [&](int opm) {
        return "<< /ColorSpace << /CS0 [/ICCBased " + ref_text(icc) + "] >> /ExtGState << /GS0 << /op true /OPM " +
               std::to_string(opm) + " >> >> >>";
    };
    int on = g.stream("/CS0 cs /GS0 gs 0 0 1 1 re f 0 0 1 1 re S");
    // Both pages run the same stream, but only page 1's OPM 1 is reported. The two different
    // inline ExtGState dictionaries give two entries.
    g.page(ref_text(on), resources(1));
    g.page(ref_text(on), resources(0));
    auto loaded = load_pdf(g.build());
    auto s = execute(loaded);
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(descriptions(s->icc_cmyk_overprint),
              std::vector<std::string>{"page 1 paints ICCBased CMYK with overprint mode 1 and enabled overprinting"});
    EXPECT_EQ(s->extgstates.size(), 2u);

    // Setting the fill with g avoids default gray. A B operation strokes as well and still reaches
    // the default stroke colour unless CS sets it first.
    EXPECT_FALSE(run_page("0 g 0 0 1 1 re f").uses_default_gray);
    EXPECT_TRUE(run_page("0 0 1 1 re f").uses_default_gray);
    EXPECT_TRUE(run_page("0 g 0 0 1 1 re B").uses_default_gray);
    EXPECT_FALSE(run_page("/DeviceRGB CS 0 g 0 0 1 1 re B").uses_default_gray);
}

TEST(ContentGraphics, ColourSpacesThroughResources) {
    // Five selections: CS0 as DeviceRGB, CS1 with its alternate name resolved to DeviceRGB, the 0
    // g fill routed through the /DefaultGray resource, Pattern, and the Indexed space with its
    // base resolved.
    auto s = run_page("/CS0 cs /CS1 CS 0 g /Pattern cs /Idx cs",
                      "<< /ColorSpace << /CS0 /DeviceRGB /CS1 [/Separation /Spot /CS0 0] /DefaultGray [/CalGray << "
                      "/WhitePoint [1 1 1] >>] /Idx [/Indexed /CS0 1 <000000FFFFFF>] >> >>");
    ASSERT_EQ(s.selected_color_spaces.size(), 5u);
    EXPECT_TRUE(s.selected_color_spaces[0].value.is_name("DeviceRGB"));
    EXPECT_EQ(s.selected_color_spaces[0].context, "page 1/cs");
    const PdfArray& separation = *s.selected_color_spaces[1].value.as_array();
    EXPECT_TRUE(separation[2].is_name("DeviceRGB"));
    EXPECT_EQ(s.selected_color_spaces[2].context, "page 1/DefaultGray");
    EXPECT_TRUE((*s.selected_color_spaces[2].value.as_array())[0].is_name("CalGray"));
    EXPECT_TRUE(s.selected_color_spaces[3].value.is_name("Pattern"));
    EXPECT_TRUE((*s.selected_color_spaces[4].value.as_array())[1].is_name("DeviceRGB"));

    // A repeat of the same space in the same context is kept once, and so is
    // a graphics-state dictionary applied again.
    auto repeated = run_page("/CS0 cs /CS1 cs /CS0 cs /CS1 cs 0 g 0 g /GS0 gs /GS0 gs q /CS0 cs Q",
                             "<< /ColorSpace << /CS0 /DeviceRGB /CS1 [/Separation /Spot /CS0 0] >> "
                             "/ExtGState << /GS0 << /CA 1 >> >> >>");
    std::vector<std::string> contexts;
    for (const auto& c : repeated.selected_color_spaces) contexts.push_back(c.context);
    // /CS0 and /CS1 both appear under the cs context as distinct values, then DefaultGray once.
    // Repeated selections, repeated gs calls and the CS0 again inside q...Q add nothing.
    EXPECT_EQ(contexts, (std::vector<std::string>{"page 1/cs", "page 1/cs", "page 1/DefaultGray"}));
    EXPECT_EQ(repeated.extgstates.size(), 1u);
}

TEST(ContentGraphics, EachDirectResourceIsItsOwnEntry) {
    // Two direct graphics-state dictionaries and two direct fonts of one
    // stream: each is kept, and each font with the bytes it showed.
    auto s = run_page("/GS0 gs /GS1 gs /GS0 gs BT /F1 9 Tf (a) Tj /F2 9 Tf (b) Tj /F1 9 Tf (c) Tj ET",
                      "<< /ExtGState << /GS0 << /CA 1 >> /GS1 << /ca 0.5 >> >> "
                      "/Font << /F1 << /Type /Font /Subtype /Type1 >> /F2 << /Type /Font /Subtype /TrueType >> >> >>");
    ASSERT_EQ(s.extgstates.size(), 2u);
    EXPECT_TRUE(s.extgstates[1].dictionary.contains("ca"));
    // Inline dictionaries with no object number still receive distinct keys.
    EXPECT_NE(s.extgstates[0].key, s.extgstates[1].key);
    ASSERT_EQ(s.fonts.size(), 2u);
    EXPECT_EQ(s.fonts[0].description, "direct font /F1 in page 1");
    EXPECT_EQ(s.fonts[0].shown_bytes, "ac");
    EXPECT_EQ(s.fonts[1].description, "direct font /F2 in page 1");
    EXPECT_EQ(s.fonts[1].shown_bytes, "b");
}

TEST(ContentGraphics, InheritedResourcesTransparencyAndOperators) {
    PdfFile f;
    int content = f.stream("BT /F1 12 Tf (x) Tj ET /GS0 gs foo 1 0 0 1 0 0 cm /Weird ri");
    // Both pages leave /Resources out, so F1 and GS0 come from the page tree's /Resources given to
    // build.
    f.page(ref_text(content), "");  // no /Resources: inherited from the page tree
    // Only page 2 has a transparency group, and its /CS is recorded under the Group context.
    f.page(ref_text(content), "", "/Group << /S /Transparency /CS /DeviceRGB >>");
    auto pdf = load_pdf(f.build("", "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 >> >> /ExtGState << "
                                    "/GS0 << /CA 0.5 >> >> >>"));
    auto r = execute(pdf);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(descriptions(r->inherited_resources),
              (std::vector<std::string>{"page 1 refers to resources inherited from its page: F1, GS0",
                                        "page 2 refers to resources inherited from its page: F1, GS0"}));
    EXPECT_EQ(r->inherited_resources[0].object_id, oid(static_cast<std::uint32_t>(content)));
    EXPECT_EQ(r->pages_with_transparency, (std::set<std::uint32_t>{1, 2}));
    // Each undefined operator and invalid intent is kept once, with the first page that used it,
    // although both pages run the same stream.
    EXPECT_EQ(r->undefined_operators, (std::map<std::string, std::string>{{"foo", "page 1"}}));
    EXPECT_EQ(r->invalid_rendering_intents, (std::map<std::string, std::string>{{"Weird", "page 1"}}));
    EXPECT_EQ(r->selected_color_spaces.back().context, "page 2/Group");
}

TEST(ContentGraphics, UnbalancedStreamKeepsItsInlineImages) {
    // The string is never closed, so nothing after the inline image runs, but the inline image's
    // findings are kept.
    auto s = run_page("BI /F /LZW /I true ID x EI (abc Tj foo");
    EXPECT_EQ(s.inline_image_lzw_context, "page 1/inline image");
    EXPECT_EQ(s.inline_image_invalid_filter_context, "page 1/inline image");
    EXPECT_EQ(s.inline_image_interpolate_context, "page 1/inline image");
    EXPECT_TRUE(s.undefined_operators.empty());
    EXPECT_TRUE(s.untagged_content.empty());
}

TEST(ContentGraphics, Type3GlyphsRunOncePerShowingOperator) {
    PdfFile f;
    // The glyph starting with d0 keeps its colour operators, while the one starting with d1 is
    // uncoloured.
    int coloured = f.stream("1000 0 d0 1 0 0 rg 0 0 1 1 re f");
    int uncoloured = f.stream("1000 0 0 0 750 750 d1 1 0 0 rg 0 0 1 1 re f");
    // Differences maps 97 to a and 98 to b. Code 99 falls back to the WinAnsi base encoding for c.
    int font = f.add("<< /Type /Font /Subtype /Type3 /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [97 "
                     "/a /b] >> /CharProcs << /a " + ref_text(coloured) + " /b " + ref_text(uncoloured) +
                     " /c " + ref_text(coloured) + " >> >>");
    f.page(ref_text(f.stream("BT /T3 1 Tf (abab) Tj (c) Tj ET")), "<< /Font << /T3 " + ref_text(font) + " >> >>");
    auto pdf = load_pdf(f.build());
    auto r = execute(pdf);
    ASSERT_TRUE(r.ok());
    // a runs once however often it is shown; b starts with d1, so its colour
    // operators are ignored; c comes from the base encoding.
    std::vector<std::string> contexts;
    for (const auto& cs : r->selected_color_spaces) contexts.push_back(cs.context);
    const std::string prefix = "font object " + std::to_string(font) + " 0/CharProc /";
    // Only the two d0 glyphs select colour, and a is listed once although it is shown twice.
    EXPECT_EQ(contexts, (std::vector<std::string>{prefix + "a/DefaultRGB", prefix + "c/DefaultRGB"}));
}

TEST(ContentAnnotations, AppearancesAndFacts) {
    PdfFile f;
    int on = f.stream("0 g 0 0 1 1 re f", "/Subtype /Form /BBox [0 0 1 1]");
    int normal = f.stream("0 0 1 1 re S");  // no /Subtype: still a form as an appearance
    // A widget with a JavaScript action whose /N appearance has states On and Off, both pointing
    // at the same form, and whose /D appearance is the normal stream. A plain link annotation
    // follows.
    f.page(ref_text(f.stream("")), "<< >>",
           "/Annots [<< /Subtype /Widget /A << /S /JavaScript >> /AP << /N << /On " + ref_text(on) + " /Off " +
               ref_text(on) + " >> /D " + ref_text(normal) + " >> >> << /Subtype /Link >>]");
    auto pdf = load_pdf(f.build());
    auto r = execute(pdf);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->has_annotations);
    EXPECT_TRUE(r->has_widget_annotations);
    EXPECT_TRUE(r->has_page_or_annotation_actions);
    const XObjectUse& use = r->xobjects.at(ResourceKey{oid(static_cast<std::uint32_t>(on))});
    EXPECT_TRUE(use.appearance);
    EXPECT_FALSE(use.painted);
    // Two occurrences, one for each /N state that points at the form.
    EXPECT_EQ(use.occurrences, 2u);
    std::set<std::string> contexts;
    for (const auto& cs : r->selected_color_spaces) contexts.insert(cs.context);
    EXPECT_EQ(contexts, (std::set<std::string>{"page 1/annotation 0/appearance /N/On/DefaultGray",
                                               "page 1/annotation 0/appearance /N/Off/DefaultGray"}));
    // The /D appearance is recorded as an XObject too, though the colour contexts come only from
    // the /N states.
    EXPECT_TRUE(r->xobjects.count(ResourceKey{oid(static_cast<std::uint32_t>(normal))}));
    EXPECT_TRUE(r->untagged_content.empty());  // appearances are not page content
}

TEST(ContentPages, PageErrors) {
    PdfFile f;
    int not_a_page = f.add("[1 2 3]");
    f.page(ref_text(f.stream("")));
    auto pdf = load_pdf(f.build());
    // The page list names an array object in place of a page.
    std::vector<PageEntry> pages = {PageEntry{oid(static_cast<std::uint32_t>(not_a_page))}};
    DecodedStreamCache cache;
    auto r = execute_content(pdf.store, pages, cache, {}, SafetyLimits{});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "required object has an unexpected type: page is not a dictionary");

    // A /Parent chain that loops while looking for inherited resources.
    PdfFile g;
    int a = g.reserve(), b = g.reserve();
    // Each Pages node names the other as its parent.
    g.set(a, "<< /Type /Pages /Parent " + ref_text(b) + " >>");
    g.set(b, "<< /Type /Pages /Parent " + ref_text(a) + " >>");
    int page = g.add("<< /Type /Page /Parent " + ref_text(a) + " >>");
    auto looped = load_pdf(g.build());
    std::vector<PageEntry> one = {PageEntry{oid(static_cast<std::uint32_t>(page))}};
    auto e = execute_content(looped.store, one, cache, {}, SafetyLimits{});
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error().kind, PdfError::Kind::ReferenceCycle);
}

}  // namespace
}  // namespace orlune
