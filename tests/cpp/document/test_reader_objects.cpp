#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "orlune/reader/pdf_reader.h"
#include "support/pdf_builders.h"
#include "support/validation_fixtures.h"

namespace orlune {
namespace {

using namespace orlune::testing;

// The reader drops its own parsed copy of array and dictionary objects once
// they are converted; what it reads again while decoding a stream must
// survive that, wherever it sits in id order relative to the stream.
TEST(ReaderParsedObjects, StreamDecodingStillSeesIndirectFilterParameters) {
    // PNG "Up" predictor rows of three columns: "abc", then "def" as the
    // difference from the row above.
    const std::string predicted = std::string("\x02" "abc" "\x02\x03\x03\x03", 8);
    const std::string data = zlib_stored(predicted);
    const std::string length = std::to_string(data.size());
    const std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [] /Count 0 >>",
        "<< /Predictor 12 /Columns 3 >>",  // 3: before the stream that reads it
        stream_body(data, "/Filter /FlateDecode /DecodeParms 3 0 R"),
        stream_body(data, "/Filter 6 0 R /DecodeParms 7 0 R"),  // 5: its parameters come after it
        "[ /FlateDecode ]",
        "[ 8 0 R ]",
        "<< /Predictor 12 /Columns 3 >>",  // 8: reached only through 7
        length,                            // 9: an indirect Length before its stream
        "<< /Length 9 0 R /Filter [ 11 0 R ] /DecodeParms [ 3 0 R ] >>\nstream\n" + data + "\nendstream",
        "/FlateDecode",
        "<< /Unrelated [ 1 2 3 ] >>",
    };
    const std::string pdf = write_pdf(bodies);
    const std::vector<std::uint8_t> bytes(pdf.begin(), pdf.end());
    auto loaded = reader_load(bytes, ReaderLoadOptions{true, 1 << 20});
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    const ObjectStore& store = loaded.value();

    for (std::uint32_t number : {4u, 5u, 10u}) {
        const PdfValue* value = store.lookup(oid(number));
        ASSERT_TRUE(value && value->as_stream()) << number;
        DecodedStream decoded = reader_decode_stream(*value->as_stream(), 1 << 20);
        EXPECT_EQ(decoded.status, DecodeStatus::Ok) << number << ": " << decoded.message;
        EXPECT_EQ(decoded.bytes, "abcdef") << number;
    }
    // Released objects keep their converted values.
    const PdfValue* unrelated = store.lookup(oid(12));
    ASSERT_TRUE(unrelated && unrelated->as_dict());
    const PdfValue* items = unrelated->as_dict()->get("Unrelated");
    ASSERT_TRUE(items && items->as_array());
    EXPECT_EQ(items->as_array()->size(), 3u);
}

}  // namespace
}  // namespace orlune
