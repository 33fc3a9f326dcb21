// Following indirect references with cycle and depth protection, and typed
// lookups that treat a missing key, a missing object or a value of the wrong
// kind as absent.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "orlune/vocabulary/error.h"
#include "orlune/cos/model.h"

namespace orlune {

// The ids followed while resolving one value: eight held inline without
// allocating; past that a hash set, so very long chains (with raised limits)
// stay linear.
class Visited {
public:
    // True when the id was not there before.
    bool insert(PdfObjectId id);
    bool contains(PdfObjectId id) const;
    bool erase(PdfObjectId id);
    std::size_t size() const { return spilled_ ? heap_.size() : inline_size_; }

private:
    std::array<PdfObjectId, 8> inline_{};
    std::size_t inline_size_ = 0;
    bool spilled_ = false;
    std::unordered_set<std::uint64_t> heap_;
};

// The value at the end of the reference chain. Missing object: UnexpectedObject
// ("missing indirect object"); an object the table holds that the reader
// could not read: Parse naming it (a document whose objects cannot be read
// cannot be judged); cycle: ReferenceCycle naming the object met again;
// chain longer than max_depth: ReferenceDepth.
Result<PdfValue, PdfError> resolve(const ObjectStore& store, const PdfValue& value, std::uint64_t max_depth);
// As resolve, but a missing object gives absent; an unreadable one is still
// an error.
Result<std::optional<PdfValue>, PdfError> resolve_optional(const ObjectStore& store, const PdfValue& value,
                                                           std::uint64_t max_depth);

// The parse error that ends a run which reached an unreadable object.
PdfError unreadable_object(PdfObjectId id);

Result<std::optional<bool>, PdfError> resolved_bool(const ObjectStore& store, const PdfDict& dict,
                                                    std::string_view key, std::uint64_t max_depth);
Result<std::optional<std::int64_t>, PdfError> resolved_integer(const ObjectStore& store, const PdfDict& dict,
                                                               std::string_view key, std::uint64_t max_depth);
Result<std::optional<std::string>, PdfError> resolved_name(const ObjectStore& store, const PdfDict& dict,
                                                           std::string_view key, std::uint64_t max_depth);
Result<bool, PdfError> has_non_empty_string_entry(const ObjectStore& store, const PdfDict& dict, std::string_view key,
                                                  std::uint64_t max_depth);
Result<bool, PdfError> has_non_null_entry(const ObjectStore& store, const PdfDict& dict, std::string_view key,
                                          std::uint64_t max_depth);

// Present and not the null object, without resolving.
bool contains_key(const PdfDict& dict, std::string_view key);
// Integer or real as a double; references are not followed.
std::optional<double> object_number(const PdfValue& value);
// The dictionary itself, or a stream's dictionary.
const PdfDict* dictionary_based(const PdfValue& value);

}  // namespace orlune
