// The accumulator rule groups append reported failures to, and the two ways a
// list of findings becomes one reported failure.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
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

// The first entry's description; its object id only when every entry shares
// that description and that (present) id. The list must not be empty.
std::pair<std::optional<PdfObjectId>, std::string> joined_failure(const std::vector<RuleFailure>& failures);
std::pair<std::optional<PdfObjectId>, std::string> joined_failure(const RuleFailureList& failures);

// One Conformance failure for a non-empty list, counting every entry as a check.
void aggregate_failures(const std::vector<RuleFailure>& failures, std::string_view rule_id, ValidationFailures& out);
void aggregate_failures(const RuleFailureList& failures, std::string_view rule_id, ValidationFailures& out);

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
