/*
 * Records /Lang strings met in dictionaries and content into a caller's vector of LanguageTagUse,
 * one entry per distinct tag, found again through a map from tag to vector position. Recording
 * requires building a LanguageTagRecorder over that vector first. The constructor indexes the
 * entries already present, so recording can continue on an earlier vector. The two failure
 * functions then judge the vector with a grammar predicate. They share one template and differ
 * only in their message text.
 */
#include "orlune/content/language.h"

#include <string>

#include "orlune/vocabulary/limits.h"
#include "orlune/document/document.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/base/text_format.h"

namespace orlune {

std::optional<PdfError> record_dictionary_language(const ObjectStore& store, const PdfDict& dictionary,
                                                   std::string_view label, std::optional<PdfObjectId> object_id,
                                                   LanguageTagRecorder& recorder, std::uint64_t max_depth) {
    const PdfValue* lang = dictionary.get("Lang");
    if (!lang) return std::nullopt;
    // Only resolution failures are errors. A /Lang that resolves to nothing, or to something other
    // than a string, is ignored.
    auto resolved = resolve_optional(store, *lang, max_depth);
    if (!resolved) return std::move(resolved).error();
    if (!*resolved) return std::nullopt;
    const PdfString* text = (*resolved)->as_string();
    if (!text) return std::nullopt;
    recorder.record(text->bytes, std::string(label), object_id);
    return std::nullopt;
}

LanguageTagRecorder::LanguageTagRecorder(std::vector<LanguageTagUse>& uses) : uses_(uses) {
    // If the vector already holds two entries with one tag, emplace keeps the first entry's
    // position.
    for (std::size_t i = 0; i < uses_.size(); ++i) index_.emplace(uses_[i].tag, i);
}

void LanguageTagRecorder::record(std::string_view tag, const std::string& context,
                                 std::optional<PdfObjectId> object_id) {
    // Every call is counted, repeats included, while uses_ grows only for a new tag.
    ++records_;
    auto found = index_.find(tag);
    if (found == index_.end()) {
        // The size taken before push_back is the position of the entry being added.
        index_.emplace(std::string(tag), uses_.size());
        uses_.push_back(LanguageTagUse{std::string(tag), LanguagePlace{context, object_id}, std::nullopt, 1});
        return;
    }
    LanguageTagUse& use = uses_[found->second];
    use.occurrences = saturating_add(use.occurrences, 1);
    // other keeps only the first place that differs from first in context or object id. A tag met
    // at A, A, B, C ends with first A, other B and occurrences 4.
    if (!use.other && (use.first.context != context || use.first.object_id != object_id))
        use.other = LanguagePlace{context, object_id};
}

namespace {

// One failure per rejected occurrence: the first place of each rejected tag,
// its other place, then the first again for the remaining occurrences.
template <class FailureAt>
RuleFailureList failures_of(const std::vector<LanguageTagUse>& uses, LanguageTagPredicate predicate,
                            FailureAt failure_at) {
    RuleFailureList failures;
    for (const LanguageTagUse& use : uses) {
        // The predicate judges the decoded text string rather than the raw bytes. Entries with no
        // occurrences give no failure.
        if (use.occurrences == 0 || predicate(decode_text_string(use.tag))) continue;
        const RuleFailure first = failure_at(use.first);
        failures.push_back(first);
        // With 4 occurrences and an other place, the failures are first, other, then first twice
        // more. With 1 occurrence, rest is 0, so the other place is never used.
        std::uint64_t rest = use.occurrences - 1;
        if (use.other && rest > 0) {
            failures.push_back(failure_at(*use.other));
            --rest;
        }
        failures.push_back(first, rest);
    }
    return failures;
}

}  // namespace

RuleFailureList language_tag_failures(const std::vector<LanguageTagUse>& uses, LanguageTagPredicate predicate) {
    return failures_of(uses, predicate, [](const LanguagePlace& place) {
        return RuleFailure{
            format_text("{} marked-content property list /Lang is not an RFC 1766 language identifier", place.context),
            place.object_id};
    });
}

RuleFailureList dictionary_language_tag_failures(const std::vector<LanguageTagUse>& uses,
                                                 LanguageTagPredicate predicate) {
    return failures_of(uses, predicate, [](const LanguagePlace& place) {
        return RuleFailure{format_text("{} /Lang is not an RFC 1766 language identifier", place.context),
                           place.object_id};
    });
}

}  // namespace orlune
