// Following a structure type through a role map (ISO 32000-1, 14.7.3): each
// step replaces a name by the name it is mapped to.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <utility>

#include "orlune/vocabulary/error.h"
#include "orlune/base/result.h"

namespace orlune {

// Where a walk through a role map ended.
enum class RoleChainEnd {
    Stop,      // `stop` holds for the name reached
    Unmapped,  // the map has no entry for it
    Cycle,     // it came before on the chain
    Limit,     // the replacements allowed were made
};

// Replaces `current` by its mapping (`lookup(current)`:
// Result<std::optional<Name>, PdfError>) until `stop(current)` holds, the
// map has no entry for it, it comes again, or `limit` replacements are made;
// `current` is left at the name reached. `replaced(name)` is told each name
// that was replaced, in order. A failing lookup ends the walk with its error.
template <typename Name, typename Lookup, typename Stop, typename Replaced>
Result<RoleChainEnd, PdfError> follow_role_map(Name& current, std::uint64_t limit, Lookup&& lookup, Stop&& stop,
                                               Replaced&& replaced) {
    std::set<Name, std::less<>> on_chain;
    for (std::uint64_t steps = 0;; ++steps) {
        if (stop(static_cast<const Name&>(current))) return RoleChainEnd::Stop;
        if (!on_chain.insert(current).second) return RoleChainEnd::Cycle;
        if (steps >= limit) return RoleChainEnd::Limit;
        auto mapped = lookup(static_cast<const Name&>(current));
        if (!mapped) return std::move(mapped).error();
        if (!*mapped) return RoleChainEnd::Unmapped;
        replaced(static_cast<const Name&>(current));
        current = std::move(**mapped);
    }
}

}  // namespace orlune
