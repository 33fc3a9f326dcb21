// The document-features inspector: catalog facts and forbidden entries, page
// boundaries, optional content, embedded and associated files, and hostile
// name trees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orlune/files/document_features.h"
#include "orlune/files/file_spec.h"
#include "support/content_fixtures.h"
#include "support/time_bounds.h"

namespace orlune {
namespace {

using namespace orlune::testing;

// These demand masks are passed to the inspector unchanged. Their effect shows only through the
// tests below: for example, the associated-file checks run under kPdfA3b and not under kPdfA2b,
// and the /EF check on name-tree entries runs under kPdfA1b and not under kPdfUa1.
constexpr FeatureDemand kPdfA1b = 0x0080;
constexpr FeatureDemand kPdfA2b = 0x0E64;
constexpr FeatureDemand kPdfA3b = 0x1664;
constexpr FeatureDemand kPdfUa1 = 0x0333;

// Reduces a failure list to its descriptions in kept() order, so a test can compare a whole list
// with EXPECT_EQ and see every message when they differ.
std::vector<std::string> texts(const RuleFailureList& list) {
    std::vector<std::string> out;
    for (const RuleFailure& f : list.kept()) out.push_back(f.description);
    return out;
}

// Loads the bytes with the fixture loader and runs the inspector on the resulting store and page
// list. Limits and judge default to empty-constructed values, so only tests that depend on a bound
// or on the embedded-file verdict need to pass them.
Result<DocumentFeatureSummary, PdfError> inspect_bytes(const std::string& bytes, FeatureDemand demand,
                                                       const SafetyLimits& limits = {},
                                                       const EmbeddedFileJudge& judge = {}) {
    LoadedPdf pdf = load_pdf(bytes);
    return document_features::inspect(pdf.store, pdf.pages, limits, demand, judge);
}

// For tests that expect the inspection to succeed.
DocumentFeatureSummary inspected(const std::string& bytes, FeatureDemand demand,
                                 const EmbeddedFileJudge& judge = {}) {
    auto r = inspect_bytes(bytes, demand, {}, judge);
    // A failed inspection becomes a non-fatal failure carrying the error message, and an empty
    // summary is returned, so the caller's later expectations still run and fail instead of
    // reading an error value.
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
    return r.ok() ? std::move(r).value() : DocumentFeatureSummary{};
}

// One page with the given extra entries, and the catalog's extra entries.
std::string one_page(const std::string& page_extra, const std::string& catalog_extra = "",
                     const std::string& pages_extra = "") {
    PdfFile f;
    f.page("", "<< >>", page_extra);
    return f.build(catalog_extra, pages_extra);
}

// ---------------------------------------------------------------------------
// Catalog

TEST(DocumentFeatures, CatalogFacts) {
    // The catalog is object 1 and the page is object 3. Catalog findings therefore carry {1, 0},
    // and /MarkInfo 3 0 R resolves to the page dictionary. The /OpenAction with /S /JavaScript is
    // what this catalog offers as an action candidate.
    const auto s = inspected(one_page("", "/Lang (en-US) /MarkInfo 3 0 R /ViewerPreferences << /DisplayDocTitle true >> "
                                          "/OpenAction << /S /JavaScript >>"),
                             kPdfUa1);
    ASSERT_TRUE(s.catalog_id);
    EXPECT_EQ(s.catalog_id->object_number, 1u);
    EXPECT_TRUE(s.catalog_contains_lang);
    EXPECT_TRUE(s.catalog_has_action_candidates);
    EXPECT_FALSE(s.catalog_has_acro_form);
    // /MarkInfo 3 0 R is the page here: a dictionary without /Marked.
    EXPECT_EQ(s.mark_info_object_id, (PdfObjectId{3, 0}));
    EXPECT_TRUE(s.mark_info_is_dictionary);
    EXPECT_EQ(s.marked, std::nullopt);
    // /ViewerPreferences is written inline, so it has no object id, yet it is still recognised as
    // a dictionary and its /DisplayDocTitle is read.
    EXPECT_FALSE(s.viewer_preferences_object_id);
    EXPECT_TRUE(s.viewer_preferences_is_dictionary);
    EXPECT_EQ(s.display_doc_title, true);
    EXPECT_TRUE(dictionary_language_tag_failures(s.dictionary_languages, is_language_tag_pdfua1).empty());

    // /Lang null counts as no /Lang. Action candidates are reported here too, although this
    // catalog has no /OpenAction. A one-element array for /ViewerPreferences is not taken as a
    // dictionary.
    const auto bare = inspected(one_page("", "/Lang null /MarkInfo << /Marked true /Suspects false >> "
                                             "/ViewerPreferences [1] /AcroForm << >>"),
                                kPdfUa1);
    EXPECT_FALSE(bare.catalog_contains_lang);
    EXPECT_TRUE(bare.catalog_has_acro_form && bare.catalog_has_action_candidates);
    EXPECT_EQ(bare.marked, true);
    EXPECT_EQ(bare.suspects, false);
    EXPECT_FALSE(bare.viewer_preferences_is_dictionary);
}

TEST(DocumentFeatures, CatalogLanguageUnderEachGrammar) {
    // "en-1" passes the PDF/A-2/3 and PDF/UA-1 grammars, not RFC 1766; the
    // empty tag fails only PDF/UA-1.
    const std::string message = "document catalog /Lang is not an RFC 1766 language identifier";
    // Wrapping the free function lets one inspected summary be judged under each grammar predicate
    // without inspecting the bytes again.
    const auto judged = [](const DocumentFeatureSummary& s, LanguageTagPredicate grammar) {
        return dictionary_language_tag_failures(s.dictionary_languages, grammar);
    };
    auto digits = inspected(one_page("", "/Lang (en-1)"), kPdfUa1);
    EXPECT_EQ(texts(judged(digits, is_language_tag)), std::vector<std::string>{message});
    EXPECT_TRUE(judged(digits, is_language_tag_pdfa23).empty());
    EXPECT_TRUE(judged(digits, is_language_tag_pdfua1).empty());
    // Guards the front() call below, which would be undefined on an empty list.
    ASSERT_FALSE(judged(digits, is_language_tag).empty());
    EXPECT_EQ(judged(digits, is_language_tag).front().object_id, (PdfObjectId{1, 0}));
    // The failure text names RFC 1766 whichever grammar rejects the tag, so the message alone does
    // not tell which predicate failed.
    auto empty = inspected(one_page("", "/Lang ()"), kPdfUa1);
    EXPECT_TRUE(judged(empty, is_language_tag).empty());
    EXPECT_EQ(texts(judged(empty, is_language_tag_pdfua1)), std::vector<std::string>{message});
}

TEST(DocumentFeatures, ForbiddenCatalogEntries) {
    struct Case {
        std::string catalog;
        std::vector<std::string> found;  // every finding, of any list
    };
    const std::string rendering = "document catalog contains a non-false /NeedsRendering value";
    const std::string perms = "permissions dictionary contains a key other than /UR3 or /DocMDP";
    // Null values count as absent, for /NeedsRendering, /Requirements and /XFA alike, while any
    // non-boolean value such as 0 counts as non-false. /Perms is judged only by its keys; its
    // values all point at the page object.
    const std::vector<Case> cases = {
        {"/NeedsRendering false", {}},
        {"/NeedsRendering null", {}},
        {"/NeedsRendering true", {rendering}},
        {"/NeedsRendering 0", {rendering}},
        {"/NeedsRendering 4 0 R", {rendering}},  // judged as written
        {"/Requirements [<< /Type /Requirement >>]", {"document catalog contains /Requirements"}},
        {"/Requirements null", {}},
        {"/Names << /AlternatePresentations << >> >>", {"document name dictionary contains /AlternatePresentations"}},
        {"/AcroForm << /Fields [] /XFA (x) >>", {"the catalog AcroForm contains /XFA"}},
        {"/AcroForm << /Fields [] /XFA null >>", {}},
        {"/Perms << /DocMDP 3 0 R /UR3 3 0 R >>", {}},
        {"/Perms << /DocMDP 3 0 R /UR3 3 0 R /UR 3 0 R >>", {perms}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.catalog);
        PdfFile f;
        f.page("", "<< >>");
        // This becomes object 4, holding false. The /NeedsRendering 4 0 R case is still flagged,
        // which shows that the reference is not followed to its value.
        f.add("false");
        const auto s = inspected(f.build(c.catalog), kPdfA2b);
        std::vector<std::string> found;
        // All six lists are collected in a fixed order. A finding that lands in an unexpected list
        // still fails the case, and an empty expectation proves that no list fired.
        for (const auto* list : {&s.catalog_with_needs_rendering, &s.catalog_with_requirements,
                                 &s.catalog_with_alternate_presentations, &s.acro_forms_with_xfa,
                                 &s.permissions_with_invalid_keys, &s.signature_refs_with_digest_keys}) {
            for (const auto& t : texts(*list)) found.push_back(t);
        }
        EXPECT_EQ(found, c.found);
    }
}

TEST(DocumentFeatures, SignatureDigestKeysOnlyWithDocMdp) {
    // Object 4: a signature whose reference dictionary names a digest method.
    auto build = [](const std::string& perms) {
        PdfFile f;
        f.page("", "<< >>");
        f.add("<< /Type /Sig /Reference [<< /TransformMethod /DocMDP /DigestMethod /MD5 >>] >>");
        return f.build(perms);
    };
    // With /DocMDP pointing at signature 4, the digest key is reported against {4, 0}. With only
    // /UR3 the same signature raises nothing.
    const auto with = inspected(build("/Perms << /DocMDP 4 0 R >>"), kPdfA2b);
    ASSERT_EQ(with.signature_refs_with_digest_keys.size(), 1u);
    EXPECT_EQ(with.signature_refs_with_digest_keys.front().description,
              "signature reference contains a forbidden digest key in the presence of DocMDP");
    EXPECT_EQ(with.signature_refs_with_digest_keys.front().object_id, (PdfObjectId{4, 0}));
    EXPECT_TRUE(inspected(build("/Perms << /UR3 4 0 R >>"), kPdfA2b).signature_refs_with_digest_keys.empty());
}

// ---------------------------------------------------------------------------
// Pages

TEST(DocumentFeatures, PageBoundaries) {
    struct Case {
        std::string page, pages;
        std::vector<std::string> found;
    };
    // In these cases the size is the absolute difference of the corners. [10 10 7 14410] gives 3
    // by 14400 and passes, 14410.5 gives a height of 14400.5 and fails, and a width of 2 fails. A
    // box with five elements or a non-number entry fails, and a null box counts as absent. A
    // page's own /ArtBox hides a bad one on its parent.
    const std::vector<Case> cases = {
        {"/MediaBox [0 0 2 800]", "", {"page 1 has an invalid /MediaBox size"}},
        {"/MediaBox [0 0 3 14400]", "", {}},
        {"/MediaBox [10 10 7 14410]", "", {}},
        {"/MediaBox [10 10 7 14410.5]", "", {"page 1 has an invalid /MediaBox size"}},
        {"/MediaBox [0 0 612 792] /CropBox [0 0 10 10 10]", "", {"page 1 has an invalid /CropBox size"}},
        {"/MediaBox [0 0 612 792] /BleedBox [0 0 (a) 10]", "", {"page 1 has an invalid /BleedBox size"}},
        {"/MediaBox [0 0 612 792] /TrimBox null", "", {}},
        // Inherited from the page tree node when the page has none.
        {"/MediaBox [0 0 612 792]", "/CropBox [0 0 1 1]", {"page 1 has an invalid /CropBox size"}},
        {"/MediaBox [0 0 612 792] /ArtBox [0 0 20 20]", "/ArtBox [0 0 1 1]", {}},
        {"/MediaBox [0 0 612 792] /PresSteps << >>", "", {"page 1 contains /PresSteps"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page + " | " + c.pages);
        // PdfFile::page writes its own MediaBox, so the page is written here.
        std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>",
                                           "<< /Type /Pages /Kids [3 0 R] /Count 1 " + c.pages + " >>",
                                           "<< /Type /Page /Parent 2 0 R /Resources << >> " + c.page + " >>"};
        // The bodies become objects 1, 2 and 3 in order, matching their references. Every boundary
        // failure carries the page id {3, 0}, even when the box was inherited from node 2.
        const auto s = inspected(pdf_from_bodies(bodies), kPdfA2b);
        std::vector<std::string> found = texts(s.invalid_page_boundaries);
        for (const auto& t : texts(s.pages_with_pres_steps)) found.push_back(t);
        EXPECT_EQ(found, c.found);
        for (const auto& failure : s.invalid_page_boundaries.kept()) EXPECT_EQ(failure.object_id, (PdfObjectId{3, 0}));
    }
}

TEST(DocumentFeatures, ParentCyclesEndTheBoxSearch) {
    // The page's /Parent leads to a node whose /Parent leads back.
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>",
                                       "<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 4 0 R >>",
                                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
                                       "<< /Parent 2 0 R /CropBox [0 0 1 1] >>"};
    // The bad /CropBox is found two /Parent steps up, on object 4, which no /Kids lists. The
    // inspection still succeeds with exactly that one finding, despite the cycle back to node 2.
    const auto s = inspected(pdf_from_bodies(bodies), kPdfA2b);
    EXPECT_EQ(texts(s.invalid_page_boundaries), std::vector<std::string>{"page 1 has an invalid /CropBox size"});
}

// ---------------------------------------------------------------------------
// Optional content

TEST(DocumentFeatures, OptionalContentConfigurations) {
    struct Case {
        std::string properties;
        FeatureDemand demand;
        std::vector<std::string> found;  // names, duplicates, orders, AS, in that order
    };
    // Objects 4 and 5 are the two OCG dictionaries added in the loop; the page is object 3.
    const std::string groups = "/OCGs [4 0 R 5 0 R] ";
    // /D is configuration 0 and the /Configs entries follow from 1. In the fifth case the dangling
    // 9 0 R raises nothing and takes no number, so the inline dictionary is configuration 1.
    // Duplicate names are reported under kPdfA2b but not under kPdfUa1, while /AS is reported
    // under both. A configuration without /Order is not reported for omitting an OCG, and nested
    // /Order arrays count every OCG they reach.
    const std::vector<Case> cases = {
        {groups + "/D << /Name (A) >> /Configs [<< /Name (A) >>]",
         kPdfA2b,
         {"optional-content configuration 1 duplicates /Name A"}},
        {groups + "/D << /Name (A) >> /Configs [<< /Name (A) >>]", kPdfUa1, {}},
        {groups + "/D << /Order [[4 0 R [5 0 R]]] /Name (A) >>", kPdfA2b, {}},
        {groups + "/D << /Order [4 0 R] /Name (A) >>", kPdfA2b, {"optional-content configuration 0 /Order omits an OCG"}},
        {groups + "/D << /Order [] >> /Configs [9 0 R << /Name () /AS [] >>]",
         kPdfA2b,
         {"optional-content configuration 0 has no nonempty /Name",
          "optional-content configuration 1 has no nonempty /Name",
          "optional-content configuration 0 /Order omits an OCG", "optional-content configuration 1 contains /AS"}},
        {groups + "/D << /Name (A) /AS [] >>", kPdfUa1, {"optional-content configuration 0 contains /AS"}},
        // Invalid UTF-8 in the name is shown with replacement characters.
        {groups + "/D << /Name <FF> >> /Configs [<< /Name <FF> >>]",
         kPdfA2b,
         {"optional-content configuration 1 duplicates /Name \xEF\xBF\xBD"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.properties);
        PdfFile f;
        f.page("", "<< >>");
        f.add("<< /Type /OCG /Name (one) >>");
        f.add("<< /Type /OCG /Name (two) >>");
        const auto s = inspected(f.build("/OCProperties << " + c.properties + " >>"), c.demand);
        // Every case lists /OCGs, so optional content is detected whatever the findings.
        EXPECT_TRUE(s.contains_optional_content);
        std::vector<std::string> found;
        for (const auto* list : {&s.optional_content_missing_names, &s.optional_content_duplicate_names,
                                 &s.optional_content_invalid_orders, &s.optional_content_as_entries}) {
            for (const auto& t : texts(*list)) found.push_back(t);
        }
        EXPECT_EQ(found, c.found);
    }
}

// ---------------------------------------------------------------------------
// Embedded and associated files

TEST(DocumentFeatures, MimeTypes) {
    EXPECT_TRUE(is_mime_type("application/pdf"));
    EXPECT_TRUE(is_mime_type("text/xml"));
    // As these cases show, a valid type has exactly one slash with both halves non-empty, and the
    // subtype may contain '.', '-', '+' and '_'. A space, a second slash or a non-ASCII byte makes
    // the type invalid.
    EXPECT_TRUE(is_mime_type("application/vnd.ms-excel+xml_x"));
    for (const char* bad : {"pdf", "text/plain/x", "/pdf", "application/", "", "text/pl ain", "t\xC3\xA9xt/xml"}) {
        EXPECT_FALSE(is_mime_type(bad)) << bad;
    }
}

// Catalog /AF, a file specification (object 4) and its embedded stream
// (object 5), with the given extra entries on each.
std::string with_attachment(const std::string& catalog, const std::string& spec, const std::string& stream_entries,
                            const std::string& data = "<invoice/>") {
    // The page is object 3, the specification is object 4 and the embedded stream is object 5. /F
    // and /UF both point at object 5, so stream-level findings appear once per key.
    PdfFile f;
    f.page("", "<< >>");
    f.add("<< /Type /Filespec " + spec + " /EF << /F 5 0 R /UF 5 0 R >> >>");
    f.stream(data, "/Type /EmbeddedFile " + stream_entries);
    return f.build(catalog);
}

TEST(DocumentFeatures, PdfA3AssociatedFiles) {
    const std::string good_spec = "/F (invoice.xml) /UF (invoice.xml) /AFRelationship /Alternative";
    // #2F in a PDF name is an escaped slash, so the subtype reads as text/xml.
    const auto good = inspected(with_attachment("/AF [4 0 R]", good_spec, "/Subtype /text#2Fxml"), kPdfA3b);
    for (const auto* list : {&good.file_specs_missing_f_or_uf, &good.file_specs_missing_af_relationship,
                             &good.file_specs_not_associated, &good.embedded_files_with_invalid_mime}) {
        // gtest evaluates the streamed message only when the expectation fails, so [0] is read
        // only from a non-empty list.
        EXPECT_TRUE(list->empty()) << texts(*list)[0];
    }
    // The /AF array in an object of its own: its elements count.
    PdfFile held;
    held.page("", "<< >>");
    held.add("<< /Type /Filespec " + good_spec + " /EF << /F 5 0 R >> >>");
    held.stream("<a/>", "/Type /EmbeddedFile /Subtype /text#2Fxml");
    held.add("[4 0 R]");
    EXPECT_TRUE(inspected(held.build("/AF 6 0 R"), kPdfA3b).file_specs_not_associated.empty());

    // /AF holds only an inline specification, so object 4 is left unassociated. Object 4 has /F
    // but no /UF, and /pdf has no slash, so both keys of stream 5 are reported as lacking a valid
    // MIME type.
    const auto bad = inspected(with_attachment("/AF [<< /Type /Filespec >>]", "/F (invoice.xml)", "/Subtype /pdf"),
                               kPdfA3b);
    EXPECT_EQ(texts(bad.file_specs_missing_f_or_uf),
              std::vector<std::string>{"embedded-file specification is missing /F or /UF"});
    EXPECT_EQ(texts(bad.file_specs_missing_af_relationship),
              std::vector<std::string>{"associated-file specification is missing /AFRelationship"});
    EXPECT_EQ(texts(bad.file_specs_not_associated),
              std::vector<std::string>{"embedded-file specification is not referenced by an /AF association"});
    EXPECT_EQ(texts(bad.embedded_files_with_invalid_mime),
              (std::vector<std::string>{"embedded-file stream /F has no valid MIME /Subtype",
                                        "embedded-file stream /UF has no valid MIME /Subtype"}));
    EXPECT_EQ(bad.file_specs_not_associated.front().object_id, (PdfObjectId{4, 0}));
    // None of this under PDF/A-2.
    const auto pdfa2 = inspected(with_attachment("", "/F (a)", ""), kPdfA2b, [](auto) { return true; });
    EXPECT_TRUE(pdfa2.file_specs_not_associated.empty() && pdfa2.embedded_files_with_invalid_mime.empty());
    EXPECT_EQ(pdfa2.file_specs_missing_f_or_uf.size(), 1u);
}

TEST(DocumentFeatures, AssociationFromAnnotationsAndXObjects) {
    // An /AF on a direct annotation, and on a form XObject stream.
    for (const std::string holder : {"annotation", "xobject"}) {
        SCOPED_TRACE(holder);
        PdfFile f;
        const bool annotation = holder == "annotation";
        // The annotation is written inline in /Annots, so its /AF has no object of its own.
        f.page("", "<< >>", annotation ? "/Annots [<< /Subtype /FileAttachment /AF [4 0 R] >>]" : "");
        f.add("<< /Type /Filespec /F (a.xml) /UF (a.xml) /AFRelationship /Data /EF << /F 5 0 R >> >>");
        f.stream("<a/>", "/Type /EmbeddedFile /Subtype /text#2Fxml");
        // The form XObject is not referenced from the page's empty /Resources, yet its /AF still
        // associates specification 4.
        if (!annotation) f.stream("", "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /AF [4 0 R]");
        const auto s = inspected(f.build(), kPdfA3b);
        EXPECT_TRUE(s.file_specs_not_associated.empty());
    }
}

TEST(DocumentFeatures, EmbeddedFilesNameTree) {
    // Object 4 is the tree's root with one kid, object 5; the kid names an
    // indirect specification (6) with an empty /UF and a direct one.
    PdfFile f;
    f.page("", "<< >>");
    // Objects 4 (root), 5 (kid), 6 (indirect specification) and 7 (the shared stream); the kid
    // names entries a and b.
    f.add("<< /Kids [5 0 R] >>");
    f.add("<< /Names [(a) 6 0 R (b) << /F (b) /UF () /EF << /F 7 0 R >> >>] >>");
    f.add("<< /Type /Filespec /F (a) /UF () /EF << /F 7 0 R >> >>");
    f.stream("data", "/Type /EmbeddedFile");
    const std::string bytes = f.build("/Names << /EmbeddedFiles 4 0 R >>");

    const std::string empty = "embedded-file specification is missing or has an empty /F or /UF";
    // Under PDF/UA both specifications have an empty /UF, while the /EF check on name-tree entries
    // is off.
    const auto ua = inspected(bytes, kPdfUa1);
    EXPECT_TRUE(ua.contains_embedded_files_name);
    // Two from the tree without ids, then the object scan's with its id.
    EXPECT_EQ(texts(ua.file_specs_missing_or_empty_f_or_uf), (std::vector<std::string>(3, empty)));
    EXPECT_FALSE(ua.file_specs_missing_or_empty_f_or_uf[0].object_id);
    EXPECT_EQ(ua.file_specs_missing_or_empty_f_or_uf[2].object_id, (PdfObjectId{6, 0}));
    EXPECT_TRUE(ua.file_specs_with_embedded_files.empty());

    // Under PDF/A-1 the findings reverse. Each name-tree specification with /EF is reported, the
    // indirect one with {6, 0} and the inline one with no id, while empty /UF values are not
    // checked.
    const auto pdfa1 = inspected(bytes, kPdfA1b);
    const std::string ef = "file specification in the EmbeddedFiles name tree contains an EF entry";
    EXPECT_EQ(texts(pdfa1.file_specs_with_embedded_files), (std::vector<std::string>{ef, ef}));
    EXPECT_EQ(pdfa1.file_specs_with_embedded_files[0].object_id, (PdfObjectId{6, 0}));
    EXPECT_FALSE(pdfa1.file_specs_with_embedded_files[1].object_id);
    EXPECT_TRUE(pdfa1.file_specs_missing_or_empty_f_or_uf.empty());
}

TEST(DocumentFeatures, HostileNameTrees) {
    // A kid pointing back at the root; a chain deeper than the limit; more
    // nodes than the object limit.
    PdfFile cycle;
    cycle.page("", "<< >>");
    cycle.add("<< /Kids [5 0 R] >>");
    cycle.add("<< /Kids [4 0 R] >>");
    // The cycle 4 → 5 → 4 makes the whole inspection fail rather than add a finding, and the
    // message names the object where the cycle closes.
    auto r = inspect_bytes(cycle.build("/Names << /EmbeddedFiles 4 0 R >>"), kPdfA1b);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "reference cycle at object 4 0");

    PdfFile chain;
    chain.page("", "<< >>");
    // Objects 4 to 43 each link to the next, and object 44 ends the chain. Forty links exceed the
    // depth limit of 16, so the inspection fails with ReferenceDepth.
    for (int i = 0; i < 40; ++i) chain.add("<< /Kids [" + std::to_string(5 + i) + " 0 R] >>");
    chain.add("<< /Names [] >>");
    SafetyLimits shallow;
    shallow.max_reference_depth = 16;
    r = inspect_bytes(chain.build("/Names << /EmbeddedFiles 4 0 R >>"), kPdfUa1, shallow);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, PdfError::Kind::ReferenceDepth);

    // A wide tree: the root lists 5000 kids, each one node; shared kids are
    // visited as often as they are listed and counted each time.
    PdfFile wide;
    wide.page("", "<< >>");
    std::string kids;
    // Five thousand references to object 5. Because each visit is counted, the limit of 1000 is
    // reached long before the list is walked, which the CPU-time bound checks.
    for (int i = 0; i < 5000; ++i) kids += "5 0 R ";
    wide.add("<< /Kids [" + kids + "] >>");
    wide.add("<< /Names [(a) << /EF << >> >>] >>");
    SafetyLimits few;
    few.max_object_count = 1000;
    const ThreadCpuTimer timer;
    r = inspect_bytes(wide.build("/Names << /EmbeddedFiles 4 0 R >>"), kPdfA1b, few);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, PdfError::Kind::TooManyObjects);
    EXPECT_LT(timer.elapsed(), time_bound(1.0));
}

TEST(DocumentFeatures, EmbeddedFilesJudgedAsPdfa) {
    // The judge sees the decoded bytes once per stream, even when /F and
    // /UF share it.
    int calls = 0;
    std::string seen;
    // Captures by reference so the test can read the call count and the last bytes seen. The judge
    // accepts only the exact text "%PDF-good".
    EmbeddedFileJudge judge = [&](std::span<const std::uint8_t> bytes) {
        ++calls;
        seen.assign(bytes.begin(), bytes.end());
        return seen == "%PDF-good";
    };
    const std::string spec = "/F (a.pdf) /UF (a.pdf)";
    // The hex data ends with the ASCIIHexDecode end marker '>'. The judge receives the decoded
    // bytes, as the check on seen confirms, and it is called once although /F and /UF both
    // reference stream 5.
    auto good = inspected(with_attachment("", spec, "/Filter /ASCIIHexDecode", "255044462D676F6F64>"), kPdfA2b, judge);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, "%PDF-good");
    EXPECT_TRUE(good.embedded_files_not_pdfa.empty());

    // Unfiltered bytes that the judge rejects produce one finding per key that references the
    // stream.
    auto bad = inspected(with_attachment("", spec, "", "\xFF\xD8\xFF\xE0 JFIF"), kPdfA2b, judge);
    EXPECT_EQ(texts(bad.embedded_files_not_pdfa),
              (std::vector<std::string>{"embedded-file stream /F",
                                        "embedded-file stream /UF"}));
    // Data that does not decode, and any data without a judge, is not PDF/A.
    calls = 0;
    EXPECT_EQ(inspected(with_attachment("", spec, "/Filter /FlateDecode", "not flate"), kPdfA2b, judge)
                  .embedded_files_not_pdfa.size(),
              2u);
    EXPECT_EQ(calls, 0);
    // Without a judge, the default-constructed one, both keys are reported as not PDF/A.
    EXPECT_EQ(inspected(with_attachment("", spec, ""), kPdfA2b).embedded_files_not_pdfa.size(), 2u);
    // Not judged under PDF/A-3.
    EXPECT_TRUE(inspected(with_attachment("", spec, ""), kPdfA3b).embedded_files_not_pdfa.empty());

    // Past the decoded-size limit the inspection ends.
    SafetyLimits small;
    // Ten data bytes against a limit of 4 end the whole inspection with an error instead of adding
    // a finding.
    small.max_decoded_stream_size = 4;
    auto r = inspect_bytes(with_attachment("", spec, "", "0123456789"), kPdfA2b, small, judge);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "an embedded file stream exceeds the decoded-size limit of 4 bytes");
}

}  // namespace
}  // namespace orlune
