/*
 * Walks every page's annotation array with one Inspector and builds an AnnotationSummary. Each
 * annotation dictionary is wrapped in an AnnotationView and checked in this order: visibility,
 * structure accessibility, kind, contents language, opacity, colour and appearance. The
 * Inspector's `seen_` set lasts across pages, so an annotation object referenced twice, on one
 * page or several, is judged once, where it is first met. The first PdfError from any lookup ends
 * the whole inspection and is returned instead of a summary.
 */
#include "orlune/interactive/annotations.h"

#include <cmath>
#include <functional>
#include <string>

#include "orlune/base/text_format.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/interactive/annotation_view.h"
#include "orlune/interactive/interactive_support.h"

namespace orlune {
namespace annotations {

namespace {

using interactive::AnnotationView;
using interactive::StructureLookup;

class Inspector {
public:
    Inspector(const ObjectStore& store, bool catalog_contains_lang, const SafetyLimits& limits)
        : store_(store), catalog_contains_lang_(catalog_contains_lang), limits_(limits), structure_(store, limits) {}

    std::optional<PdfError> page(const PageEntry& entry, std::size_t number);
    // Moves the summary out, so the inspector must not be used afterwards.
    AnnotationSummary take() && { return std::move(summary_); }

private:
    std::uint64_t max_depth() const { return limits_.max_reference_depth; }
    std::optional<PdfError> annotation(const PdfDict& page, interactive::PageBoxCache& box, const PdfDict& annot,
                                       std::optional<PdfObjectId> id, std::size_t index, std::size_t page_number);
    std::optional<PdfError> accessibility(AnnotationView& view, std::optional<std::string_view> subtype,
                                          const std::optional<PdfValue>& element,
                                          const std::function<void(RuleFailureList&, std::string_view)>& add);
    std::optional<PdfError> appearance(AnnotationView& view, std::optional<std::string_view> subtype,
                                       const std::function<void(RuleFailureList&, std::string_view)>& add);

    const ObjectStore& store_;
    bool catalog_contains_lang_;
    const SafetyLimits& limits_;
    StructureLookup structure_;
    // Object ids of annotations already examined. Annotations written inline in /Annots have no id
    // and are never recorded, so each inline occurrence is judged.
    Visited seen_;
    AnnotationSummary summary_;
};

std::optional<PdfError> Inspector::page(const PageEntry& entry, std::size_t number) {
    const PdfDict* page = entry.resolve(store_);
    // A page entry that does not resolve to a dictionary is skipped without a finding, and so is a
    // page whose /Annots yields no array.
    if (!page) return std::nullopt;
    auto annots = interactive::page_annotations(store_, entry, max_depth());
    if (!annots) return std::move(annots).error();
    const PdfArray* items = *annots;
    if (!items) return std::nullopt;

    // Tab order: a page with annotations orders them by structure.
    if (!items->empty()) {
        auto tabs = resolved_name(store_, *page, "Tabs", max_depth());
        if (!tabs) return std::move(tabs).error();
        // A /Tabs that is missing or is not a name compares unequal to "S" and is reported. An
        // empty /Annots array skips this check entirely.
        if (*tabs != "S")
            summary_.pages_missing_tabs.push_back(
                RuleFailure{format_text("page {} has annotations but no /Tabs /S entry", number),
                            interactive::page_id(entry)});
    }

    // One box cache per page, so all annotations on the page share a single lookup of the page
    // box.
    interactive::PageBoxCache box;
    for (std::size_t index = 0; index < items->size(); ++index) {
        const PdfValue& item = (*items)[index];
        const std::optional<PdfObjectId> id = item.as_reference();
        // Checked before resolving, so a repeated reference is skipped without touching the store
        // again.
        if (id && !seen_.insert(*id)) continue;
        auto resolved = resolve_optional(store_, item, max_depth());
        if (!resolved) return std::move(resolved).error();
        // Entries resolving to null, missing objects or non-dictionaries are skipped with no
        // finding, but they still use up their index.
        if (!*resolved || !(*resolved)->as_dict()) continue;
        if (auto error = annotation(*page, box, *(*resolved)->as_dict(), id, index, number)) return error;
    }
    return std::nullopt;
}

std::optional<PdfError> Inspector::annotation(const PdfDict& page, interactive::PageBoxCache& box,
                                              const PdfDict& annot, std::optional<PdfObjectId> id, std::size_t index,
                                              std::size_t page_number) {
    // The index is the position in /Annots, counted from 0, and pages are counted from 1; for
    // example "annotation 0 on page 1".
    const std::string description = format_text("annotation {} on page {}", index, page_number);
    const std::function<void(RuleFailureList&, std::string_view)> add = [&](RuleFailureList& list,
                                                                          std::string_view message) {
        list.push_back(annotation_failure(description, id, message));
    };
    AnnotationView view(store_, annot, limits_);

    auto subtype = view.subtype();
    if (!subtype) return std::move(subtype).error();
    auto hidden = view.hidden();
    if (!hidden) return std::move(hidden).error();
    auto outside = view.outside_box(box, page);
    if (!outside) return std::move(outside).error();
    // An annotation without /Rect counts as inside the box, so only /F Hidden or a wholly outside
    // /Rect makes it invisible.
    const bool visible = !*hidden && !*outside;

    std::optional<PdfValue> element;
    // The two calls below run under exclusive conditions, so the structure element is looked up at
    // most once per annotation.
    auto find_element = [&]() -> std::optional<PdfError> {
        auto found = structure_.element_of(view.struct_parent());
        if (!found) return std::move(found).error();
        element = std::move(*found);
        return std::nullopt;
    };

    // Widgets are judged with the form fields.
    if (visible && *subtype != "Widget") {
        if (auto error = find_element()) return error;
        if (auto error = accessibility(view, *subtype, element, add)) return error;
    }

    // The subtype and flags, judged by the rules.
    auto flags = view.flags();
    if (!flags) return std::move(flags).error();
    // Every annotation, however it fares in other checks, is grouped under its (subtype, flags)
    // pair; the description is passed as a callable.
    summary_.kinds.add(
        AnnotationKind{*subtype ? std::optional<std::string>(**subtype) : std::nullopt, *flags},
        [&] { return description; }, id);

    // The language of /Contents: the structure element's, else the catalog's.
    auto contents = view.has_contents();
    if (!contents) return std::move(contents).error();
    // Checked only when the catalog has no /Lang. The element found by the accessibility branch is
    // reused here.
    if (*contents && !catalog_contains_lang_) {
        if (!visible || *subtype == "Widget") {
            if (auto error = find_element()) return error;
        }
        bool language = false;
        if (element) {
            auto has = structure_.has_language(*element->as_dict());
            if (!has) return std::move(has).error();
            language = *has;
        }
        if (!language) add(summary_.contents_language_failures, "has /Contents without a tagged-structure or catalog /Lang");
    }

    // Constant opacity.
    auto opacity = view.opacity();
    if (!opacity) return std::move(opacity).error();
    if (*opacity) {
        const float ca = static_cast<float>(**opacity);
        // Compared as a float within 2^-23: /CA 1 passes, /CA 0.5 differs by 0.5 and is reported,
        // and a missing /CA is never reported.
        if (std::fabs(ca - 1.0f) > 1.1920929e-7f) add(summary_.invalid_opacities, "has /CA other than 1");
    }

    // Colour arrays.
    auto colour = view.has_colour_array();
    if (!colour) return std::move(colour).error();
    // Any /C or /IC array is reported, including an empty one.
    if (*colour) add(summary_.color_uses, "contains /C or /IC");

    return appearance(view, *subtype, add);
}

std::optional<PdfError> Inspector::accessibility(AnnotationView& view, std::optional<std::string_view> subtype,
                                                 const std::optional<PdfValue>& element,
                                                 const std::function<void(RuleFailureList&, std::string_view)>& add) {
    // Stays null when there is no structure element or it is not a dictionary, and then the
    // standard type reads as absent.
    const PdfDict* el = element ? element->as_dict() : nullptr;
    auto standard_type = [&]() -> Result<std::optional<std::string_view>, PdfError> {
        if (!el) return std::optional<std::string_view>();
        return structure_.standard_type(*el);
    };
    // The only finding for a PrinterMark is its being in the structure. It returns before the
    // Annot nesting and alternative-text checks.
    if (subtype == "PrinterMark") {
        if (el)
            add(summary_.printer_mark_annotations,
                "is a visible, in-crop-box PrinterMark annotation included in logical structure");
        return std::nullopt;
    }
    if (subtype == "Link") {
        auto type = standard_type();
        if (!type) return std::move(type).error();
        // Links need a Link element and a non-empty /Contents of their own; the element's /Alt is
        // not consulted for links.
        if (*type != "Link") add(summary_.links_not_nested_in_link, "is not nested within a Link structure element");
        auto contents = view.has_non_empty_contents();
        if (!contents) return std::move(contents).error();
        if (!*contents)
            add(summary_.links_missing_contents, "does not include a non-empty /Contents alternate description");
        return std::nullopt;
    }
    // A popup has no content of its own: it shows and edits the /Contents of
    // its parent markup annotation (ISO 32000-1, 12.5.6.14), which is judged
    // on its own.
    if (subtype == "Popup") return std::nullopt;
    // A TrapNet is reported here and then still goes through the general nesting and
    // alternative-text checks below.
    if (subtype == "TrapNet") add(summary_.trapnet_annotations, "is a visible, in-crop-box TrapNet annotation");
    auto type = standard_type();
    if (!type) return std::move(type).error();
    // An annotation with no structure element has no type and is reported as not nested.
    if (*type != "Annot")
        add(summary_.annotations_not_nested_in_annot, "is not nested within an Annot structure element");
    auto contents = view.has_non_empty_contents();
    if (!contents) return std::move(contents).error();
    bool alternative = *contents;
    // The element's /Alt is read only when /Contents is missing or empty.
    if (!alternative && el) {
        auto alt = has_non_empty_string_entry(store_, *el, "Alt", max_depth());
        if (!alt) return std::move(alt).error();
        alternative = *alt;
    }
    if (!alternative)
        add(summary_.annotations_missing_contents_or_alt,
            "has neither a non-empty /Contents entry nor a non-empty /Alt entry in its enclosing structure element");
    return std::nullopt;
}

std::optional<PdfError> Inspector::appearance(AnnotationView& view, std::optional<std::string_view> subtype,
                                              const std::function<void(RuleFailureList&, std::string_view)>& add) {
    auto ap = view.appearance();
    if (!ap) return std::move(ap).error();
    // An /AP that is missing or resolves to null counts as absent.
    if (!*ap || (*ap)->is_null()) {
        if (subtype == "Link" || subtype == "Popup") return std::nullopt;
        // A missing /Rect makes `zero_rect()` false, so an annotation with neither /AP nor /Rect
        // is reported as missing its appearance.
        auto zero = view.zero_rect();
        if (!zero) return std::move(zero).error();
        if (!*zero) add(summary_.missing_appearances, "has no required /AP appearance dictionary");
        return std::nullopt;
    }
    const PdfDict* dict = (*ap)->as_dict();
    // An /AP that is neither null nor a dictionary (a number, say) yields no appearance finding.
    if (!dict) return std::nullopt;
    // The dictionary must hold exactly one key, /N; an /AP with /N and /D, or with /D alone, is
    // reported.
    if (dict->size() != 1 || !dict->get("N")) {
        add(summary_.invalid_appearance_entries, "has an /AP dictionary with entries other than only /N");
        return std::nullopt;
    }
    auto normal = view.normal_appearance();
    if (!normal) return std::move(normal).error();
    // Button widgets, identified by the nearest /FT in the parent chain, are judged by their state
    // dictionary instead of a stream.
    if (subtype == "Widget") {
        auto field_type = view.field_type();
        if (!field_type) return std::move(field_type).error();
        if (*field_type == "Btn") {
            const PdfDict* states = *normal ? (*normal)->as_dict() : nullptr;
            bool sound = false;
            // A /N that is not a dictionary, or is an empty one, fails without calling
            // `contains_appearance_stream()`.
            if (states && !states->empty()) {
                auto has_stream = interactive::contains_appearance_stream(store_, *states, max_depth());
                if (!has_stream) return std::move(has_stream).error();
                sound = *has_stream;
            }
            if (!sound)
                add(summary_.invalid_button_appearances,
                    "is a button Widget whose normal appearance is not a nonempty subdictionary");
            // Returns before the stream check, so a button widget is never added to
            // `invalid_other_appearances`.
            return std::nullopt;
        }
    }
    // Applies to every other annotation, including widgets of other field types or with no /FT,
    // and a missing /N fails.
    if (!*normal || !(*normal)->as_stream())
        add(summary_.invalid_other_appearances, "has a normal appearance that is not a stream");
    return std::nullopt;
}

}  // namespace

RuleFailure annotation_failure(std::string_view description, std::optional<PdfObjectId> id,
                               std::string_view message) {
    // For example "annotation 2 on page 3" joined with "has /CA other than 1", with a single space
    // between them.
    return RuleFailure{format_text("{} {}", description, message), id};
}

Result<AnnotationSummary, PdfError> inspect(const ObjectStore& document, const std::vector<PageEntry>& pages,
                                            bool catalog_contains_lang, const SafetyLimits& limits,
                                            InspectionNeed need) {
    // Returns an empty summary without reading any page.
    if (need == InspectionNeed::NotApplicable) return AnnotationSummary{};
    Inspector inspector(document, catalog_contains_lang, limits);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Pages are numbered from 1 in the order of `pages`, and the first error aborts the walk
        // and discards the findings so far.
        if (auto error = inspector.page(pages[i], i + 1)) return std::move(*error);
    }
    return std::move(inspector).take();
}

}  // namespace annotations
}  // namespace orlune
