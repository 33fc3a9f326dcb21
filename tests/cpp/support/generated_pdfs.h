// A one-page file declaring a profile in its XMP, in variants (header,
// content, stream /Length, trailer ID, data after %%EOF, catalog entries),
// for the tests of the inspector run and of the rule dispatch.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "support/content_fixtures.h"
#include "orlune/vocabulary/profiles.h"

namespace orlune::testing {

// An XMP packet identifying the profile.
inline std::string xmp_for(ValidationProfile profile) {
    std::string identification;
    if (auto part = pdfa_part(profile)) {
        const char level = static_cast<char>(*pdfa_conformance(profile) - 'a' + 'A');
        identification = "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
                         "<pdfaid:part>" + std::to_string(*part) + "</pdfaid:part>\n<pdfaid:conformance>" +
                         std::string(1, level) + "</pdfaid:conformance>\n</rdf:Description>\n";
    } else {
        identification = "<rdf:Description rdf:about=\"\" xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\" "
                         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n<pdfuaid:part>1</pdfuaid:part>\n"
                         "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">T</rdf:li></rdf:Alt></dc:title>\n"
                         "</rdf:Description>\n";
    }
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n" +
           identification + "</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

struct PdfParts {
    ValidationProfile profile = ValidationProfile::PdfA1b;  // the one the XMP declares
    std::string header = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::string content = "q\nQ\n";
    std::string content_length;  // /Length of the content stream; by default its size
    std::string trailer_id = " /ID [<0101> <0101>]";
    std::string after_eof = "\n";
    std::string catalog_extra;  // further catalog entries
};

// Catalog 1, pages 2, page 3, content 4, metadata 5, with a correct table.
inline std::string make_pdf(const PdfParts& parts = {}) {
    const std::string xmp = xmp_for(parts.profile);
    const std::string length =
        parts.content_length.empty() ? std::to_string(parts.content.size()) : parts.content_length;
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R /ViewerPreferences << /DisplayDocTitle true >> "
        "/MarkInfo << /Marked true >>" +
            parts.catalog_extra + " >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> /Contents 4 0 R >>",
        "<< /Length " + length + " >>\nstream\n" + parts.content + "\nendstream",
        "<< /Type /Metadata /Subtype /XML /Length " + std::to_string(xmp.size()) + " >>\nstream\n" + xmp +
            "\nendstream",
    };
    return pdf_from_bodies(bodies, parts.header, parts.trailer_id, parts.after_eof);
}

inline std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace orlune::testing
