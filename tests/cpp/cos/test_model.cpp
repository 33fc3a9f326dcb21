/*
 * Tests the COS model types. PdfDict is checked for keeping insertion order while lookups,
 * replacement and removal stay correct on both sides of its switch from linear search to a sorted
 * index. The tests also cover its name-only /Type accessor, how ResourceKey orders and compares
 * keys, and ObjectStore lookup by object number together with generation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "orlune/cos/model.h"
#include "support/pdf_builders.h"

namespace orlune {
namespace {

using namespace orlune::testing;

// The keys come back in the order entries() gives them, the insertion order the tests compare
// against.
std::vector<std::string> keys_of(const PdfDict& d) {
    std::vector<std::string> out;
    for (const auto& e : d.entries()) out.push_back(e.first);
    return out;
}

// Small dictionaries are searched in order, large ones through a sorted index;
// both must behave the same under lookups, replacement and removal.
TEST(PdfDictTest, LookupsSurviveEditsAtEverySize) {
    // The sizes include small and larger dictionaries, so both lookup paths face the same edits.
    for (std::size_t n : {3u, 11u, 12u, 30u}) {
        SCOPED_TRACE(n);
        std::vector<PdfDict::Entry> entries;
        std::vector<std::string> order;
        // Keys inserted in descending order so that insertion order and key order differ.
        for (std::size_t i = n; i-- > 0;) {
            std::string key = "K" + std::to_string(100 + i);
            entries.emplace_back(key, integer(static_cast<std::int64_t>(i)));
            order.push_back(key);
        }
        PdfDict d(entries);
        EXPECT_EQ(keys_of(d), order);
        for (std::size_t i = 0; i < n; ++i) {
            const PdfValue* v = d.get("K" + std::to_string(100 + i));
            ASSERT_NE(v, nullptr) << i;
            EXPECT_EQ(*v->as_integer(), static_cast<std::int64_t>(i));
        }
        // These near misses (a prefix, a different case and a longer key) must all fail on either
        // lookup path.
        EXPECT_EQ(d.get("K"), nullptr);
        EXPECT_EQ(d.get("k100"), nullptr);
        EXPECT_EQ(d.get("K1000"), nullptr);

        // Replacing keeps the position; adding appends.
        d.set("K100", name("replaced"));
        d.set("A", name("added"));
        EXPECT_EQ(d.size(), n + 1);
        EXPECT_EQ(keys_of(d).back(), "A");
        // K100 was last in insertion order, so replacing it keeps it at n-1 while the added key
        // goes to n.
        EXPECT_EQ(keys_of(d)[n - 1], "K100");
        EXPECT_TRUE(d.get("K100")->is_name("replaced"));
        EXPECT_TRUE(d.get("A")->is_name("added"));

        // Removing drops exactly that key.
        EXPECT_TRUE(d.remove("K101"));
        EXPECT_FALSE(d.remove("K101"));
        EXPECT_EQ(d.get("K101"), nullptr);
        EXPECT_EQ(d.size(), n);
        for (std::size_t i = 0; i < n; ++i) {
            if (i == 1) continue;
            EXPECT_NE(d.get("K" + std::to_string(100 + i)), nullptr) << i;
        }
        EXPECT_TRUE(d.get("A")->is_name("added"));
    }
}

TEST(PdfDictTest, TypeIsANameOnly) {
    // type() gives the name only when /Type is a name under that exact key. A string, a reference,
    // a lowercase key or a missing entry give nullptr.
    EXPECT_EQ(*make_dict({{"Type", name("Page")}}).type(), "Page");
    EXPECT_EQ(make_dict({{"Type", str("Page")}}).type(), nullptr);
    EXPECT_EQ(make_dict({{"Type", ref(1)}}).type(), nullptr);
    EXPECT_EQ(make_dict({{"type", name("Page")}}).type(), nullptr);
    EXPECT_EQ(make_dict({}).type(), nullptr);
}

TEST(ResourceKeyTest, IndirectKeysOrderBeforeDirectOnes) {
    // A reference is keyed by its id and its description is ignored. Any other value is keyed by
    // the description string given with it.
    std::vector<ResourceKey> keys = {
        ResourceKey::from_value(name("F1"), "font F1"),
        ResourceKey::from_value(ref(9, 0), "ignored"),
        ResourceKey::from_value(dict({}), "\xC3\xA9"),
        ResourceKey::from_value(ref(2, 5), "ignored"),
        ResourceKey::from_value(ref(2, 1), "ignored"),
        ResourceKey::from_value(integer(1), "Z"),
    };
    std::sort(keys.begin(), keys.end());
    std::vector<std::string> described;
    for (const auto& k : keys) {
        if (auto* id = std::get_if<PdfObjectId>(&k.key)) {
            described.push_back(std::to_string(id->object_number) + " " + std::to_string(id->generation));
        } else {
            described.push_back(std::get<std::string>(k.key));
        }
    }
    // Ids sort before strings, by number then by generation. Strings sort bytewise, so "Z"
    // precedes "font F1" and the UTF-8 é comes last.
    EXPECT_EQ(described, (std::vector<std::string>{"2 1", "2 5", "9 0", "Z", "font F1", "\xC3\xA9"}));
    EXPECT_EQ(ResourceKey::from_value(ref(2, 1), "a"), ResourceKey::from_value(ref(2, 1), "b"));
    EXPECT_NE(ResourceKey::from_value(name("x"), "a"), ResourceKey::from_value(name("x"), "b"));
}

TEST(ObjectStoreTest, LookupByNumberAndGeneration) {
    // Objects are added out of order and two share number 5, so lookup must match the generation
    // as well.
    const ObjectStore store =
        StoreBuilder().add(oid(5, 1), integer(51)).add(oid(5, 0), integer(50)).add(oid(1, 0), integer(10)).build();
    EXPECT_EQ(*store.lookup(oid(5, 0))->as_integer(), 50);
    EXPECT_EQ(*store.lookup(oid(5, 1))->as_integer(), 51);
    EXPECT_EQ(*store.lookup(oid(1, 0))->as_integer(), 10);
    // A known number with an unknown generation finds nothing, as do numbers never added.
    EXPECT_EQ(store.lookup(oid(5, 2)), nullptr);
    EXPECT_EQ(store.lookup(oid(3, 0)), nullptr);
    EXPECT_EQ(store.lookup(oid(6, 0)), nullptr);
    EXPECT_EQ(ObjectStore().lookup(oid(1, 0)), nullptr);
    EXPECT_EQ(store.object_count(), 3u);
}

}  // namespace
}  // namespace orlune
