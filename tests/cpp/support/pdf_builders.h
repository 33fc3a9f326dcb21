// Small helpers for building PDF values and object stores by hand in tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "orlune/cos/model.h"

namespace orlune::testing {

inline PdfObjectId oid(std::uint32_t number, std::uint16_t generation = 0) { return PdfObjectId{number, generation}; }
inline PdfValue ref(std::uint32_t number, std::uint16_t generation = 0) {
    return PdfValue::reference(oid(number, generation));
}
inline PdfValue integer(std::int64_t v) { return PdfValue::integer(v); }
inline PdfValue name(std::string bytes) { return PdfValue::name(std::move(bytes)); }
inline PdfValue str(std::string bytes) { return PdfValue::string(std::move(bytes)); }
inline PdfValue array(std::vector<PdfValue> items) { return PdfValue::array(std::move(items)); }

inline PdfDict make_dict(std::vector<PdfDict::Entry> entries) { return PdfDict(std::move(entries)); }
inline PdfValue dict(std::vector<PdfDict::Entry> entries) { return PdfValue::dictionary(PdfDict(std::move(entries))); }

// A stream without content, for tests that look only at its dictionary.
inline PdfValue stream(std::vector<PdfDict::Entry> entries) {
    PdfStreamObject s;
    s.dict = PdfDict(std::move(entries));
    return PdfValue::stream(std::move(s));
}

// Builds an ObjectStore; objects may be added in any order and are kept
// sorted by id as the store requires.
class StoreBuilder {
public:
    StoreBuilder& add(std::uint32_t number, PdfValue value) { return add(oid(number), std::move(value)); }
    StoreBuilder& add(PdfObjectId id, PdfValue value) {
        objects_.emplace_back(id, std::move(value));
        return *this;
    }
    StoreBuilder& trailer(std::vector<PdfDict::Entry> entries) {
        trailer_ = PdfDict(std::move(entries));
        return *this;
    }
    ObjectStore build() const {
        ObjectStore store;
        store.objects = objects_;
        std::stable_sort(store.objects.begin(), store.objects.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        store.trailer = trailer_;
        store.version = "1.7";
        return store;
    }

private:
    std::vector<std::pair<PdfObjectId, PdfValue>> objects_;
    PdfDict trailer_;
};

}  // namespace orlune::testing
