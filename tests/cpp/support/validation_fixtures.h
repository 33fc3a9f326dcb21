// Whole documents for the tests that validate end to end: a mix that gives
// reports, verdicts and errors (the thread test, and the comparison of lazy
// with exhaustive validation).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/content_fixtures.h"

namespace orlune::testing {

// Writes a PDF from object bodies numbered from 1, with a correct table.
inline std::string write_pdf(const std::vector<std::string>& bodies, const std::string& trailer_extra = "") {
    // The trailer always carries the same two-part /ID; any trailer_extra such as "/Info 6 0 R" is
    // appended after it, inside the trailer dictionary.
    return pdf_from_bodies(
        bodies, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n",
        " /ID [<0102030405060708090A0B0C0D0E0F10> <0102030405060708090A0B0C0D0E0F10>] " + trailer_extra);
}

// /Length is data.size() exactly, so the newline before endstream is not counted; entries go
// before /Length, and an empty entries string leaves just "<< " before it.
inline std::string stream_body(const std::string& data, const std::string& entries = "") {
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// zlib data holding `data` in stored (uncompressed) deflate blocks, so the
// Flate path runs without a compressor.
inline std::string zlib_stored(const std::string& data) {
    // Two-byte zlib header; 0x7801 is 30721, which is 31 × 991, so the header check the format
    // requires holds.
    std::string out = "\x78\x01";
    std::size_t pos = 0;
    // A do-while, so empty data still emits one final stored block of length 0.
    do {
        // A stored block holds at most 65535 bytes because LEN is 16 bits; 70000 bytes become
        // blocks of 65535 and 4465.
        const std::size_t n = std::min<std::size_t>(data.size() - pos, 65535);
        const bool last = pos + n == data.size();
        // The block header byte sets BFINAL only on the last block and leaves BTYPE at 00
        // (stored); it is whole-byte aligned since every block before it ends on a byte boundary.
        out += static_cast<char>(last ? 1 : 0);
        // LEN is written little-endian, then NLEN, its one's complement, in the same order.
        out += static_cast<char>(n & 0xFF);
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(~n & 0xFF);
        out += static_cast<char>((~n >> 8) & 0xFF);
        out.append(data, pos, n);
        pos += n;
    } while (pos < data.size());
    // Adler-32 of the uncompressed data, written big-endian after the blocks; for "a" (97), a = 98
    // and b = 98, giving 0x00620062.
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : data) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    const std::uint32_t adler = (b << 16) | a;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((adler >> shift) & 0xFF);
    return out;
}

// Declares PDF/A-1 level B; its title and create date match the /Title and /CreationDate of the
// Info dictionary in the xmp-and-info fixture.
inline const char kXmp[] =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
    "<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>\n"
    "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Threads</rdf:li></rdf:Alt></dc:title>\n"
    "<xmp:CreateDate>2024-01-02T03:04:05Z</xmp:CreateDate>\n"
    "</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";

// An unclosed page dictionary; each use appends its resources, contents and the closing ">>".
inline const char kPage[] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] ";

struct Fixture {
    std::string name;
    std::string bytes;
};

// The order matters: later fixtures are derived from out[0] and out[1].
inline std::vector<Fixture> validation_fixtures() {
    std::vector<Fixture> out;
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    const std::string pages1 = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    out.push_back({"minimal", write_pdf({catalog, pages1, std::string(kPage) + "/Resources << >> /Contents 4 0 R >>",
                                         stream_body("q 1 0 0 1 0 0 cm Q\n")})});
    out.push_back({"xmp-and-info",
                   write_pdf({"<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R /Lang (en) >>", pages1,
                              std::string(kPage) + "/Resources << >> /Contents 4 0 R >>", stream_body("q Q\n"),
                              stream_body(kXmp, "/Type /Metadata /Subtype /XML"),
                              "<< /Title (Threads) /CreationDate (D:20240102030405Z) /Producer (test) >>"},
                             "/Info 6 0 R")});
    // Text with a non-embedded font, an image XObject and a form XObject
    // drawn twice, over three pages; the content is Flate encoded.
    const std::string content = "BT /F1 12 Tf 72 700 Td (Hello threads) Tj ET\n"
                                "q 100 0 0 100 72 500 cm /Im1 Do Q\n/Fm1 Do /Fm1 Do\n"
                                "0.5 g 10 10 50 50 re f\n";
    const std::string resources =
        "/Resources << /Font << /F1 8 0 R >> /XObject << /Im1 9 0 R /Fm1 10 0 R >> >> /Contents 7 0 R >>";
    // Object 6 is null so that the content stream lands at 7 and the font and XObjects at 8 to 10,
    // as the resources name them; the 2×2 RGB image at 8 bits needs 12 bytes.
    out.push_back({"pages-fonts-flate",
                   write_pdf({catalog, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
                              std::string(kPage) + resources, std::string(kPage) + resources,
                              std::string(kPage) + "/Annots [11 0 R] " + resources, "null",
                              stream_body(zlib_stored(content), "/Filter /FlateDecode"),
                              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                              stream_body(std::string(12, '\x7F'),
                                     "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                                     "/BitsPerComponent 8"),
                              stream_body("BT /F1 9 Tf (form) Tj ET", "/Type /XObject /Subtype /Form /BBox [0 0 10 10] "
                                                                   "/Resources << /Font << /F1 8 0 R >> >>"),
                              "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /A << /S /URI /URI (x) >> >>"})});
    // A reference chain longer than the depth limit.
    std::vector<std::string> chain = {"<< /Type /Catalog /Pages 3 0 R >>", "null"};
    // Objects 3 to 302 each hold only a reference to the next, so the catalog's /Pages reaches the
    // Pages dictionary, object 303, after 300 hops.
    for (int i = 3; i < 3 + 300; ++i) chain.push_back(std::to_string(i + 1) + " 0 R");
    chain.push_back("<< /Type /Pages /Kids [] /Count 0 >>");
    out.push_back({"reference-chain", write_pdf(chain)});
    // The table points nowhere, so the document is rebuilt from its objects.
    std::string damaged = out[0].bytes;
    // Offset 29 skips the nine bytes of "xref\n0 5\n" and one 20-byte table entry, so the ten
    // digits overwritten are object 1's offset.
    damaged.replace(damaged.find("xref\n0 5\n") + 29, 10, "0000099999");
    out.push_back({"damaged-xref", damaged});
    // A security handler whose empty password does not open the document.
    out.push_back({"encrypted",
                   write_pdf({catalog, pages1, std::string(kPage) + "/Resources << >> /Contents 4 0 R >>",
                              stream_body("q Q\n"),
                              "<< /Filter /Standard /V 1 /R 2 /P -4 /O <" + std::string(64, 'A') + "> /U <" +
                                  std::string(64, 'B') + "> >>"},
                             "/Encrypt 5 0 R")});
    out.push_back({"not-a-pdf", "%PDF-1.4\nthis is not a document\n"});
    // Keeps only the first half of the xmp-and-info bytes, so the end of the file is lost.
    out.push_back({"truncated", out[1].bytes.substr(0, out[1].bytes.size() / 2)});
    return out;
}

}  // namespace orlune::testing
