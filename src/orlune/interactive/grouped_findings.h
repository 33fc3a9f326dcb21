// Objects grouped by a fact of theirs (an annotation's subtype and flags, an
// action's type), for rules that decide per value which objects fail.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orlune/base/rule_failure.h"

namespace orlune {

// For each distinct value, in the order the walk first met it: the first
// object met with it, how many objects have it and whether they are all
// that one (the same description and object id). That is all a reported
// failure shows of a list, so a rule can judge every value and join the
// groups that fail exactly as if it had listed their objects, while memory
// grows with the distinct values only, not with the objects.
template <class Value>
class GroupedFindings {
public:
    struct Group {
        Value value;
        RuleFailure first;
        std::uint64_t count = 0;
        bool all_alike = true;
    };

    // Counts one object with `value`; `describe()` gives its description
    // and is called only while the description can still matter.
    template <class Describe>
    void add(const Value& value, Describe&& describe, std::optional<PdfObjectId> id) {
        auto [it, inserted] = index_.try_emplace(value, groups_.size());
        if (inserted) {
            groups_.push_back(Group{value, RuleFailure{describe(), id}, 1, true});
            return;
        }
        Group& group = groups_[it->second];
        ++group.count;
        if (group.all_alike && (id != group.first.object_id || describe() != group.first.description))
            group.all_alike = false;
    }
    void add(const Value& value, const RuleFailure& finding) {
        add(value, [&] { return finding.description; }, finding.object_id);
    }

    const std::vector<Group>& groups() const { return groups_; }
    bool empty() const { return groups_.empty(); }

private:
    std::vector<Group> groups_;
    std::map<Value, std::size_t> index_;
};

}  // namespace orlune
