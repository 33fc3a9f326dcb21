// What the parts of one content execution share: the document, the limits,
// the page being executed, and how content streams find their named
// resources. The interpreter owns the scope and moves it from page to page;
// the recorders read it.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "orlune/vocabulary/error.h"
#include "orlune/vocabulary/limits.h"
#include "orlune/cos/model.h"

namespace orlune {

using Status = std::optional<PdfError>;

template <class T>
Status error_of(Result<T, PdfError>& r) {
    if (r) return std::nullopt;
    return std::move(r).error();
}

// Names a stream took from its page's resources.
using ResourceNames = std::set<std::string>;

// How names are resolved in the stream being executed.
struct ResourceContext {
    PdfValue resources;       // the stream's own resources (a dictionary) or null
    PdfValue page_resources;  // the page's resources, the fallback
    bool resources_are_inherited = false;  // names found in `resources` come from the page
    bool inspect_pdfua_content = false;    // record untagged content and the language of text
    bool uncolored_type3_glyph = false;    // colour operators are ignored
};

// A resource name as text for messages (invalid UTF-8 replaced).
std::string name_text(std::string_view bytes);

class ContentScope {
public:
    ContentScope(const ObjectStore& store, const SafetyLimits& limits, std::uint64_t depth_limit)
        : store_(store), limits_(limits), depth_limit_(depth_limit) {}

    const ObjectStore& store() const { return store_; }
    const SafetyLimits& limits() const { return limits_; }
    // The reference depth allowed to each resolution.
    std::uint64_t max_depth() const { return limits_.max_reference_depth; }
    // The deepest nesting of content followed, and the error past it.
    std::uint64_t depth_limit() const { return depth_limit_; }
    PdfError depth_error() const { return PdfError::reference_depth(depth_limit_); }

    // The page being executed: its 1-based number and its object id (none
    // for a direct page).
    std::uint32_t page() const { return page_; }
    std::optional<PdfObjectId> page_object_id() const { return page_object_id_; }
    void enter_page(std::uint32_t number, std::optional<PdfObjectId> id) {
        page_ = number;
        page_object_id_ = id;
    }

    Result<std::optional<PdfValue>, PdfError> resolve(const PdfValue& value) const;
    // The entry, resolved, when it is a dictionary; otherwise null.
    Result<PdfValue, PdfError> resolved_dictionary(const PdfDict& owner, std::string_view key) const;

    // The category entry of a resource dictionary, resolved; when it is a
    // dictionary, its entry for the name, unresolved.
    Result<std::optional<PdfValue>, PdfError> resource_once(const PdfValue& resources, std::string_view category,
                                                            std::string_view name) const;
    // Looks a name up in the stream's resources, then the page's; names
    // taken from the page (or from resources that are the page's) go into
    // `names` when it is given.
    Result<std::optional<PdfValue>, PdfError> resource(const ResourceContext& rc, ResourceNames* names,
                                                       std::string_view category, std::string_view name) const;

private:
    const ObjectStore& store_;
    const SafetyLimits& limits_;
    const std::uint64_t depth_limit_;
    std::uint32_t page_ = 0;
    std::optional<PdfObjectId> page_object_id_;
};

}  // namespace orlune
