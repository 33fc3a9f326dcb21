// The predefined CMaps: Adobe's published CMap resources for the CNS1, GB1,
// Japan1, Japan2, Korea1, KR and Identity character collections, compiled
// into the library as immutable text and parsed only when a document names
// one. The texts are generated at build time from the CMap resource files
// (cmake/embed_cmaps.py).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace orlune {

namespace predefined_cmaps {

// The full text of the CMap resource whose /CMapName is `name` (exact,
// case-sensitive), or nothing for a name outside the table.
std::optional<std::string_view> get(std::string_view name);

// Every name the table holds, in ascending byte order.
std::vector<std::string_view> names();

namespace detail {
struct Entry {
    std::string_view name;
    std::string_view text;
};
// Sorted by name; defined in the generated source.
extern const Entry kEntries[];
extern const std::size_t kEntryCount;
}  // namespace detail

}  // namespace predefined_cmaps

// Whether `name` is one of the predefined CMaps that ISO 32000-1:2008 lists in
// Table 118 (Identity-H and Identity-V included): the set a PDF/A-2 or PDF/A-3
// file may name without embedding. Exact, case-sensitive comparison.
bool is_pdfa_2_3_predefined_cmap(std::string_view name);

}  // namespace orlune
