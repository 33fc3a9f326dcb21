// libFuzzer entry point over XMP packet parsing: encoding detection, the XML
// parse with its safety bounds, the RDF grammar check, and the predefined,
// extension and identification schema inspections behind parse_xmp.
//
// Input layout: the whole input is the decoded bytes of a metadata stream.
//
// Checked for every input: a refused packet has a reason; in an accepted one
// the summary's fields agree with each other (pdfa_part is the first of
// pdfa_parts, pdfa_conformance the first of pdfa_conformances; values of an
// identification schema, a title or creators imply the schema, the dc:title
// or the dc:creator they come from). Anything else is for the sanitizers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orlune/metadata/metadata.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_xmp: %s\n", what);
    std::abort();
}

bool first_of(const std::optional<std::string>& first, const std::vector<std::string>& values) {
    if (values.empty()) return !first;
    return first && *first == values.front();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto parsed = orlune::parse_xmp(bytes);
    if (!parsed) {
        if (parsed.error().empty()) fail("a refused packet without a reason");
        return 0;
    }
    const orlune::XmpMetadata& xmp = parsed.value();
    if (!first_of(xmp.pdfa_part, xmp.pdfa_parts)) fail("pdfa_part is not the first pdfaid:part value");
    if (!first_of(xmp.pdfa_conformance, xmp.pdfa_conformances))
        fail("pdfa_conformance is not the first pdfaid:conformance value");
    if ((!xmp.pdfa_parts.empty() || !xmp.pdfa_conformances.empty()) && !xmp.pdfa_identification_present)
        fail("pdfaid values without the PDF/A identification");
    if (!xmp.pdfua_parts.empty() && !xmp.pdfua_identification_present)
        fail("pdfuaid values without the PDF/UA identification");
    if (!xmp.title_x_default.empty() && !xmp.dc_title_present) fail("a title value without a dc:title");
    if (!xmp.creators.empty() && xmp.creator_container_count == 0) fail("creators without a dc:creator");
    for (const std::string& part : xmp.pdfa_parts) (void)orlune::xmp_integer_value(part);
    for (const std::string& part : xmp.pdfua_parts) (void)orlune::xmp_integer_value(part);
    return 0;
}
