// Builds structure trees by hand: elements as numbered objects under a
// /StructTreeRoot (object 2) of a catalog (object 1).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "orlune/structure/structure_tree.h"
#include "support/pdf_builders.h"

namespace orlune::testing {

inline constexpr FeatureDemand kUaDemand = 0x0333;
inline constexpr FeatureDemand kLevelADemand = 0x000F;

class TreeBuilder {
public:
    TreeBuilder() : next_(10) {}

    // A new indirect object; its reference.
    PdfValue add(PdfValue value) {
        const auto number = next_++;
        builder_.add(number, std::move(value));
        return ref(number);
    }
    PdfValue set(std::uint32_t number, PdfValue value) {
        builder_.add(number, std::move(value));
        return ref(number);
    }
    std::uint32_t reserve() { return next_++; }

    // An indirect element of type `type` with /P to the root, the kids as its
    // /K array (omitted when empty) and further entries.
    PdfValue element(std::string type, std::vector<PdfValue> kids = {}, std::vector<PdfDict::Entry> extra = {}) {
        return add(element_dict(std::move(type), std::move(kids), std::move(extra)));
    }
    static PdfValue element_dict(std::string type, std::vector<PdfValue> kids = {},
                                 std::vector<PdfDict::Entry> extra = {}) {
        std::vector<PdfDict::Entry> entries{{"S", name(std::move(type))}, {"P", ref(2)}};
        if (!kids.empty()) entries.emplace_back("K", array(std::move(kids)));
        for (auto& e : extra) entries.push_back(std::move(e));
        return dict(std::move(entries));
    }

    // The store with the catalog and a root whose /K is `kids`.
    ObjectStore store(PdfValue kids, std::vector<PdfDict::Entry> root_extra = {}) {
        std::vector<PdfDict::Entry> root{{"Type", name("StructTreeRoot")}, {"K", std::move(kids)}};
        for (auto& e : root_extra) root.push_back(std::move(e));
        StoreBuilder b = builder_;
        b.add(1, dict({{"Type", name("Catalog")}, {"StructTreeRoot", ref(2)}}));
        b.add(2, dict(std::move(root)));
        return b.build();
    }

private:
    StoreBuilder builder_;
    std::uint32_t next_;
};

inline const PdfDict& catalog_of(const ObjectStore& store) { return *store.lookup(oid(1))->as_dict(); }

inline Result<StructureTreeSummary, PdfError> inspect_tree(const ObjectStore& store,
                                                           FeatureDemand demand = kUaDemand,
                                                           const SafetyLimits& limits = {}) {
    return structure::inspect(store, catalog_of(store), demand, limits);
}

}  // namespace orlune::testing
