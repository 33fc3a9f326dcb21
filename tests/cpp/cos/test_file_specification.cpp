/*
 * Checks that FileSpecification::read turns a value into a file specification only when it
 * resolves to a dictionary or stream dictionary. Strings and missing objects give an empty
 * optional rather than an error. The object then answers, from its own dictionary, whether it
 * embeds files and writes both /F and /UF. It can also say whether its names are non-empty,
 * resolving references through the store with the depth limit passed in.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "orlune/cos/file_specification.h"
#include "support/pdf_builders.h"

namespace orlune {
namespace {

using namespace orlune::testing;

TEST(FileSpecificationTest, ReadsDictionariesAndStreamDictionaries) {
    const ObjectStore store = StoreBuilder()
                                  .add(1, dict({{"EF", dict({})}, {"F", str("a")}, {"UF", ref(2)}}))
                                  .add(2, str("b"))
                                  .add(3, stream({{"EF", dict({})}, {"F", str("a")}}))
                                  .add(4, dict({{"EF", PdfValue::null()}, {"F", PdfValue::null()}, {"UF", str("")}}))
                                  .build();
    struct Case {
        const char* what;
        PdfValue value;
        bool read;
        bool is_stream;
        bool embeds;
        bool writes_both;
        bool non_empty;
    };
    // The first and third cases show that writes_f_and_uf needs only both keys present, even with
    // null values. The stream case shows that a missing /UF makes the names count as empty.
    const std::vector<Case> cases = {
        {"dictionary by reference, /UF by reference", ref(1), true, false, true, true, true},
        {"stream", ref(3), true, true, true, false, false},
        {"null /EF, null /F, empty /UF", ref(4), true, false, false, true, false},
        {"direct dictionary without entries", dict({}), true, false, false, false, false},
        {"a string names a file, no dictionary", str("file.txt"), false, false, false, false, false},
        {"missing object", ref(9), false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto spec = FileSpecification::read(store, c.value, 8);
        ASSERT_TRUE(spec.ok());
        ASSERT_EQ(spec->has_value(), c.read);
        if (!c.read) continue;
        // The optional is reset right after copying, so the checks below prove a copy holds its
        // dictionary on its own.
        const FileSpecification copy = **spec;  // a copy keeps the dictionary alive
        spec = std::optional<FileSpecification>();
        EXPECT_EQ(copy.is_stream(), c.is_stream);
        EXPECT_EQ(copy.embeds_files(), c.embeds);
        EXPECT_EQ(copy.writes_f_and_uf(), c.writes_both);
        auto names = copy.has_non_empty_names(store, 8);
        ASSERT_TRUE(names.ok());
        EXPECT_EQ(*names, c.non_empty);
    }
}

TEST(FileSpecificationTest, UnreadableNamesAreErrorsOnlyWhenRead) {
    ObjectStore store = StoreBuilder().add(5, PdfValue::null()).build();
    // Listing object 5 as unreadable makes resolving it a Parse error although it holds a null.
    store.unreadable_objects = {oid(5)};
    const PdfDict empty_f = make_dict({{"F", str("")}, {"UF", ref(5)}});
    const FileSpecification spec(empty_f);
    // /F already fails, so /UF is not read.
    auto both = spec.has_non_empty_names(store, 8);
    ASSERT_TRUE(both.ok());
    EXPECT_FALSE(*both);
    auto uf = spec.has_non_empty_name(store, "UF", 8);
    ASSERT_FALSE(uf.ok());
    EXPECT_EQ(uf.error().kind, PdfError::Kind::Parse);
    auto unreadable = FileSpecification::read(store, ref(5), 8);
    ASSERT_FALSE(unreadable.ok());
    EXPECT_EQ(unreadable.error().kind, PdfError::Kind::Parse);
}

}  // namespace
}  // namespace orlune
