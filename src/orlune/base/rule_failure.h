// Findings: what an inspector records for a defect, and the bounded list
// the rules read.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "orlune/base/object_id.h"

namespace orlune {

struct RuleFailure {
    std::string description;
    std::optional<PdfObjectId> object_id;
};

// Findings as the rules read them: a reported failure shows the first
// finding, counts all of them and names an object only when all are alike.
// Content yields a finding per operator or token (millions, from a few
// kilobytes of compressed content), so past the first kKept entries only
// the count and whether they are alike are kept.
class RuleFailureList {
public:
    static constexpr std::size_t kKept = 64;

    RuleFailureList() = default;
    RuleFailureList(std::initializer_list<RuleFailure> failures) {
        for (const RuleFailure& f : failures) push_back(f);
    }

    void push_back(RuleFailure failure) {
        ++count_;
        if (!kept_.empty()) {
            const RuleFailure& first = kept_.front();
            if (failure.description != first.description || failure.object_id != first.object_id) alike_ = false;
        }
        if (kept_.size() < kKept) kept_.push_back(std::move(failure));
    }

    // The same finding `times` over, as that many push_back calls would
    // count it, for lists rebuilt from counted records.
    void push_back(const RuleFailure& failure, std::uint64_t times) {
        if (times == 0) return;
        if (!kept_.empty()) {
            const RuleFailure& first = kept_.front();
            if (failure.description != first.description || failure.object_id != first.object_id) alike_ = false;
        }
        count_ = times > UINT64_MAX - count_ ? UINT64_MAX : count_ + times;
        for (; times > 0 && kept_.size() < kKept; --times) kept_.push_back(failure);
    }

    std::uint64_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const RuleFailure& front() const { return kept_.front(); }
    // The first entries, in order: all of them while size() <= kKept.
    const std::vector<RuleFailure>& kept() const { return kept_; }
    const RuleFailure& operator[](std::size_t i) const { return kept_.at(i); }
    // Every entry has the first one's description and object id.
    bool all_alike() const { return alike_; }

private:
    std::vector<RuleFailure> kept_;
    std::uint64_t count_ = 0;
    bool alike_ = true;
};

}  // namespace orlune
