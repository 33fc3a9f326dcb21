/*
 * Checks a PDF's interactive forms and gathers rule failures into a FormSummary. inspect builds
 * one Inspector, calls acro_form once for the catalog's /AcroForm (NeedAppearances, XFA and field
 * /TU language), then calls page for each page in order, and page hands each widget annotation to
 * widget. The Inspector's structure lookup and its set of seen annotation ids are shared by all of
 * these calls. The first PdfError from any step ends the run and is returned in place of the
 * summary. The free functions walk the field tree and read XFA packets to decide whether a form is
 * dynamic.
 */
#include "orlune/interactive/forms.h"

#include <string>
#include <utility>
#include <vector>

#include "orlune/base/text_format.h"
#include "orlune/cos/catalog.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/interactive/annotation_view.h"
#include "orlune/metadata/xml_safety.h"
#include "orlune/reader/pdf_reader.h"

namespace orlune {
namespace forms {

namespace {

using interactive::Label;

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    // continuation checks bounds itself, so a lead byte at the very end (a lone C3, say) fails
    // here instead of reading past the input.
    auto continuation = [&](std::size_t k) { return k < s.size() && (at(k) & 0xC0) == 0x80; };
    while (i < s.size()) {
        const unsigned char c = at(i);
        if (c < 0x80) {
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (!continuation(i + 1)) return false;
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (!continuation(i + 1) || !continuation(i + 2)) return false;
            const unsigned char d = at(i + 1);
            // E0 followed by less than A0 would be overlong (E0 80 80 is rejected), and ED
            // followed by more than 9F would encode a surrogate (ED A0 80 is rejected).
            if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d > 0x9F)) return false;
            i += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (!continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3)) return false;
            const unsigned char d = at(i + 1);
            // F0 followed by less than 90 is overlong, and F4 followed by more than 8F goes past
            // U+10FFFF (F4 90 80 80 is rejected).
            if ((c == 0xF0 && d < 0x90) || (c == 0xF4 && d > 0x8F)) return false;
            i += 4;
        } else {
            // Stray continuation bytes 80–BF and the bytes F5–FF never start a sequence.
            return false;
        }
    }
    return true;
}

// One pending entry of the field walk: the unresolved value taken from /Fields or /Kids, its
// label, how many /Kids levels lie above it, and whether it came straight from /Fields.
struct FieldFrame {
    PdfValue value;
    Label label;
    std::uint64_t depth;
    bool root;
};

// Holds the state of one inspect run. store_ and limits_ are references, so both must outlive the
// Inspector. take can only be called on an rvalue and moves the summary out, so it comes last.
class Inspector {
public:
    Inspector(const ObjectStore& store, const SafetyLimits& limits)
        : store_(store), limits_(limits), structure_(store, limits) {}

    std::optional<PdfError> acro_form();
    std::optional<PdfError> page(const PageEntry& entry, std::size_t number);
    FormSummary take() && { return std::move(summary_); }

private:
    std::uint64_t max_depth() const { return limits_.max_reference_depth; }
    std::optional<PdfError> widget(const PdfDict& page, interactive::PageBoxCache& box,
                                   interactive::AnnotationView& widget, std::optional<PdfObjectId> id,
                                   std::size_t index, std::size_t page_number);

    const ObjectStore& store_;
    const SafetyLimits& limits_;
    // Shared by acro_form and every widget, so the structure tree is prepared once for the whole
    // run.
    interactive::StructureLookup structure_;
    // Kept across pages, so an annotation object referenced from several /Annots arrays is checked
    // only once.
    Visited seen_widgets_;
    FormSummary summary_;
};

// A missing catalog, a missing /AcroForm, or an /AcroForm that is not dictionary-based yields
// neither a finding nor an error. Only resolution failures are returned.
std::optional<PdfError> Inspector::acro_form() {
    auto catalog = resolve_catalog(store_, max_depth());
    if (!catalog) return std::move(catalog).error();
    if (!*catalog) return std::nullopt;
    const PdfDict& catalog_dict = (*catalog)->dict;
    const PdfValue* value = catalog_dict.get("AcroForm");
    if (!value) return std::nullopt;
    // form_id is set only when /AcroForm is written as a reference; findings about a direct
    // dictionary carry no id.
    const std::optional<PdfObjectId> form_id = value->as_reference();
    auto resolved = resolve_optional(store_, *value, max_depth());
    if (!resolved) return std::move(resolved).error();
    const PdfDict* form = *resolved ? dictionary_based(**resolved) : nullptr;
    if (!form) return std::nullopt;

    const PdfValue* need_value = form->get("NeedAppearances");
    if (need_value) {
        auto need = resolve_optional(store_, *need_value, max_depth());
        if (!need) return std::move(need).error();
        // Anything except null or boolean false is recorded: /NeedAppearances true is recorded,
        // and so is 1, while false is not.
        if (*need && !(*need)->is_null() && !((*need)->as_bool() && !*(*need)->as_bool()))
            summary_.invalid_need_appearances.push_back(
                RuleFailure{"the catalog AcroForm has /NeedAppearances true or a non-boolean value", form_id});
    }

    if (const PdfValue* xfa = form->get("XFA")) {
        // An error from xfa_is_dynamic, such as the decode limit, ends the whole inspection
        // instead of only skipping this finding.
        auto dynamic = xfa_is_dynamic(store_, *xfa, limits_);
        if (!dynamic) return std::move(dynamic).error();
        if (*dynamic) summary_.dynamic_xfa_forms.push_back(RuleFailure{"the catalog AcroForm contains dynamic XFA", form_id});
    }

    // A catalog /Lang makes every /TU pass without looking up structure, but each field's /TU is
    // still resolved first, so its errors surface either way.
    const bool catalog_lang = catalog_dict.contains("Lang");
    return for_each_form_field(
        store_, *form, limits_,
        [&](const PdfDict& field, std::optional<PdfObjectId> id, const Label& label) -> std::optional<PdfError> {
            auto tu = interactive::has_resolved_non_null(store_, field, "TU", max_depth());
            if (!tu) return std::move(tu).error();
            if (!*tu || catalog_lang) return std::nullopt;
            // The field's own /StructParent picks its element from the parent tree. If there is no
            // element, or the element has no /Lang, the field fails.
            auto element = structure_.element_of(field);
            if (!element) return std::move(element).error();
            bool language = false;
            if (*element) {
                auto has = structure_.has_language(*(*element)->as_dict());
                if (!has) return std::move(has).error();
                language = *has;
            }
            // The label reads like "AcroForm field 0 child 2" and is turned into text inside the
            // callable handed to record.
            if (!language)
                interactive::record(
                    summary_.tu_language_failures,
                    [&] { return format_text("{} has /TU without an associated structure or catalog /Lang", label.text()); },
                    id);
            return std::nullopt;
        });
}

// A page whose entry does not resolve to a dictionary, or that has no /Annots array, is skipped
// without error. The box cache lives for this page only, so its crop or media box is computed at
// most once however many widgets it holds.
std::optional<PdfError> Inspector::page(const PageEntry& entry, std::size_t number) {
    const PdfDict* page = entry.resolve(store_);
    if (!page) return std::nullopt;
    auto annots = interactive::page_annotations(store_, entry, max_depth());
    if (!annots) return std::move(annots).error();
    const PdfArray* items = *annots;
    if (!items) return std::nullopt;
    interactive::PageBoxCache box;
    for (std::size_t index = 0; index < items->size(); ++index) {
        const PdfValue& item = (*items)[index];
        const std::optional<PdfObjectId> id = item.as_reference();
        // Only annotations written as references can be recognised again, because direct
        // dictionaries have no id. The id is recorded before resolving, so a repeat is skipped
        // even when its first visit found no widget.
        if (id && !seen_widgets_.insert(*id)) continue;
        auto resolved = resolve_optional(store_, item, max_depth());
        if (!resolved) return std::move(resolved).error();
        const PdfDict* annot = *resolved ? (*resolved)->as_dict() : nullptr;
        if (!annot) continue;
        interactive::AnnotationView view(store_, *annot, limits_);
        auto subtype = view.subtype();
        if (!subtype) return std::move(subtype).error();
        // The subtype must be exactly Widget; every other annotation is ignored here.
        if (*subtype != "Widget") continue;
        // index is the position in this page's /Annots, counted from 0, and number is the 1-based
        // page number; both are used only in messages.
        if (auto error = widget(*page, box, view, id, index, number)) return error;
    }
    return std::nullopt;
}

// The structure and alternative-text checks run only for visible widgets, but the appearance check
// runs for every widget whose rectangle is not zero-sized.
std::optional<PdfError> Inspector::widget(const PdfDict& page, interactive::PageBoxCache& box,
                                          interactive::AnnotationView& widget, std::optional<PdfObjectId> id,
                                          std::size_t index, std::size_t page_number) {
    auto hidden = widget.hidden();
    if (!hidden) return std::move(hidden).error();
    auto outside = widget.outside_box(box, page);
    if (!outside) return std::move(outside).error();
    // A widget is visible when its flags do not hide it and it does not lie wholly outside the
    // page box.
    const bool visible = !*hidden && !*outside;

    // The element is looked up even for invisible widgets, so parent-tree errors end the run in
    // both cases.
    auto element = structure_.element_of(widget.struct_parent());
    if (!element) return std::move(element).error();
    const PdfDict* el = *element ? (*element)->as_dict() : nullptr;

    if (visible) {
        std::optional<std::string_view> type;
        if (el) {
            auto found = structure_.standard_type(*el);
            if (!found) return std::move(found).error();
            type = *found;
        }
        // A widget with no element, or an element with no resolvable type, leaves type empty; that
        // compares unequal to "Form" and is recorded.
        if (type != "Form")
            summary_.widgets_not_nested_in_form.push_back(RuleFailure{
                format_text("Widget annotation {} on page {} is not nested within a Form structure element", index,
                            page_number),
                id});
        bool alternative = false;
        // A non-empty /Alt on the element is tried first, and the field's inherited /TU is read
        // only when it is missing.
        if (el) {
            auto alt = has_non_empty_string_entry(store_, *el, "Alt", max_depth());
            if (!alt) return std::move(alt).error();
            alternative = *alt;
        }
        if (!alternative) {
            auto tu = widget.has_non_empty_field_tu();
            if (!tu) return std::move(tu).error();
            alternative = *tu;
        }
        if (!alternative)
            summary_.widgets_missing_tu_or_alt.push_back(RuleFailure{
                format_text("Widget annotation {} on page {} has neither a non-empty inherited /TU entry nor a "
                            "non-empty /Alt entry in its enclosing structure element",
                            index, page_number),
                id});
    }

    auto zero = widget.zero_widget_rect();
    if (!zero) return std::move(zero).error();
    // A zero-sized widget rectangle is exempt from needing an appearance.
    if (*zero) return std::nullopt;
    auto ap = widget.appearance();
    if (!ap) return std::move(ap).error();
    // An /AP that resolves to something other than a dictionary counts as missing.
    if (!*ap || !(*ap)->as_dict())
        summary_.widgets_without_appearances.push_back(RuleFailure{
            format_text("Widget annotation {} on page {} has no appearance dictionary", index, page_number), id});
    return std::nullopt;
}

}  // namespace

std::optional<PdfError> for_each_form_field(const ObjectStore& document, const PdfDict& acro_form,
                                            const SafetyLimits& limits, const FieldVisitor& visit) {
    const std::uint64_t max_depth = limits.max_reference_depth;
    const PdfValue* fields_value = acro_form.get("Fields");
    // A missing /Fields, or one that does not resolve to an array, is an empty tree and not an
    // error.
    if (!fields_value) return std::nullopt;
    auto fields = resolve_optional(document, *fields_value, max_depth);
    if (!fields) return std::move(fields).error();
    const PdfArray* roots = *fields ? (*fields)->as_array() : nullptr;
    if (!roots) return std::nullopt;

    // Parents before kids, kids in order: an explicit stack, pushed in reverse.
    std::vector<FieldFrame> stack;
    // With three roots the pushes are 2, 1, 0, so field 0 is on top and is visited first.
    for (std::size_t i = roots->size(); i-- > 0;)
        stack.push_back(FieldFrame{(*roots)[i], Label(format_text("AcroForm field {}", i)), 0, true});
    Visited visited;
    std::uint64_t count = 0;
    while (!stack.empty()) {
        FieldFrame frame = std::move(stack.back());
        stack.pop_back();
        // The depth is checked when a frame is popped, so the error appears only once the walk
        // actually reaches a field that deep.
        if (frame.depth > max_depth) return PdfError::reference_depth(max_depth);
        auto resolved = resolve_optional(document, frame.value, max_depth);
        if (!resolved) return std::move(resolved).error();
        const PdfDict* field = *resolved ? (*resolved)->as_dict() : nullptr;
        if (!field) continue;
        // Root entries are visited even without /T. The /T test comes before the id is marked as
        // visited.
        if (!frame.root && !contains_key(*field, "T")) continue;
        const std::optional<PdfObjectId> id = frame.value.as_reference();
        // A field reached again by reference is skipped together with its kids, which also breaks
        // reference cycles; direct dictionaries have no id and are not tracked.
        if (id && !visited.insert(*id)) continue;
        // Only fields that are actually visited are counted, and saturating_add keeps the count
        // from wrapping.
        count = saturating_add(count, 1);
        if (count > limits.max_object_count) return PdfError::too_many_objects(count, limits.max_object_count);
        if (auto error = visit(*field, id, frame.label)) return error;
        const PdfValue* kids_value = field->get("Kids");
        if (!kids_value) continue;
        auto kids = resolve_optional(document, *kids_value, max_depth);
        if (!kids) return std::move(kids).error();
        const PdfArray* items = *kids ? (*kids)->as_array() : nullptr;
        if (!items) continue;
        // Kids are also pushed in reverse. Each one gets its parent's depth plus one and the
        // parent's label extended with its own index.
        for (std::size_t j = items->size(); j-- > 0;)
            stack.push_back(FieldFrame{(*items)[j], frame.label.extended(format_text(" child {}", j)),
                                       frame.depth + 1, false});
    }
    return std::nullopt;
}

// Every reading problem (bad UTF-8, nesting past MAX_XML_DEPTH, a failed parse, too many nodes)
// answers false instead of raising an error. Depth is checked on the raw bytes before parsing and
// again on the parsed tree.
bool xfa_text_is_dynamic(std::string_view bytes) {
    if (!valid_utf8(bytes)) return false;
    if (preflight_xml_depth(bytes, MAX_XML_DEPTH)) return false;
    auto document = parse_xml(bytes, MAX_XML_NODES);
    if (!document) return false;
    if (validate_xml_depth(*document, MAX_XML_DEPTH)) return false;
    // Children are pushed in reverse, so nodes are visited in document order without recursion,
    // and the first match returns.
    std::vector<const XmlNode*> stack{&document->root()};
    while (!stack.empty()) {
        const XmlNode* node = stack.back();
        stack.pop_back();
        if (node->is_element() && node->name == "dynamicRender") {
            const XmlNode* first = node->first_child();
            // The first child must be a text node equal to "required" exactly.
            if (first && first->is_text() && first->text == "required") return true;
        }
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(*it);
    }
    return false;
}

Result<bool, PdfError> xfa_stream_is_dynamic(const PdfStreamObject& stream, const SafetyLimits& limits) {
    DecodedStream decoded = reader_decode_stream(stream, limits.max_decoded_stream_size);
    // Going past max_decoded_stream_size is the only decode outcome reported as an error; any
    // other failed status counts as not dynamic.
    if (decoded.status == DecodeStatus::CapExceeded)
        return PdfError::with_limit(PdfError::Kind::XfaDecodeLimit, limits.max_decoded_stream_size);
    if (decoded.status != DecodeStatus::Ok) return false;
    return xfa_text_is_dynamic(decoded.bytes);
}

Result<bool, PdfError> xfa_is_dynamic(const ObjectStore& document, const PdfValue& xfa, const SafetyLimits& limits) {
    const std::uint64_t max_depth = limits.max_reference_depth;
    auto resolved = resolve_optional(document, xfa, max_depth);
    if (!resolved) return std::move(resolved).error();
    // A missing or null /XFA, or one that is neither a stream nor an array, is not dynamic.
    if (!*resolved) return false;
    if (const PdfStreamObject* stream = (*resolved)->as_stream()) return xfa_stream_is_dynamic(*stream, limits);
    const PdfArray* packets = (*resolved)->as_array();
    if (!packets) return false;
    // Packet names at even positions, packets at odd ones.
    std::vector<PdfValue> streams;
    std::optional<std::size_t> config;
    for (std::size_t i = 0; i < packets->size(); ++i) {
        // Every element is resolved, so a resolution error anywhere in the array is returned even
        // when a config packet exists.
        auto item = resolve_optional(document, (*packets)[i], max_depth);
        if (!item) return std::move(item).error();
        if (!*item) continue;
        if (i % 2 == 1) {
            if ((*item)->as_stream()) streams.push_back(std::move(**item));
        } else if (const PdfString* name = (*item)->as_string(); name && name->bytes == "config") {
            // When "config" appears more than once, the last one that has a following element
            // wins; a "config" in the final position is ignored.
            if (i + 1 < packets->size()) config = i + 1;
        }
    }
    // When there is a config packet, it alone decides: if it is not a stream the form is not
    // dynamic, whatever the other packets hold.
    if (config) {
        auto packet = resolve_optional(document, (*packets)[*config], max_depth);
        if (!packet) return std::move(packet).error();
        if (!*packet || !(*packet)->as_stream()) return false;
        return xfa_stream_is_dynamic(*(*packet)->as_stream(), limits);
    }
    for (const PdfValue& packet : streams) {
        auto dynamic = xfa_stream_is_dynamic(*packet.as_stream(), limits);
        // Returns at the first error or the first dynamic packet, in array order.
        if (!dynamic || *dynamic) return dynamic;
    }
    return false;
}

// Follows the same path to /XFA as acro_form and runs xfa_is_dynamic only for its error; the
// verdict itself is discarded.
std::optional<PdfError> check_xfa_limits(const ObjectStore& document, const SafetyLimits& limits) {
    const std::uint64_t max_depth = limits.max_reference_depth;
    auto catalog = resolve_catalog(document, max_depth);
    if (!catalog) return std::move(catalog).error();
    if (!*catalog) return std::nullopt;
    const PdfValue* value = (*catalog)->dict.get("AcroForm");
    if (!value) return std::nullopt;
    auto resolved = resolve_optional(document, *value, max_depth);
    if (!resolved) return std::move(resolved).error();
    const PdfDict* form = *resolved ? dictionary_based(**resolved) : nullptr;
    const PdfValue* xfa = form ? form->get("XFA") : nullptr;
    if (!xfa) return std::nullopt;
    auto dynamic = xfa_is_dynamic(document, *xfa, limits);
    if (!dynamic) return std::move(dynamic).error();
    return std::nullopt;
}

Result<bool, PdfError> widget_has_non_empty_tu(const ObjectStore& document, const PdfDict& widget,
                                               const SafetyLimits& limits) {
    return interactive::AnnotationView(document, widget, limits).has_non_empty_field_tu();
}

Result<FormSummary, PdfError> inspect(const ObjectStore& document, const std::vector<PageEntry>& pages,
                                      const SafetyLimits& limits, InspectionNeed need) {
    // With NotApplicable, neither the catalog nor any page is read.
    if (need == InspectionNeed::NotApplicable) return FormSummary{};
    Inspector inspector(document, limits);
    if (auto error = inspector.acro_form()) return std::move(*error);
    // The first error from any page discards the findings gathered so far.
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (auto error = inspector.page(pages[i], i + 1)) return std::move(*error);
    }
    return std::move(inspector).take();
}

}  // namespace forms
}  // namespace orlune
