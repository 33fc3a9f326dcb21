/*
 * Reads the /CIDSystemInfo entry of a font or CMap dictionary into a CidSystemInfo, resolving
 * indirect references up to max_depth at each step. resolved_entry turns a missing key into an
 * empty value. That leaves cid_system_info to tell resolution errors, which it passes on at once,
 * from entries of the wrong kind, which give an empty result.
 */
#include "orlune/fonts/cid_system_info.h"

#include "orlune/cos/object_resolution.h"

namespace orlune {

namespace {

Result<std::optional<PdfValue>, PdfError> resolved_entry(const ObjectStore& store, const PdfDict& dict,
                                                         std::string_view key, std::uint64_t max_depth) {
    const PdfValue* value = dict.get(key);
    if (!value) return std::optional<PdfValue>();
    return resolve_optional(store, *value, max_depth);
}

}  // namespace

Result<std::optional<CidSystemInfo>, PdfError> cid_system_info(const ObjectStore& store, const PdfDict& dict,
                                                              std::uint64_t max_depth) {
    auto info = resolved_entry(store, dict, "CIDSystemInfo", max_depth);
    if (!info) return std::move(info).error();
    const PdfDict* info_dict = info->has_value() ? (*info)->as_dict() : nullptr;
    if (!info_dict) return std::optional<CidSystemInfo>();

    auto registry = resolved_entry(store, *info_dict, "Registry", max_depth);
    if (!registry) return std::move(registry).error();
    auto ordering = resolved_entry(store, *info_dict, "Ordering", max_depth);
    if (!ordering) return std::move(ordering).error();
    // All three entries are resolved before any kind check. A resolution error in any of them
    // therefore fails the call, even when Registry or Ordering is unusable.
    auto supplement = resolved_integer(store, *info_dict, "Supplement", max_depth);
    if (!supplement) return std::move(supplement).error();

    const PdfString* registry_string = registry->has_value() ? (*registry)->as_string() : nullptr;
    const PdfString* ordering_string = ordering->has_value() ? (*ordering)->as_string() : nullptr;
    if (!registry_string || !ordering_string) return std::optional<CidSystemInfo>();
    return std::optional<CidSystemInfo>(CidSystemInfo{registry_string->bytes, ordering_string->bytes, *supplement});
}

}  // namespace orlune
