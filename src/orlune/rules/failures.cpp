/*
 * Builds validation failures and merges lists of findings into single reported failures.
 * JoinedFindings keeps the first finding's text, an object id that survives only while every added
 * finding has that same present id and text, and a saturating count of findings. report turns that
 * state into one Conformance failure whose check count is the number of findings. The
 * aggregate_failures overloads and report_object_list are thin front ends over this.
 * joined_failure returns the joined id and text without pushing anything.
 */
#include "orlune/rules/failures.h"

namespace orlune {

ValidationFailure failure(std::string rule_id, std::string message, std::optional<PdfObjectId> object_id,
                          FailureCategory category) {
    return ValidationFailure{std::move(rule_id), std::move(message), object_id, category};
}

// An empty group changes nothing. The first group starts the join, and its object id survives only
// if the group is alike and has an id. Any later group that is mixed, or whose first finding
// differs in id or text, drops the id. For example, three alike findings on object 5 followed by
// two more on object 5 keep id 5 with a count of 5. A later group that starts on object 6 clears
// it.
void JoinedFindings::add_group(const RuleFailure& first, std::uint64_t count, bool alike) {
    if (count == 0) return;
    if (count_ == 0) {
        start(first.object_id, first.description);
        alike_ = alike_ && alike;
    } else if (!alike || first.object_id != id_ || first.description != text_) {
        alike_ = false;
    }
    count_ = saturating_add(count_, count);
}

void JoinedFindings::report(std::string_view rule_id, ValidationFailures& out, std::string_view wording,
                            std::optional<std::string_view> no_id_label) const {
    // An empty join pushes nothing, so calling report on an empty list is harmless.
    if (count_ == 0) return;
    std::string message = text_;
    if (!wording.empty()) {
        message.push_back(' ');
        message.append(wording);
    }
    std::optional<PdfObjectId> id = object_id();
    // The label is applied only when the first finding has no object, not when several findings
    // merely differ. For example, the label "document" and the text "X" give "document: X".
    if (no_id_label && !id_) {
        message = std::string(*no_id_label) + ": " + message;
        id.reset();
    }
    // The finding count, not 1, is added to the failed-check total, so five findings count as five
    // checks under one entry.
    out.push_with_check_count(failure(std::string(rule_id), std::move(message), id, FailureCategory::Conformance),
                              count_);
}

namespace {

constexpr char kEmptyAggregation[] = "failure aggregation requires at least one entry";

template <class List>
std::pair<std::optional<PdfObjectId>, std::string> joined(const List& failures) {
    // An empty list returns no id and a placeholder text instead of stopping, even though callers
    // are required to pass a non-empty list.
    if (failures.empty()) return {std::nullopt, kEmptyAggregation};
    JoinedFindings join;
    join.add(failures);
    return {join.object_id(), join.text()};
}

}  // namespace

std::pair<std::optional<PdfObjectId>, std::string> joined_failure(const std::vector<RuleFailure>& failures) {
    return joined(failures);
}

std::pair<std::optional<PdfObjectId>, std::string> joined_failure(const RuleFailureList& failures) {
    return joined(failures);
}

void aggregate_failures(const std::vector<RuleFailure>& failures, std::string_view rule_id, ValidationFailures& out) {
    // Passing no label makes this the same as the located form, so both overloads share one path.
    aggregate_failures_with_location(failures, rule_id, std::nullopt, out);
}

void aggregate_failures(const RuleFailureList& failures, std::string_view rule_id, ValidationFailures& out) {
    aggregate_failures_with_location(failures, rule_id, std::nullopt, out);
}

void aggregate_failures(const std::vector<RuleFailure>& failures, std::string_view rule_id, std::string_view wording,
                        ValidationFailures& out) {
    JoinedFindings join;
    join.add(failures);
    join.report(rule_id, out, wording);
}

void aggregate_failures(const RuleFailureList& failures, std::string_view rule_id, std::string_view wording,
                        ValidationFailures& out) {
    JoinedFindings join;
    join.add(failures);
    join.report(rule_id, out, wording);
}

void aggregate_failures_with_location(const std::vector<RuleFailure>& failures, std::string_view rule_id,
                                      std::optional<std::string_view> no_id_label, ValidationFailures& out) {
    JoinedFindings join;
    join.add(failures);
    join.report(rule_id, out, {}, no_id_label);
}

void aggregate_failures_with_location(const RuleFailureList& failures, std::string_view rule_id,
                                      std::optional<std::string_view> no_id_label, ValidationFailures& out) {
    JoinedFindings join;
    join.add(failures);
    join.report(rule_id, out, {}, no_id_label);
}

void aggregate_failures_with_location(std::initializer_list<const RuleFailureList*> lists, std::string_view rule_id,
                                      std::optional<std::string_view> no_id_label, ValidationFailures& out) {
    JoinedFindings join;
    // Each list is added as a group in the order given, so an object id survives only if it is
    // alike across all the lists.
    for (const RuleFailureList* list : lists) join.add(*list);
    join.report(rule_id, out, {}, no_id_label);
}

void report_object_list(const std::vector<PdfObjectId>& ids, std::string_view rule_id, std::string_view message,
                        ValidationFailures& out) {
    // A single id is attached only when the list holds exactly one entry. Three ids give no object
    // and a check count of 3.
    if (ids.empty()) return;
    std::optional<PdfObjectId> id;
    if (ids.size() == 1) id = ids.front();
    out.push_with_check_count(failure(std::string(rule_id), std::string(message), id, FailureCategory::Conformance),
                              ids.size());
}

}  // namespace orlune
