/*
 * Exercises FontView, which opens a font from an object store under SafetyLimits, resolving the
 * font and its /Subtype at once and other entries when they are first asked for. Each test builds
 * a store with StoreBuilder, opens a view through opened(), and compares what the accessors return
 * with the store's own objects by address. The entries tried are the Type 0 descendant, the
 * descriptor, the three font file keys, /Encoding, /CIDToGIDMap, /FirstChar and /Widths, reached
 * through references of several kinds. Errors must match resolve_optional on the same entry, come
 * back on every ask, and spread to entries that need the failing one, while missing objects read
 * as absent.
 */
#include <gtest/gtest.h>

#include <string>

#include "orlune/cos/object_resolution.h"
#include "orlune/fonts/font_view.h"
#include "support/pdf_builders.h"

namespace orlune {
namespace {

using namespace orlune::testing;
using fonts::FontFileKey;
using fonts::FontView;

// The view keeps a reference to the limits: they must outlive it.
const SafetyLimits kDefaultLimits{};

// Fails the test with the error text when opening fails; callers pass limits that outlive the
// returned view.
FontView opened(const ObjectStore& store, const PdfValue& font, const SafetyLimits& limits = kDefaultLimits) {
    auto view = FontView::open(store, font, limits);
    EXPECT_TRUE(view.ok()) << (view.ok() ? "" : view.error().message());
    return std::move(view).value();
}

TEST(FontView, Type0WithDescendantDescriptorAndPrograms) {
    // Each entry sits behind a different kind of indirection: /DescendantFonts through object 5,
    // the descendant's /Subtype through object 7, /FontFile2 as a reference and /FontFile3 as a
    // direct stream.
    const ObjectStore store = StoreBuilder()
                                  .add(1, dict({{"Type", name("Font")},
                                                {"Subtype", name("Type0")},
                                                {"BaseFont", name("Outer")},
                                                {"Encoding", name("Identity-H")},
                                                {"DescendantFonts", ref(5)}}))
                                  .add(5, array({ref(2)}))
                                  .add(2, dict({{"Subtype", ref(7)},
                                                {"BaseFont", name("ABCDEF+Inner")},
                                                {"FontDescriptor", ref(3)},
                                                {"CIDToGIDMap", name("Identity")}}))
                                  .add(7, name("CIDFontType2"))
                                  .add(3, dict({{"FontFile2", ref(4)},
                                                {"FontFile3", stream({{"Subtype", name("OpenType")}})}}))
                                  .add(4, stream({}))
                                  .build();
    FontView view = opened(store, ref(1));
    // font() is the resolved dictionary of object 1, compared by address.
    ASSERT_EQ(view.font(), store.lookup(oid(1))->as_dict());
    EXPECT_EQ(view.subtype(), "Type0");
    EXPECT_TRUE(view.is_type0());
    EXPECT_EQ(**view.base_font(), "Outer");

    // descendant_entry keeps the array element as written, still a reference to object 2, while
    // descendant() resolves it.
    ASSERT_TRUE(view.descendant_entry().ok());
    EXPECT_EQ((*view.descendant_entry())->as_reference(), oid(2));
    const PdfDict* descendant = *view.descendant();
    EXPECT_EQ(descendant, store.lookup(oid(2))->as_dict());
    EXPECT_EQ(**view.descendant_subtype(), "CIDFontType2");  // resolved through its reference
    EXPECT_EQ(**view.descendant_base_font(), "ABCDEF+Inner");

    // The descriptor that describes the glyphs is the descendant's; the
    // Type 0 font has none of its own.
    EXPECT_EQ(*view.own_descriptor(), nullptr);
    const PdfDict* descriptor = *view.descriptor();
    ASSERT_EQ(descriptor, store.lookup(oid(3))->as_dict());

    // Font files keep the entry as written, the key of the program caches.
    const fonts::FontStreamEntry* file2 = *view.font_file(FontFileKey::FontFile2);
    // referring is the descriptor's own value for the key, compared by address, so a reference
    // stays a reference.
    EXPECT_EQ(file2->referring, descriptor->get("FontFile2"));
    EXPECT_EQ(file2->stream(), store.lookup(oid(4))->as_stream());
    // An absent key is a successful result holding an empty entry, not an error.
    EXPECT_FALSE(**view.font_file(FontFileKey::FontFile));
    EXPECT_EQ(**view.font_file_subtype(FontFileKey::FontFile3), "OpenType");
    auto sfnt = view.sfnt_file();
    ASSERT_TRUE(sfnt.ok());
    EXPECT_EQ(sfnt->file, file2);  // /FontFile2 comes first
    // opentype is false because the chosen file is the /FontFile2 one.
    EXPECT_FALSE(sfnt->opentype);
    EXPECT_TRUE((*view.cid_to_gid_map())->value.is_name("Identity"));
    // Compares the name, or an empty string when /Encoding is not a name.
    EXPECT_EQ((*view.encoding())->value.as_name() ? *(*view.encoding())->value.as_name() : "", "Identity-H");

    // Each entry is resolved once: asking again gives the same held values,
    // and they outlive a move of the view.
    FontView moved = std::move(view);
    EXPECT_EQ(*moved.font_file(FontFileKey::FontFile2), file2);
    EXPECT_EQ(*moved.descriptor(), descriptor);
}

TEST(FontView, SimpleFontWithFontFile3) {
    struct Case {
        PdfValue subtype;
        std::string expected;
        bool sfnt;
    };
    // The /Subtype of the FontFile3 stream is resolved before it is compared; only OpenType makes
    // that stream the sfnt file.
    const std::vector<Case> cases = {
        {ref(9), "Type1C", false},  // an indirect /Subtype is resolved
        {name("OpenType"), "OpenType", true},
    };
    for (const Case& c : cases) {
        // A simple font whose descriptor and FontFile3 stream are direct, with /Widths behind
        // object 6.
        const ObjectStore store =
            StoreBuilder()
                .add(1, dict({{"Subtype", name("Type1")},
                              {"FirstChar", integer(32)},
                              {"Widths", ref(6)},
                              {"Encoding", dict({{"BaseEncoding", name("WinAnsiEncoding")}})},
                              {"FontDescriptor", dict({{"FontFile3", stream({{"Subtype", c.subtype}})}})}}))
                .add(6, array({integer(250), integer(500)}))
                .add(9, name("Type1C"))
                .build();
        FontView view = opened(store, ref(1));
        EXPECT_FALSE(view.is_type0());
        EXPECT_EQ(*view.descendant(), nullptr);
        const PdfDict* descriptor = *view.descriptor();
        ASSERT_NE(descriptor, nullptr);
        // Without a descendant, own_descriptor() and descriptor() are the same dictionary.
        EXPECT_EQ(*view.own_descriptor(), descriptor);
        EXPECT_FALSE(**view.font_file(FontFileKey::FontFile));
        EXPECT_FALSE(**view.font_file(FontFileKey::FontFile2));
        const fonts::FontStreamEntry* file3 = *view.font_file(FontFileKey::FontFile3);
        EXPECT_EQ(file3->referring, descriptor->get("FontFile3"));
        ASSERT_TRUE(*file3);
        EXPECT_EQ(**view.font_file_subtype(FontFileKey::FontFile3), c.expected);
        auto sfnt = view.sfnt_file();
        ASSERT_TRUE(sfnt.ok());
        // A Type1C stream leaves sfnt_file ok but without a file.
        EXPECT_EQ(sfnt->file != nullptr, c.sfnt) << c.expected;
        EXPECT_EQ(sfnt->opentype, c.sfnt);
        EXPECT_EQ(*view.first_char(), 32);
        // /Widths resolves through object 6 to its two entries.
        EXPECT_EQ((*view.widths())->array()->size(), 2u);
        EXPECT_NE((*view.encoding())->dict(), nullptr);
    }
}

TEST(FontView, ErrorsComeWhenAnEntryIsAskedAndAsResolvingByHand) {
    // A descriptor reference that cycles, an /Encoding past the reference
    // depth, and a missing descendant.
    const ObjectStore store = StoreBuilder()
                                  .add(1, dict({{"Subtype", name("TrueType")},
                                                {"FontDescriptor", ref(5)},
                                                {"Encoding", ref(10)}}))
                                  .add(5, ref(6))
                                  .add(6, ref(5))
                                  .add(10, ref(11))
                                  .add(11, ref(12))
                                  .add(12, name("WinAnsiEncoding"))
                                  .add(20, dict({{"Subtype", name("Type0")}, {"DescendantFonts", array({ref(99)})}}))
                                  .add(30, dict({{"Subtype", ref(31)}}))
                                  .add(31, ref(33))
                                  .add(33, ref(31))
                                  .build();
    // Depth 2 is too shallow for the /Encoding chain through objects 10, 11 and 12, which fails
    // with ReferenceDepth below; the descriptor chain 5, 6, 5 fails as a cycle instead.
    SafetyLimits limits;
    limits.max_reference_depth = 2;
    const PdfDict& font = *store.lookup(oid(1))->as_dict();

    // Opening resolves only the font and its /Subtype: the broken entries
    // wait until a check asks for them.
    FontView view = opened(store, ref(1), limits);
    // The same entry resolved directly at the same depth; the view must report the identical
    // message.
    auto by_hand = resolve_optional(store, *font.get("FontDescriptor"), limits.max_reference_depth);
    ASSERT_FALSE(by_hand.ok());
    // Asked twice: the failure comes back each time instead of becoming an absent entry after the
    // first ask.
    for (int ask = 0; ask < 2; ++ask) {
        auto descriptor = view.descriptor();
        ASSERT_FALSE(descriptor.ok());
        EXPECT_EQ(descriptor.error().kind, PdfError::Kind::ReferenceCycle);
        EXPECT_EQ(descriptor.error().message(), by_hand.error().message());
    }
    // What needs the descriptor fails with its error.
    auto file = view.font_file(FontFileKey::FontFile2);
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(file.error().message(), by_hand.error().message());
    // sfnt_file reads the descriptor's font files, so it fails too.
    ASSERT_FALSE(view.sfnt_file().ok());

    auto encoding = view.encoding();
    auto encoding_by_hand = resolve_optional(store, *font.get("Encoding"), limits.max_reference_depth);
    ASSERT_FALSE(encoding.ok());
    ASSERT_FALSE(encoding_by_hand.ok());
    EXPECT_EQ(encoding.error().kind, PdfError::Kind::ReferenceDepth);
    EXPECT_EQ(encoding.error().message(), encoding_by_hand.error().message());

    // A missing object is no error: the descendant and its entries are absent.
    FontView type0 = opened(store, ref(20));
    EXPECT_EQ(*type0.descendant(), nullptr);
    EXPECT_EQ(*type0.descriptor(), nullptr);
    // With no descendant, its subtype is an empty result, not an error.
    EXPECT_FALSE(**type0.descendant_subtype());
    EXPECT_FALSE(**type0.font_file(FontFileKey::FontFile));

    // A font whose value or /Subtype cannot be resolved does not open.
    auto cyclic_subtype = FontView::open(store, ref(30), kDefaultLimits);
    ASSERT_FALSE(cyclic_subtype.ok());
    EXPECT_EQ(cyclic_subtype.error().kind, PdfError::Kind::ReferenceCycle);
    // Here the font value itself is the cycle.
    auto cyclic_font = FontView::open(store, ref(31), kDefaultLimits);
    ASSERT_FALSE(cyclic_font.ok());
    EXPECT_EQ(cyclic_font.error().kind, PdfError::Kind::ReferenceCycle);
}

}  // namespace
}  // namespace orlune
