/*
 * Reads a file specification from a value and answers the checks' questions about its /EF, /F and
 * /UF entries.
 */
#include "orlune/cos/file_specification.h"

#include "orlune/cos/object_resolution.h"

namespace orlune {

Result<std::optional<FileSpecification>, PdfError> FileSpecification::read(const ObjectStore& store,
                                                                           const PdfValue& value,
                                                                           std::uint64_t max_depth) {
    auto resolved = resolve_optional(store, value, max_depth);
    if (!resolved) return std::move(resolved).error();
    if (!*resolved) return std::optional<FileSpecification>();
    PdfValue holder = std::move(**resolved);
    // The dictionary lives in the value's shared node, which moving or
    // copying the holder does not touch.
    const PdfDict* dict = dictionary_based(holder);
    // Any other resolved value gives no specification; for example, a file specification written
    // as a plain string.
    if (!dict) return std::optional<FileSpecification>();
    return std::optional<FileSpecification>(FileSpecification(std::move(holder), dict));
}

bool FileSpecification::embeds_files() const { return contains_key(*dict_, "EF"); }

Result<bool, PdfError> FileSpecification::has_non_empty_name(const ObjectStore& store, std::string_view key,
                                                             std::uint64_t max_depth) const {
    return has_non_empty_string_entry(store, *dict_, key, max_depth);
}

// /F is tested before /UF, and the loop stops at the first name that is missing or empty. A
// resolution error from /UF can therefore surface only when /F is a non-empty string.
Result<bool, PdfError> FileSpecification::has_non_empty_names(const ObjectStore& store,
                                                              std::uint64_t max_depth) const {
    for (std::string_view key : {"F", "UF"}) {
        auto named = has_non_empty_name(store, key, max_depth);
        // A resolution error is passed on unchanged.
        if (!named) return named;
        if (!*named) return false;
    }
    return true;
}

}  // namespace orlune
