// Embedded files validated as PDF/A documents through the drivers: the
// profile an embedded file declares, and the bounds on nested validation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orlune/api/validation.h"
#include "support/content_fixtures.h"
#include "support/time_bounds.h"

namespace orlune {
namespace {

using P = ValidationProfile;

std::string xmp_declaring(const std::string& part, const std::string& conformance) {
    std::string identification;
    if (!part.empty()) {
        identification = "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
                         "<pdfaid:part>" + part + "</pdfaid:part>\n<pdfaid:conformance>" + conformance +
                         "</pdfaid:conformance>\n</rdf:Description>\n";
    }
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n" +
           identification + "</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

std::string stream_object(const std::string& data, const std::string& entries) {
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A one-page document declaring PDF/A `part` and `conformance` (none when
// `part` is empty), with each attachment embedded through the EmbeddedFiles
// name tree.
std::string document(const std::string& part, const std::string& conformance,
                     const std::vector<std::string>& attachments = {}) {
    std::string names;
    std::vector<std::string> bodies = {"", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> "
                                       "/Contents 4 0 R >>",
                                       stream_object("q\nQ\n", ""),
                                       stream_object(xmp_declaring(part, conformance), "/Type /Metadata /Subtype /XML")};
    for (std::size_t k = 0; k < attachments.size(); ++k) {
        const std::string spec = std::to_string(bodies.size() + 1);
        const std::string file = std::to_string(bodies.size() + 2);
        names += "(f" + std::to_string(k) + ".pdf) " + spec + " 0 R ";
        bodies.push_back("<< /Type /Filespec /F (f.pdf) /UF (f.pdf) /EF << /F " + file + " 0 R /UF " + file +
                         " 0 R >> >>");
        bodies.push_back(stream_object(attachments[k], "/Type /EmbeddedFile /Subtype /application#2Fpdf"));
    }
    bodies[0] = "<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R" +
                (names.empty() ? std::string() : " /Names << /EmbeddedFiles << /Names [" + names + "] >> >>") + " >>";
    return testing::pdf_from_bodies(bodies, testing::kPdf17Header, " /ID [<0101> <0101>]");
}

std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The lazy verdict, checked against the exhaustive report.
bool compliant(const std::string& pdf, P profile = P::PdfA2b) {
    auto lazy = validate_bytes_lazy(bytes_of(pdf), profile, SafetyLimits{});
    auto report = validate_bytes_with_mode(bytes_of(pdf), profile, SafetyLimits{}, ValidationMode::Exhaustive);
    EXPECT_TRUE(lazy.ok() && report.ok());
    if (!lazy.ok() || !report.ok()) return false;
    EXPECT_EQ(lazy->is_compliant, report->is_compliant);
    for (const auto& f : report->failures) EXPECT_EQ(f.rule_id, "PDFA2B-EMBEDDED-FILE-PDFA-001");
    return report->is_compliant;
}

TEST(EmbeddedValidation, JudgedByTheDeclaredPdfA1OrPdfA2Profile) {
    ASSERT_TRUE(compliant(document("2", "B")));
    struct Case {
        const char* what;
        std::string attachment;
        bool compliant;
    };
    const std::vector<Case> cases = {
        {"PDF/A-1b", document("1", "B"), true},
        {"PDF/A-2b", document("2", "B"), true},
        {"PDF/A-2u", document("2", "U"), true},
        {"PDF/A-3b", document("3", "B"), false},
        {"no declaration", document("", ""), false},
        {"not a PDF", "\xFF\xD8\xFF\xE0 JFIF image", false},
        // Declares PDF/A-1b but breaks it (an embedded file of its own).
        {"a broken PDF/A-1b", document("1", "B", {"text"}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(compliant(document("2", "B", {c.attachment})), c.compliant);
    }
}

TEST(EmbeddedValidation, NestingDepthIsBounded) {
    // Each level embeds the one below: three levels of embedding are
    // validated, a fourth counts as not compliant.
    std::string chain = document("2", "B");
    for (int level = 1; level <= 3; ++level) chain = document("2", "B", {chain});
    EXPECT_TRUE(compliant(chain));
    EXPECT_FALSE(compliant(document("2", "B", {chain})));

    // A long chain ends promptly.
    for (int level = 4; level <= 30; ++level) chain = document("2", "B", {chain});
    const ThreadCpuTimer timer;
    EXPECT_FALSE(compliant(chain));
    EXPECT_LT(timer.elapsed(), time_bound(1.0));
}

TEST(EmbeddedValidation, NestedValidationsPerCallAreBounded) {
    // Five attachments on each level: two levels take 30 nested validations
    // and comply; three would take 155, past the bound of one call.
    std::string level = document("2", "B");
    for (int depth = 1; depth <= 2; ++depth) level = document("2", "B", std::vector<std::string>(5, level));
    EXPECT_TRUE(compliant(level));
    level = document("2", "B", std::vector<std::string>(5, level));
    const ThreadCpuTimer timer;
    EXPECT_FALSE(compliant(level));
    EXPECT_LT(timer.elapsed(), time_bound(2.0));
}

}  // namespace
}  // namespace orlune
