/*
 * Tests the object-resolution layer: the Visited id set, resolve and resolve_optional following
 * reference chains under a depth bound, the typed dictionary lookups built on them, object_number,
 * dictionary_based and resolve_catalog. A direct value resolves even at depth 0, and each
 * reference followed costs one unit of depth. A missing object is an UnexpectedObject error from
 * resolve but an empty optional from resolve_optional, and it is checked before the depth. An
 * object marked unreadable is a Parse error from both. A reference met twice on one chain is a
 * cycle error naming that object. Typed lookups give nullopt for a wrong type or a missing target,
 * but they pass cycle, depth and parse errors through.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orlune/cos/catalog.h"
#include "orlune/vocabulary/limits.h"
#include "orlune/cos/object_resolution.h"
#include "support/pdf_builders.h"

namespace orlune {
namespace {

using namespace orlune::testing;

// Objects 1..n where object k holds a reference to k+1 and object n holds the
// integer 42: resolving "1 0 R" follows exactly n references.
ObjectStore chain_store(std::uint32_t n) {
    // Trace for n = 3: 1 -> 2 -> 3 holds 42, which is three references followed from ref(1).
    StoreBuilder b;
    for (std::uint32_t k = 1; k < n; ++k) b.add(k, ref(k + 1));
    b.add(n, integer(42));
    return b.build();
}

// Checks both the kind and the exact message, which embeds the configured depth.
void expect_depth_error(const PdfError& e, std::uint64_t depth) {
    EXPECT_EQ(e.kind, PdfError::Kind::ReferenceDepth);
    EXPECT_EQ(e.message(), "reference chain exceeds the configured depth of " + std::to_string(depth));
}

void expect_cycle_at(const PdfError& e, PdfObjectId id) {
    EXPECT_EQ(e.kind, PdfError::Kind::ReferenceCycle);
    EXPECT_EQ(e.message(), "reference cycle at object " + std::to_string(id.object_number) + " " +
                               std::to_string(id.generation));
}

// Twenty ids go past the eight held inline; ids differ in generation as well, since k % 3 varies.
TEST(VisitedTest, KeepsIdsAcrossTheMoveOffTheInlineStorage) {
    Visited v;
    for (std::uint32_t k = 1; k <= 20; ++k) {
        // insert returns true only for an id not already held.
        EXPECT_TRUE(v.insert(oid(k, static_cast<std::uint16_t>(k % 3)))) << k;
        EXPECT_EQ(v.size(), k);
    }
    for (std::uint32_t k = 1; k <= 20; ++k) {
        EXPECT_TRUE(v.contains(oid(k, static_cast<std::uint16_t>(k % 3)))) << k;
        // Inserting an id again returns false and leaves the size unchanged.
        EXPECT_FALSE(v.insert(oid(k, static_cast<std::uint16_t>(k % 3)))) << k;
        // Same number, other generation: a different object.
        EXPECT_FALSE(v.contains(oid(k, static_cast<std::uint16_t>(k % 3 + 1)))) << k;
    }
    EXPECT_EQ(v.size(), 20u);
    // erase reports whether the id was present, so a second erase of the same id returns false.
    EXPECT_TRUE(v.erase(oid(9, 0)));
    EXPECT_FALSE(v.erase(oid(9, 0)));
    EXPECT_FALSE(v.contains(oid(9, 0)));
    EXPECT_EQ(v.size(), 19u);
}

// Removing a middle id while still inline must keep the other four, and the removed id can be
// inserted again.
TEST(VisitedTest, EraseWithinTheInlineStorage) {
    Visited v;
    for (std::uint32_t k = 1; k <= 5; ++k) v.insert(oid(k));
    EXPECT_TRUE(v.erase(oid(2)));
    EXPECT_FALSE(v.contains(oid(2)));
    for (std::uint32_t k : {1u, 3u, 4u, 5u}) EXPECT_TRUE(v.contains(oid(k))) << k;
    EXPECT_TRUE(v.insert(oid(2)));
    EXPECT_EQ(v.size(), 5u);
}

// Direct values need no lookup, so even a depth bound of 0 is enough, and resolve_optional wraps
// them in a present optional.
TEST(ResolveTest, DirectValuesAreReturnedEvenAtDepthZero) {
    const ObjectStore empty;
    auto r = resolve(empty, integer(7), 0);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r->as_integer(), 7);
    auto o = resolve_optional(empty, name("X"), 0);
    ASSERT_TRUE(o.ok());
    ASSERT_TRUE(o->has_value());
    EXPECT_TRUE((*o)->is_name("X"));
}

TEST(ResolveTest, ChainOfExactlyTheMaximumDepthResolves) {
    // 12 references: beyond the eight ids the visited set holds inline.
    const ObjectStore store = chain_store(12);
    auto ok = resolve(store, ref(1), 12);
    ASSERT_TRUE(ok.ok()) << ok.error().message();
    EXPECT_EQ(*ok->as_integer(), 42);

    // One fewer than the chain's 12 references fails, and the message names the configured bound,
    // 11.
    auto too_deep = resolve(store, ref(1), 11);
    ASSERT_FALSE(too_deep.ok());
    expect_depth_error(too_deep.error(), 11);

    // A single reference needs a depth of exactly 1.
    auto one = resolve(chain_store(1), ref(1), 1);
    ASSERT_TRUE(one.ok());
    EXPECT_EQ(*one->as_integer(), 42);
}

// Object 1 exists, so depth 0 fails before any lookup, for both functions alike.
TEST(ResolveTest, AnyReferenceFailsAtDepthZero) {
    auto r = resolve(chain_store(1), ref(1), 0);
    ASSERT_FALSE(r.ok());
    expect_depth_error(r.error(), 0);
    auto o = resolve_optional(chain_store(1), ref(1), 0);
    ASSERT_FALSE(o.ok());
    expect_depth_error(o.error(), 0);
}

// Object 5 is absent both from a store with other objects and from an empty store.
TEST(ResolveTest, MissingObjects) {
    const ObjectStore store = StoreBuilder().add(1, ref(5)).add(2, integer(1)).build();
    const ObjectStore empty;
    for (const ObjectStore* s : {&store, &empty}) {
        auto r = resolve(*s, ref(5), 10);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().kind, PdfError::Kind::UnexpectedObject);
        EXPECT_EQ(r.error().message(), "required object has an unexpected type: missing indirect object");
        auto o = resolve_optional(*s, ref(5), 10);
        ASSERT_TRUE(o.ok());
        EXPECT_FALSE(o->has_value());
    }
    // A chain that ends in a missing object, and a generation that does not match.
    auto r = resolve(store, ref(1), 10);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, PdfError::Kind::UnexpectedObject);
    // Object 2 exists only with generation 0, so 2 1 counts as absent.
    auto g = resolve_optional(store, ref(2, 1), 10);
    ASSERT_TRUE(g.ok());
    EXPECT_FALSE(g->has_value());
}

// An object the table holds that the reader could not read ends resolution
// with a parse error naming it, at the end of a chain too and through
// resolve_optional; a null written as such is only null.
TEST(ResolveTest, UnreadableObjectsAreParseErrors) {
    // Objects 3 and 4 both hold null, but only 3 is marked unreadable.
    ObjectStore store = StoreBuilder().add(1, ref(3)).add(3, PdfValue::null()).add(4, PdfValue::null()).build();
    store.unreadable_objects = {oid(3)};
    // Object 3 is reached directly and through object 1; both routes give the same parse error,
    // which resolve_optional does not turn into an empty result.
    for (const PdfValue& value : {ref(3), ref(1)}) {
        auto r = resolve(store, value, 10);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().kind, PdfError::Kind::Parse);
        EXPECT_EQ(r.error().message(), "PDF parser rejected the input: object 3 0 could not be read");
        auto o = resolve_optional(store, value, 10);
        ASSERT_FALSE(o.ok());
        EXPECT_EQ(o.error().message(), r.error().message());
    }
    // A typed lookup passes the parse error through instead of reporting a wrong type with
    // nullopt.
    auto typed = resolved_bool(store, PdfDict({{"Key", ref(3)}}), "Key", 10);
    ASSERT_FALSE(typed.ok());
    EXPECT_EQ(typed.error().kind, PdfError::Kind::Parse);

    // Object 4 holds an ordinary null, which resolves to a present null value, not to an error.
    auto null_object = resolve_optional(store, ref(4), 10);
    ASSERT_TRUE(null_object.ok());
    ASSERT_TRUE(null_object->has_value());
    EXPECT_TRUE((*null_object)->is_null());
}

TEST(ResolveTest, MissingObjectIsCheckedBeforeDepth) {
    // At depth 0 a reference to a missing object is a missing object, not a depth error.
    auto r = resolve(ObjectStore(), ref(3), 0);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, PdfError::Kind::UnexpectedObject);
    auto o = resolve_optional(ObjectStore(), ref(3), 0);
    ASSERT_TRUE(o.ok());
    EXPECT_FALSE(o->has_value());
}

// The self-reference fails as a cycle well inside the depth of 256.
TEST(ResolveTest, CyclesAreErrorsNamingTheObjectMetAgain) {
    const ObjectStore self = StoreBuilder().add(1, ref(1)).build();
    auto r = resolve(self, ref(1), 256);
    ASSERT_FALSE(r.ok());
    expect_cycle_at(r.error(), oid(1, 0));
    auto o = resolve_optional(self, ref(1), 256);
    ASSERT_FALSE(o.ok());
    expect_cycle_at(o.error(), oid(1, 0));

    // A cycle of ten objects entered at its third, longer than the inline
    // visited set, with no depth bound.
    StoreBuilder b;
    // Object k, generation 2, points to k % 10 + 1, so 10 leads back to 1. Entered at 3, the chain
    // runs 3..10, 1, 2 and meets 3 again, which the error names.
    for (std::uint32_t k = 1; k <= 10; ++k) b.add(oid(k, 2), ref(k % 10 + 1, 2));
    auto ring = resolve(b.build(), ref(3, 2), SafetyLimits::UNLIMITED);
    ASSERT_FALSE(ring.ok());
    expect_cycle_at(ring.error(), oid(3, 2));
}

// 1 0 leads to 1 1, which holds the string; object 0 0 is never touched. Two references are
// followed, so depth 2 is enough.
TEST(ResolveTest, ObjectsWithDifferentGenerationsAreDistinct) {
    const ObjectStore store =
        StoreBuilder().add(oid(1, 0), ref(1, 1)).add(oid(1, 1), str("gen one")).add(oid(0, 0), integer(0)).build();
    auto r = resolve(store, ref(1, 0), 2);
    ASSERT_TRUE(r.ok()) << r.error().message();
    ASSERT_NE(r->as_string(), nullptr);
    EXPECT_EQ(r->as_string()->bytes, "gen one");
}

// Object 15 refers to itself, and 16 refers to 11, so reaching 11 through 16 takes two references.
class TypedLookupTest : public ::testing::Test {
protected:
    ObjectStore store = StoreBuilder()
                            .add(10, PdfValue::boolean(true))
                            .add(11, integer(5))
                            .add(12, name("Catalog"))
                            .add(13, PdfValue::null())
                            .add(14, str(""))
                            .add(15, ref(15))
                            .add(16, ref(11))
                            .build();
    // The dictionary's direct and referenced entries drive the typed-lookup cases; "Absent" is
    // deliberately not a key.
    PdfDict d = make_dict({
        {"Bool", PdfValue::boolean(false)},
        {"BoolRef", ref(10)},
        {"One", integer(1)},
        {"Real", PdfValue::real(3.0f)},
        {"Int", integer(-9)},
        {"IntRef", ref(11)},
        {"IntRef2", ref(16)},
        {"Name", name("Page")},
        {"NameRef", ref(12)},
        {"Null", PdfValue::null()},
        {"NullRef", ref(13)},
        {"Missing", ref(99)},
        {"Empty", str("")},
        {"EmptyRef", ref(14)},
        {"Text", str("x")},
        {"Cycle", ref(15)},
    });
};

TEST_F(TypedLookupTest, Booleans) {
    EXPECT_EQ(resolved_bool(store, d, "Bool", 8).value(), false);
    EXPECT_EQ(resolved_bool(store, d, "BoolRef", 8).value(), true);
    // The integer 1 is not taken as a boolean.
    EXPECT_EQ(resolved_bool(store, d, "One", 8).value(), std::nullopt);
    EXPECT_EQ(resolved_bool(store, d, "Missing", 8).value(), std::nullopt);
    EXPECT_EQ(resolved_bool(store, d, "Absent", 8).value(), std::nullopt);
    // A cycle is an error, not nullopt.
    EXPECT_EQ(resolved_bool(store, d, "Cycle", 8).error().kind, PdfError::Kind::ReferenceCycle);
}

TEST_F(TypedLookupTest, Integers) {
    EXPECT_EQ(resolved_integer(store, d, "Int", 8).value(), -9);
    EXPECT_EQ(resolved_integer(store, d, "IntRef", 8).value(), 5);
    // A real with an integral value, 3.0, is still not an integer.
    EXPECT_EQ(resolved_integer(store, d, "Real", 8).value(), std::nullopt);  // reals are not integers
    EXPECT_EQ(resolved_integer(store, d, "Name", 8).value(), std::nullopt);
    EXPECT_EQ(resolved_integer(store, d, "Missing", 8).value(), std::nullopt);
    // The given depth bounds the lookup: IntRef2 takes two references.
    EXPECT_EQ(resolved_integer(store, d, "IntRef2", 2).value(), 5);
    // With depth 1 the second reference in IntRef2's chain fails with the depth error for 1.
    auto shallow = resolved_integer(store, d, "IntRef2", 1);
    ASSERT_FALSE(shallow.ok());
    expect_depth_error(shallow.error(), 1);
}

TEST_F(TypedLookupTest, Names) {
    EXPECT_EQ(resolved_name(store, d, "Name", 8).value(), "Page");
    EXPECT_EQ(resolved_name(store, d, "NameRef", 8).value(), "Catalog");
    // A string value does not count as a name.
    EXPECT_EQ(resolved_name(store, d, "Text", 8).value(), std::nullopt);
    EXPECT_EQ(resolved_name(store, d, "Missing", 8).value(), std::nullopt);
    EXPECT_EQ(resolved_name(store, d, "Cycle", 8).error().kind, PdfError::Kind::ReferenceCycle);
}

TEST_F(TypedLookupTest, StringAndNullPresence) {
    // Only a present, non-empty string counts; an empty string (direct or referenced), a name or a
    // missing target gives false, while a cycle gives an error.
    EXPECT_TRUE(has_non_empty_string_entry(store, d, "Text", 8).value());
    EXPECT_FALSE(has_non_empty_string_entry(store, d, "Empty", 8).value());
    EXPECT_FALSE(has_non_empty_string_entry(store, d, "EmptyRef", 8).value());
    EXPECT_FALSE(has_non_empty_string_entry(store, d, "Name", 8).value());
    EXPECT_FALSE(has_non_empty_string_entry(store, d, "Missing", 8).value());
    EXPECT_FALSE(has_non_empty_string_entry(store, d, "Cycle", 8).ok());

    EXPECT_TRUE(has_non_null_entry(store, d, "One", 8).value());
    // An empty string is non-null; a direct null, a reference to a null object, a missing target
    // and an absent key all count as null.
    EXPECT_TRUE(has_non_null_entry(store, d, "Empty", 8).value());
    EXPECT_FALSE(has_non_null_entry(store, d, "Null", 8).value());
    EXPECT_FALSE(has_non_null_entry(store, d, "NullRef", 8).value());
    EXPECT_FALSE(has_non_null_entry(store, d, "Missing", 8).value());
    EXPECT_FALSE(has_non_null_entry(store, d, "Absent", 8).value());
    EXPECT_FALSE(has_non_null_entry(store, d, "Cycle", 8).ok());
}

TEST_F(TypedLookupTest, ContainsKeyDoesNotResolve) {
    EXPECT_TRUE(contains_key(d, "One"));
    // A direct null value counts as not present, just like an absent key.
    EXPECT_FALSE(contains_key(d, "Null"));
    EXPECT_FALSE(contains_key(d, "Absent"));
    // References count as present whatever they point to.
    EXPECT_TRUE(contains_key(d, "NullRef"));
    EXPECT_TRUE(contains_key(d, "Missing"));
    EXPECT_TRUE(contains_key(d, "Cycle"));
}

// Integers and reals both become a double; references are not followed and strings are not parsed.
TEST(ObjectNumberTest, IntegersAndRealsOnly) {
    EXPECT_EQ(object_number(PdfValue::real(3.0f)), 3.0);
    EXPECT_EQ(object_number(PdfValue::real(-0.5f)), -0.5);
    EXPECT_EQ(object_number(integer(-12)), -12.0);
    EXPECT_EQ(object_number(ref(1)), std::nullopt);
    EXPECT_EQ(object_number(str("3")), std::nullopt);
    EXPECT_EQ(object_number(PdfValue::null()), std::nullopt);
}

// Gives the dictionary of a dictionary or of a stream, and nullptr otherwise; a reference is not
// resolved, so it also gives nullptr.
TEST(DictionaryBasedTest, DictionaryOrStreamDictionary) {
    const PdfValue d = dict({{"Type", name("Font")}});
    const PdfValue s = stream({{"Type", name("XObject")}});
    ASSERT_NE(dictionary_based(d), nullptr);
    EXPECT_EQ(*dictionary_based(d)->type(), "Font");
    ASSERT_NE(dictionary_based(s), nullptr);
    EXPECT_EQ(*dictionary_based(s)->type(), "XObject");
    EXPECT_EQ(dictionary_based(array({})), nullptr);
    EXPECT_EQ(dictionary_based(ref(1)), nullptr);
}

// The returned id is the Root reference's target, 3 2, and the dictionary is the catalog's own.
TEST(CatalogTest, FoundThroughTheRootReference) {
    const ObjectStore store = StoreBuilder()
                                  .add(oid(3, 2), dict({{"Type", name("Catalog")}, {"Pages", ref(4)}}))
                                  .trailer({{"Root", ref(3, 2)}})
                                  .build();
    auto c = resolve_catalog(store, 256);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c->has_value());
    EXPECT_EQ((*c)->id, oid(3, 2));
    EXPECT_TRUE((*c)->dict.contains("Pages"));
}

// Root points to 1, which only refers on to the catalog at 2; the id kept is 1, the Root target.
// The two references need depth 2, so depth 1 fails.
TEST(CatalogTest, RootThroughAChainKeepsTheRootId) {
    const ObjectStore store = StoreBuilder()
                                  .add(1, ref(2))
                                  .add(2, dict({{"Type", name("Catalog")}}))
                                  .trailer({{"Root", ref(1)}})
                                  .build();
    auto c = resolve_catalog(store, 2);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c->has_value());
    EXPECT_EQ((*c)->id, oid(1));
    auto shallow = resolve_catalog(store, 1);
    ASSERT_FALSE(shallow.ok());
    expect_depth_error(shallow.error(), 1);
}

// Every row gives an ok result with no catalog. Root must be a reference to a dictionary, not a
// stream, whose /Type is exactly the name Catalog; a direct Root, a missing target and a null
// object are all treated as no catalog.
TEST(CatalogTest, AbsentCatalogs) {
    struct Case {
        const char* what;
        ObjectStore store;
    };
    const PdfValue catalog = dict({{"Type", name("Catalog")}});
    const std::vector<Case> cases = {
        {"no Root", StoreBuilder().add(1, catalog).build()},
        {"direct Root", StoreBuilder().trailer({{"Root", catalog}}).build()},
        {"Root to a missing object", StoreBuilder().trailer({{"Root", ref(1)}}).build()},
        {"Root to a Pages dictionary",
         StoreBuilder().add(1, dict({{"Type", name("Pages")}})).trailer({{"Root", ref(1)}}).build()},
        {"Root to a dictionary without Type", StoreBuilder().add(1, dict({})).trailer({{"Root", ref(1)}}).build()},
        {"Root to a Type string",
         StoreBuilder().add(1, dict({{"Type", str("Catalog")}})).trailer({{"Root", ref(1)}}).build()},
        {"Root to a stream of Type Catalog",
         StoreBuilder().add(1, stream({{"Type", name("Catalog")}})).trailer({{"Root", ref(1)}}).build()},
        {"Root to a longer Type name",
         StoreBuilder().add(1, dict({{"Type", name("Catalogs")}})).trailer({{"Root", ref(1)}}).build()},
        {"Root to null", StoreBuilder().add(1, PdfValue::null()).trailer({{"Root", ref(1)}}).build()},
    };
    for (const auto& c : cases) {
        auto r = resolve_catalog(c.store, 256);
        ASSERT_TRUE(r.ok()) << c.what << ": " << r.error().message();
        EXPECT_FALSE(r->has_value()) << c.what;
    }
}

// A Root that refers to itself is a cycle error rather than an absent catalog.
TEST(CatalogTest, CyclicRootIsAnError) {
    const ObjectStore store = StoreBuilder().add(1, ref(1)).trailer({{"Root", ref(1)}}).build();
    auto r = resolve_catalog(store, 256);
    ASSERT_FALSE(r.ok());
    expect_cycle_at(r.error(), oid(1, 0));
}

}  // namespace
}  // namespace orlune
