/*
 * Implements the file-specification checks. inspect reads one value through
 * FileSpecification::read and turns it into a failure only when it embeds files.
 * collect_associated_file_spec_ids gathers the reference ids an /AF value names into a set the
 * caller owns and may fill across many calls. is_mime_type tests only the shape of a name.
 */
#include "orlune/files/file_spec.h"

#include "orlune/base/text_format.h"
#include "orlune/cos/file_specification.h"
#include "orlune/cos/object_resolution.h"

namespace orlune {

namespace file_spec {

Result<std::optional<RuleFailure>, PdfError> inspect(const ObjectStore& store, const PdfValue& value,
                                                     std::string_view label, std::uint64_t max_depth) {
    std::optional<RuleFailure> none;
    auto spec = FileSpecification::read(store, value, max_depth);
    if (!spec) return std::move(spec).error();
    // A value that is not a file specification, or one that embeds nothing, gives an empty
    // optional rather than an error; only a read failure passes on as an error.
    if (!*spec || !(*spec)->embeds_files()) return none;
    return std::optional<RuleFailure>(RuleFailure{format_text("{} contains an EF entry", label), value.as_reference()});
}

}  // namespace file_spec

Result<bool, PdfError> collect_associated_file_spec_ids(const ObjectStore& store, const PdfValue& af,
                                                        std::set<PdfObjectId>& ids, std::uint64_t max_depth) {
    // The /AF value's own id is added before resolving, so an indirect array adds both its own id
    // and its elements' ids.
    if (auto id = af.as_reference()) ids.insert(*id);
    auto resolved = resolve_optional(store, af, max_depth);
    if (!resolved) return std::move(resolved).error();
    // A value that resolves to nothing adds no more ids and is not an error.
    if (!*resolved) return true;
    if (const PdfArray* items = (*resolved)->as_array()) {
        for (const PdfValue& item : *items) {
            if (auto id = item.as_reference()) ids.insert(*id);
        }
    }
    return true;
}

namespace {

bool is_mime_byte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.' || c == '_';
}

bool all_mime_bytes(std::string_view part) {
    for (char c : part) {
        if (!is_mime_byte(c)) return false;
    }
    return true;
}

}  // namespace

bool is_mime_type(std::string_view name) {
    const std::size_t slash = name.find('/');
    // Example: in "text/plain" the slash is at 4, so both parts are checked; "/plain" (slash at
    // 0), "text/" (slash last) and "text" (no slash) fail here.
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == name.size()) return false;
    return all_mime_bytes(name.substr(0, slash)) && all_mime_bytes(name.substr(slash + 1));
}

}  // namespace orlune
