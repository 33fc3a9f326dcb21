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

// A value written out with its structure, for comparing two reads.
std::string shape(const PdfValue& value) {
    switch (value.kind()) {
        case PdfValue::Kind::Null: return "null";
        case PdfValue::Kind::Boolean: return *value.as_bool() ? "true" : "false";
        case PdfValue::Kind::Integer: return std::to_string(*value.as_integer());
        case PdfValue::Kind::Real: return std::to_string(value.as_real()->value);
        case PdfValue::Kind::Name: return "/" + *value.as_name();
        case PdfValue::Kind::String: return "(" + value.as_string()->bytes + ")";
        case PdfValue::Kind::Reference: return std::to_string(value.as_reference()->object_number) + " R";
        case PdfValue::Kind::Array: {
            std::string out = "[";
            for (const PdfValue& item : *value.as_array()) out += shape(item) + " ";
            return out + "]";
        }
        case PdfValue::Kind::Dictionary:
        case PdfValue::Kind::Stream: {
            const PdfDict& dict = value.as_dict() ? *value.as_dict() : value.as_stream()->dict;
            std::string out = value.as_stream() ? "stream<<" : "<<";
            for (const auto& [key, item] : dict.entries()) out += "/" + key + " " + shape(item) + " ";
            return out + ">>";
        }
    }
    return "?";
}

// A store opened for reading on demand gives, object by object and in any
// order, what a whole load gives; completing it afterwards leaves the
// objects read early in place and every stream decodable, even one read
// before the objects its parameters live in were released.
TEST(ReaderOnDemand, ObjectsReadInAnyOrderEqualAWholeLoad) {
    const std::string predicted = std::string("\x02" "abc" "\x02\x03\x03\x03", 8);
    const std::string data = zlib_stored(predicted);
    const std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R /Extra [ 1 2.5 (text) /Name true null 3 0 R ] >>",
        "<< /Type /Pages /Kids [] /Count 0 >>",
        "<< /Predictor 12 /Columns 3 >>",
        stream_body(data, "/Filter [ 6 0 R ] /DecodeParms [ 3 0 R ]"),
        "42",
        "/FlateDecode",
        "<< /Nested << /Deeper [ [ 1 ] << /A /B >> ] >> >>",
    };
    const std::string pdf = write_pdf(bodies);
    const std::vector<std::uint8_t> bytes(pdf.begin(), pdf.end());
    const ReaderLoadOptions options{true, 1 << 20};
    auto whole = reader_load(bytes, options);
    ASSERT_TRUE(whole.ok()) << whole.error().message;
    auto opened = reader_open(bytes, options);
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    ObjectStore& store = opened.value();
    EXPECT_FALSE(store.loaded);
    EXPECT_EQ(store.object_count(), whole->object_count());
    EXPECT_EQ(store.file_offsets, whole->file_offsets);

    // The stream's parameters first: released, then put back when the
    // stream that reads them is reached.
    ASSERT_TRUE(store.lookup(oid(3)));
    const PdfValue* early_stream = nullptr;
    for (std::uint32_t number = static_cast<std::uint32_t>(bodies.size()); number >= 4; --number) {
        const PdfValue* value = store.lookup(oid(number));
        ASSERT_TRUE(value) << number;
        EXPECT_EQ(shape(*value), shape(*whole->lookup(oid(number)))) << number;
        if (number == 4) early_stream = value;
    }
    EXPECT_EQ(store.lookup(oid(99)), nullptr);
    EXPECT_FALSE(reader_damaged(store));

    ASSERT_FALSE(reader_complete(store).has_value());
    EXPECT_TRUE(store.loaded);
    ASSERT_EQ(store.objects.size(), whole->objects.size());
    for (std::size_t i = 0; i < store.objects.size(); ++i) {
        EXPECT_EQ(store.objects[i].first, whole->objects[i].first);
        EXPECT_EQ(shape(store.objects[i].second), shape(whole->objects[i].second)) << i;
    }
    // The value read early is still where it was, and still decodes.
    DecodedStream decoded = reader_decode_stream(*early_stream->as_stream(), 1 << 20);
    EXPECT_EQ(decoded.status, DecodeStatus::Ok) << decoded.message;
    EXPECT_EQ(decoded.bytes, "abcdef");
}

// A strict store meets damage in an object that is not where the table
// says: it reports it, and completing it is refused as a whole strict load
// is, so the caller can read the document again leniently.
TEST(ReaderOnDemand, DamageMetOnTheWayIsReported) {
    std::string pdf = write_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                                 "<< /Moved true >>"});
    // Object 3's header no longer says 3 0 obj.
    const std::size_t at = pdf.find("3 0 obj");
    ASSERT_NE(at, std::string::npos);
    pdf[at] = '9';
    const std::vector<std::uint8_t> bytes(pdf.begin(), pdf.end());
    const ReaderLoadOptions strict{true, 1 << 20};
    EXPECT_FALSE(reader_load(bytes, strict).ok());

    auto opened = reader_open(bytes, strict);
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    ASSERT_TRUE(opened->lookup(oid(1)));
    EXPECT_FALSE(reader_damaged(*opened));
    opened->lookup(oid(3));
    EXPECT_TRUE(reader_damaged(*opened));
    EXPECT_TRUE(reader_complete(*opened).has_value());

    auto lenient = reader_open(bytes, ReaderLoadOptions{false, 1 << 20});
    ASSERT_TRUE(lenient.ok());
    lenient->lookup(oid(3));
    EXPECT_FALSE(reader_damaged(*lenient));
    EXPECT_FALSE(reader_complete(*lenient).has_value());
}

// A lenient reader gives the objects it cannot read as null: they are
// recorded as unreadable, the same whether read on demand or all at once,
// unlike a null written as such or an object with an empty body. A strict
// reader refuses the document instead.
TEST(ReaderUnreadableObjects, RecordedByLenientLoadsAlike) {
    const std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [] /Count 0 >>",
        "<< /S /JavaScript /JS (app.alert(1))",                                     // 3: unclosed
        "<< /Deep " + std::string(600, '[') + std::string(600, ']') + " >>",        // 4: past 500 levels
        "<< /Deep " + std::string(498, '[') + std::string(498, ']') + " >>",        // 5: 499 levels
        "null",                                                                      // 6
        "",                                                                          // 7: empty
        "<< /Fine true >>",
    };
    const std::string pdf = write_pdf(bodies);
    const std::vector<std::uint8_t> bytes(pdf.begin(), pdf.end());
    EXPECT_FALSE(reader_load(bytes, ReaderLoadOptions{true, 1 << 20}).ok());

    const ReaderLoadOptions lenient{false, 1 << 20};
    auto whole = reader_load(bytes, lenient);
    ASSERT_TRUE(whole.ok()) << whole.error().message;
    EXPECT_EQ(whole->unreadable_objects, (std::vector<PdfObjectId>{oid(3), oid(4)}));

    auto opened = reader_open(bytes, lenient);
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    ObjectStore& store = opened.value();
    for (std::uint32_t number = static_cast<std::uint32_t>(bodies.size()); number >= 1; --number) {
        const PdfValue* value = store.lookup(oid(number));
        ASSERT_TRUE(value) << number;
        EXPECT_EQ(shape(*value), shape(*whole->lookup(oid(number)))) << number;
        EXPECT_EQ(store.unreadable(oid(number)), number == 3 || number == 4) << number;
        EXPECT_EQ(whole->unreadable(oid(number)), number == 3 || number == 4) << number;
    }
    EXPECT_FALSE(store.unreadable(oid(99)));
    ASSERT_FALSE(reader_complete(store).has_value());
    EXPECT_EQ(store.unreadable_objects, whole->unreadable_objects);
}

}  // namespace
}  // namespace orlune
