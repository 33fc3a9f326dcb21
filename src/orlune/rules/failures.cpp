#include "orlune/rules/failures.h"

namespace orlune {

ValidationFailure failure(std::string rule_id, std::string message, std::optional<PdfObjectId> object_id,
                          FailureCategory category) {
    return ValidationFailure{std::move(rule_id), std::move(message), object_id, category};
}

namespace {

constexpr char kEmptyAggregation[] = "failure aggregation requires at least one entry";

void push_aggregated(const RuleFailure& first, std::optional<PdfObjectId> id, std::uint64_t count,
                     std::string_view rule_id, std::optional<std::string_view> no_id_label, ValidationFailures& out) {
    std::string message = first.description;
    if (no_id_label && !first.object_id) {
        message = std::string(*no_id_label) + ": " + message;
        id.reset();
    }
    out.push_with_check_count(failure(std::string(rule_id), std::move(message), id, FailureCategory::Conformance),
                              count);
}

}  // namespace

std::pair<std::optional<PdfObjectId>, std::string> joined_failure(const std::vector<RuleFailure>& failures) {
    if (failures.empty()) return {std::nullopt, kEmptyAggregation};
    const RuleFailure& first = failures.front();
    std::optional<PdfObjectId> id = first.object_id;
    for (const auto& f : failures) {
        if (!id) break;
        if (f.description != first.description || f.object_id != id) id.reset();
    }
    return {id, first.description};
}

std::pair<std::optional<PdfObjectId>, std::string> joined_failure(const RuleFailureList& failures) {
    if (failures.empty()) return {std::nullopt, kEmptyAggregation};
    const RuleFailure& first = failures.front();
    return {failures.all_alike() ? first.object_id : std::nullopt, first.description};
}

void aggregate_failures(const std::vector<RuleFailure>& failures, std::string_view rule_id, ValidationFailures& out) {
    aggregate_failures_with_location(failures, rule_id, std::nullopt, out);
}

void aggregate_failures(const RuleFailureList& failures, std::string_view rule_id, ValidationFailures& out) {
    aggregate_failures_with_location(failures, rule_id, std::nullopt, out);
}

void aggregate_failures_with_location(const std::vector<RuleFailure>& failures, std::string_view rule_id,
                                      std::optional<std::string_view> no_id_label, ValidationFailures& out) {
    if (failures.empty()) return;
    push_aggregated(failures.front(), joined_failure(failures).first, failures.size(), rule_id, no_id_label, out);
}

void aggregate_failures_with_location(const RuleFailureList& failures, std::string_view rule_id,
                                      std::optional<std::string_view> no_id_label, ValidationFailures& out) {
    if (failures.empty()) return;
    push_aggregated(failures.front(), joined_failure(failures).first, failures.size(), rule_id, no_id_label, out);
}

void aggregate_failures_with_location(std::initializer_list<const RuleFailureList*> lists, std::string_view rule_id,
                                      std::optional<std::string_view> no_id_label, ValidationFailures& out) {
    const RuleFailure* first = nullptr;
    std::uint64_t count = 0;
    bool alike = true;
    for (const RuleFailureList* list : lists) {
        if (list->empty()) continue;
        count = saturating_add(count, list->size());
        if (!first) {
            first = &list->front();
            alike = list->all_alike();
        } else if (!list->all_alike() || list->front().description != first->description ||
                   list->front().object_id != first->object_id) {
            alike = false;
        }
    }
    if (!first) return;
    push_aggregated(*first, alike ? first->object_id : std::nullopt, count, rule_id, no_id_label, out);
}

void report_object_list(const std::vector<PdfObjectId>& ids, std::string_view rule_id, std::string_view message,
                        ValidationFailures& out) {
    if (ids.empty()) return;
    std::optional<PdfObjectId> id;
    if (ids.size() == 1) id = ids.front();
    out.push_with_check_count(failure(std::string(rule_id), std::string(message), id, FailureCategory::Conformance),
                              ids.size());
}

}  // namespace orlune
