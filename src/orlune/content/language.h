// The /Lang entries met in content and dictionaries: each distinct tag
// recorded once with where it was met, and the failures one tag grammar
// (base/language_tags.h) makes of them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orlune/base/language_tags.h"
#include "orlune/base/rule_failure.h"
#include "orlune/vocabulary/error.h"
#include "orlune/cos/model.h"
#include "orlune/vocabulary/report.h"

namespace orlune {

// Where a /Lang was met: the context of the content stream and its object.
struct LanguagePlace {
    std::string context;
    std::optional<PdfObjectId> object_id;

    bool operator==(const LanguagePlace&) const = default;
};

// One distinct /Lang string of marked-content property lists, recorded
// once whatever the grammar that will judge it: where it was first met, the
// first other place it was met at (if any), and how often it was met.
struct LanguageTagUse {
    std::string tag;  // the string's bytes as written
    LanguagePlace first;
    std::optional<LanguagePlace> other;
    std::uint64_t occurrences = 0;
};

// Collects the distinct /Lang strings met, in first-met order, after those
// already in `uses`.
class LanguageTagRecorder {
public:
    explicit LanguageTagRecorder(std::vector<LanguageTagUse>& uses);

    void record(std::string_view tag, const std::string& context, std::optional<PdfObjectId> object_id);
    // How many tags were recorded: each record counts an occurrence, so a
    // repeat records again.
    std::uint64_t records() const { return records_; }

private:
    std::vector<LanguageTagUse>& uses_;
    std::uint64_t records_ = 0;
    std::map<std::string, std::size_t, std::less<>> index_;  // tag -> position in uses_
};

// The findings one grammar makes of the recorded uses: one failure
// "{context} marked-content property list /Lang is not an RFC 1766 language
// identifier" per occurrence of a rejected tag. The first failure is that
// of the first rejected tag met, the count is that of every rejected
// occurrence, and the failures are alike exactly when every rejected
// occurrence was met in one place; the kept entries are not in the order
// they were met.
RuleFailureList language_tag_failures(const std::vector<LanguageTagUse>& uses, LanguageTagPredicate predicate);

// Records the dictionary's /Lang when it is a string, at the place `label`
// (such as "document catalog" or "structure element") of the object.
std::optional<PdfError> record_dictionary_language(const ObjectStore& store, const PdfDict& dictionary,
                                                   std::string_view label, std::optional<PdfObjectId> object_id,
                                                   LanguageTagRecorder& recorder, std::uint64_t max_depth);

// As language_tag_failures, for /Lang entries recorded from dictionaries:
// "{label} /Lang is not an RFC 1766 language identifier".
RuleFailureList dictionary_language_tag_failures(const std::vector<LanguageTagUse>& uses,
                                                 LanguageTagPredicate predicate);

}  // namespace orlune
