// The accumulator rule groups append reported failures to, and the two ways a
// list of findings becomes one reported failure.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orlune/base/rule_failure.h"
#include "orlune/vocabulary/limits.h"
#include "orlune/vocabulary/report.h"

namespace orlune {

struct ValidationFailures {
    std::vector<ValidationFailure> entries;
    std::uint64_t failed_checks = 0;

    void push(ValidationFailure failure) { push_with_check_count(std::move(failure), 1); }
    void push_with_check_count(ValidationFailure failure, std::uint64_t count) {
        failed_checks = saturating_add(failed_checks, count);
        entries.push_back(std::move(failure));
    }
    bool empty() const { return entries.empty(); }
};

ValidationFailure failure(std::string rule_id, std::string message, std::optional<PdfObjectId> object_id,
                          FailureCategory category);

// Findings joined into one reported failure: the first finding's text, its
// object only when every finding has that text and that (present) object,
// and a check per finding. A finding's text is only asked for while the
// findings are still alike.
class JoinedFindings {
public:
    // One finding; `text()` gives its text.
    template <class Text>
    void add(std::optional<PdfObjectId> id, Text&& text) {
        if (count_ == 0) {
            start(id, text());
        } else if (alike_ && (id != id_ || text() != text_)) {
            alike_ = false;
        }
        count_ = saturating_add(count_, 1);
    }
    void add(const RuleFailure& finding) {
        add(finding.object_id, [&] { return std::string_view(finding.description); });
    }
    // `count` findings whose first is `first`; `alike` when all of them have
    // its text and object.
    void add_group(const RuleFailure& first, std::uint64_t count, bool alike);
    void add(const RuleFailureList& findings) {
        if (!findings.empty()) add_group(findings.front(), findings.size(), findings.all_alike());
    }
    void add(const std::vector<RuleFailure>& findings) {
        for (const RuleFailure& f : findings) add(f);
    }

    bool empty() const { return count_ == 0; }
    std::uint64_t count() const { return count_; }
    const std::string& text() const { return text_; }
    std::optional<PdfObjectId> object_id() const { return alike_ ? id_ : std::nullopt; }

    // One Conformance failure, nothing when no finding was added: the first
    // text followed by the rule's `wording` (after a space) when it has one;
    // when `no_id_label` is given and the first finding names no object,
    // "{label}: {text}".
    void report(std::string_view rule_id, ValidationFailures& out, std::string_view wording = {},
                std::optional<std::string_view> no_id_label = std::nullopt) const;

private:
    void start(std::optional<PdfObjectId> id, std::string_view text) {
        id_ = id;
        text_ = text;
        alike_ = id.has_value();  // without an object there is nothing to keep alike
    }

    std::optional<PdfObjectId> id_;
    std::string text_;
    std::uint64_t count_ = 0;
    bool alike_ = true;
};

// The joined form of a list: the object id and text JoinedFindings gives.
// The list must not be empty.
std::pair<std::optional<PdfObjectId>, std::string> joined_failure(const std::vector<RuleFailure>& failures);
std::pair<std::optional<PdfObjectId>, std::string> joined_failure(const RuleFailureList& failures);

// One Conformance failure for a non-empty list, counting every entry as a check.
void aggregate_failures(const std::vector<RuleFailure>& failures, std::string_view rule_id, ValidationFailures& out);
void aggregate_failures(const RuleFailureList& failures, std::string_view rule_id, ValidationFailures& out);
// The same with the rule's wording after the first entry's text.
void aggregate_failures(const std::vector<RuleFailure>& failures, std::string_view rule_id, std::string_view wording,
                        ValidationFailures& out);
void aggregate_failures(const RuleFailureList& failures, std::string_view rule_id, std::string_view wording,
                        ValidationFailures& out);

// As aggregate_failures; when `no_id_label` is given and the first entry has
// no object id, the message is "{label}: {description}".
void aggregate_failures_with_location(const std::vector<RuleFailure>& failures, std::string_view rule_id,
                                      std::optional<std::string_view> no_id_label, ValidationFailures& out);
void aggregate_failures_with_location(const RuleFailureList& failures, std::string_view rule_id,
                                      std::optional<std::string_view> no_id_label, ValidationFailures& out);
// The located aggregation over several lists taken as one, in order.
void aggregate_failures_with_location(std::initializer_list<const RuleFailureList*> lists, std::string_view rule_id,
                                      std::optional<std::string_view> no_id_label, ValidationFailures& out);

// One Conformance failure for a non-empty list of object ids: the id when the
// list holds exactly one, counting every entry as a check.
void report_object_list(const std::vector<PdfObjectId>& ids, std::string_view rule_id, std::string_view message,
                        ValidationFailures& out);

}  // namespace orlune
