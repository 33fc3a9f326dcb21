// The marked-content recorder: the PDF/UA view of content. Content must be
// either an artifact or tagged (in a sequence with an MCID), the two must
// not nest inside each other, text and Span replacement texts need a
// language, and every /Lang of a property list is kept for the language
// rules of each profile.
#include <string>

#include "orlune/content/content_recorders.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/base/text_format.h"

namespace orlune {

void MarkedContentRecorder::record_untagged_content(const MarkedStack& marked, StreamPlace place,
                                                    std::string_view kind) {
    // Content inside any artifact or any tagged sequence on the stack passes. Only content inside
    // neither gets a failure that names its kind, such as "text".
    if (marked.any_artifact() || marked.any_tagged()) return;
    facts_.untagged_content.push_back(
        {format_text("{} contains {} that is neither /Artifact nor tagged real content", place.context, kind),
         place.id});
}

void MarkedContentRecorder::record_text(const MarkedStack& marked, StreamPlace place) {
    // The language check is independent of the tagging check, so untagged text with no language
    // records both failures.
    if (!marked.any_lang() && !marked.any_structure_language()) {
        facts_.text_language_failures.push_back(
            {format_text("{} text has no local, inherited, or catalog /Lang", place.context), place.id});
    }
    record_untagged_content(marked, place, "text");
}

void MarkedContentRecorder::record_artifact_if_nested(const MarkedStack& marked, bool is_artifact,
                                                      StreamPlace place) {
    // A failure is recorded only when an artifact opens inside an enclosing tagged sequence. The
    // caller still pushes the new sequence afterwards.
    if (is_artifact && marked.any_tagged()) {
        facts_.artifacts_inside_tagged_content.push_back(
            {format_text("{} contains /Artifact marked content inside tagged content", place.context), place.id});
    }
}

void MarkedContentRecorder::record_tagged_content_if_nested_in_artifact(const MarkedStack& marked,
                                                                        StreamPlace place) {
    if (marked.any_artifact()) {
        facts_.tagged_content_inside_artifacts.push_back(
            {format_text("{} contains tagged content inside /Artifact marked content", place.context), place.id});
    }
}

// Requires the scope to know the page's object id; on a page without one, the structure never
// supplies a language.
bool MarkedContentRecorder::structure_supplies_language(std::int64_t mcid) const {
    const std::optional<PdfObjectId> page = scope_.page_object_id();
    return page && tagged_text_language_.count({*page, mcid}) > 0;
}

// Handles a sequence opened with its tag alone. With any other operand count, nothing is checked
// or pushed. A sequence opened this way carries no MCID, so it is never tagged content.
void MarkedContentRecorder::begin(MarkedStack& marked, std::span<const PdfValue> operands, StreamPlace place) {
    if (operands.size() != 1) return;
    const bool artifact = operands[0].is_name("Artifact");
    record_artifact_if_nested(marked, artifact, place);
    MarkedContent m;
    m.is_artifact = artifact;
    marked.push(m);
}

// A Span's replacement texts (/ActualText, /Alt, /E) need a language: its
// own, that of an enclosing sequence, or one the structure tree supplies.
void MarkedContentRecorder::record_span_languages(const MarkedStack& marked, const SpanTexts& texts,
                                                  StreamPlace place) {
    // A language on any enclosing sequence, or one the structure supplies, suppresses all three
    // checks. Otherwise each of /ActualText, /Alt and /E that is present adds its own failure.
    if (marked.any_lang() || marked.any_structure_language()) return;
    if (texts.actual_text) {
        facts_.span_actual_text_language_failures.push_back(
            {format_text("{} Span marked content /ActualText has no local, inherited, or catalog /Lang",
                         place.context),
             place.id});
    }
    if (texts.alt) {
        facts_.span_alt_text_language_failures.push_back(
            {format_text("{} Span marked content /Alt has no local, inherited, or catalog /Lang", place.context),
             place.id});
    }
    if (texts.expansion) {
        facts_.span_expansion_text_language_failures.push_back(
            {format_text("{} Span marked content /E has no local, inherited, or catalog /Lang", place.context),
             place.id});
    }
}

// A string /Lang is kept once per distinct value; the rules judge it.
Status MarkedContentRecorder::record_language(const PdfDict& properties, StreamPlace place) {
    const PdfValue* lang = properties.get("Lang");
    if (!lang) return std::nullopt;
    // Resolution errors propagate. A missing value, or a /Lang that is not a string (a name, for
    // instance), is not recorded.
    auto resolved = scope_.resolve(*lang);
    if (!resolved) return std::move(resolved).error();
    if (!*resolved) return std::nullopt;
    if (const PdfString* text = (*resolved)->as_string()) languages_.record(text->bytes, place.context, place.id);
    return std::nullopt;
}

// Handles a tag followed by properties: operands.front() is the tag, and operands.back() is either
// a name looked up under /Properties in the resources or an inline dictionary. Operands must not
// be empty. With begin false, nothing is pushed and no MCID is read, but a nested artifact and the
// /Lang are still recorded.
Result<bool, PdfError> MarkedContentRecorder::with_properties(MarkedStack& marked,
                                                              std::span<const PdfValue> operands, bool begin,
                                                              const ResourceContext& rc, ResourceNames& names,
                                                              StreamPlace place) {
    const bool artifact = operands.front().is_name("Artifact");
    const bool span = operands.front().is_name("Span");
    PdfValue properties;
    const PdfValue& last = operands.back();
    if (const std::string* n = last.as_name()) {
        // A name not found in the resources leaves properties null. The sequence is still pushed,
        // with only its artifact flag.
        auto found = scope_.resource(rc, &names, "Properties", *n);
        if (!found) return std::move(found).error();
        if (*found) {
            auto r = scope_.resolve(**found);
            if (!r) return std::move(r).error();
            if (*r) properties = std::move(**r);
        }
    } else {
        auto r = scope_.resolve(last);
        if (!r) return std::move(r).error();
        if (*r) properties = std::move(**r);
    }
    const PdfDict* list = properties.as_dict();

    record_artifact_if_nested(marked, artifact, place);
    MarkedContent m;
    m.is_artifact = artifact;
    if (list && begin) {
        const ObjectStore& store = scope_.store();
        // /ActualText counts here when it has any non-null value, but the string check below sets
        // actual_text_present. So a non-string /ActualText can raise the Span failure without
        // marking actual text present.
        auto actual_text = has_non_null_entry(store, *list, "ActualText", scope_.max_depth());
        if (!actual_text) return std::move(actual_text).error();
        auto lang = has_non_null_entry(store, *list, "Lang", scope_.max_depth());
        if (!lang) return std::move(lang).error();
        auto is_string = [&](std::string_view key) -> Result<bool, PdfError> {
            const PdfValue* v = list->get(key);
            if (!v) return false;
            auto r = scope_.resolve(*v);
            if (!r) return std::move(r).error();
            return *r && (*r)->as_string() != nullptr;
        };
        auto alt = is_string("Alt");
        if (!alt) return std::move(alt).error();
        auto expansion = is_string("E");
        if (!expansion) return std::move(expansion).error();
        auto actual_text_string = is_string("ActualText");
        if (!actual_text_string) return std::move(actual_text_string).error();

        // Only the Span's own /Lang is tested here; the enclosing stack is tested inside
        // record_span_languages. This runs before the push, so the stack holds only enclosing
        // sequences.
        if (span && !*lang) record_span_languages(marked, SpanTexts{*actual_text, *alt, *expansion}, place);
        const PdfValue* mcid_value = list->get("MCID");
        // MCID is read without resolving through the store. Only a value that as_integer accepts
        // makes the sequence tagged content.
        if (const std::int64_t* mcid = mcid_value ? mcid_value->as_integer() : nullptr) {
            m.mcid = *mcid;
            m.is_tagged_content = true;
            m.structure_language = structure_supplies_language(*mcid);
            // Checked against the stack before the push, so a tagged sequence inside an artifact
            // is reported once, where it opens.
            record_tagged_content_if_nested_in_artifact(marked, place);
        }
        m.actual_text_present = *actual_text_string;
        m.lang_present = *lang;
    }
    // The push comes after every check, so those checks saw only the enclosing sequences.
    if (begin) marked.push(m);
    if (list) {
        // The /Lang is recorded whether or not a sequence was opened. An error here returns after
        // the sequence has already been pushed.
        if (auto e = record_language(*list, place)) return std::move(*e);
    }
    return m.is_tagged_content;
}

}  // namespace orlune
