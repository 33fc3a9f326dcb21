/*
 * Looks up predefined CMaps by name in detail::kEntries and lists their names, and tests a name
 * against the predefined CMaps of ISO 32000-1 Table 118. Both lookups are binary searches, so
 * kEntries must be sorted ascending by name, and the local table must be as well.
 */
#include "orlune/fonts/predefined_cmaps.h"

#include <algorithm>
#include <array>

namespace orlune {

namespace predefined_cmaps {

// Exact match only: "Identity" lands on "Identity-H", which differs, so it gives nothing.
std::optional<std::string_view> get(std::string_view name) {
    const detail::Entry* begin = detail::kEntries;
    const detail::Entry* end = detail::kEntries + detail::kEntryCount;
    const detail::Entry* it =
        std::lower_bound(begin, end, name, [](const detail::Entry& e, std::string_view n) { return e.name < n; });
    if (it == end || it->name != name) return std::nullopt;
    return it->text;
}

// Names come out in table order, which is sorted order.
std::vector<std::string_view> names() {
    std::vector<std::string_view> out;
    out.reserve(detail::kEntryCount);
    for (std::size_t i = 0; i < detail::kEntryCount; ++i) out.push_back(detail::kEntries[i].name);
    return out;
}

}  // namespace predefined_cmaps

namespace {

// ISO 32000-1:2008, Table 118, sorted by byte value.
constexpr std::array<std::string_view, 61> kTable118 = {
    "83pv-RKSJ-H",    "90ms-RKSJ-H",    "90ms-RKSJ-V",   "90msp-RKSJ-H",   "90msp-RKSJ-V",   "90pv-RKSJ-H",
    "Add-RKSJ-H",     "Add-RKSJ-V",     "B5pc-H",        "B5pc-V",         "CNS-EUC-H",      "CNS-EUC-V",
    "ETen-B5-H",      "ETen-B5-V",      "ETenms-B5-H",   "ETenms-B5-V",    "EUC-H",          "EUC-V",
    "Ext-RKSJ-H",     "Ext-RKSJ-V",     "GB-EUC-H",      "GB-EUC-V",       "GBK-EUC-H",      "GBK-EUC-V",
    "GBK2K-H",        "GBK2K-V",        "GBKp-EUC-H",    "GBKp-EUC-V",     "GBpc-EUC-H",     "GBpc-EUC-V",
    "H",              "HKscs-B5-H",     "HKscs-B5-V",    "Identity-H",     "Identity-V",     "KSC-EUC-H",
    "KSC-EUC-V",      "KSCms-UHC-H",    "KSCms-UHC-HW-H", "KSCms-UHC-HW-V", "KSCms-UHC-V",   "KSCpc-EUC-H",
    "UniCNS-UCS2-H",  "UniCNS-UCS2-V",  "UniCNS-UTF16-H", "UniCNS-UTF16-V", "UniGB-UCS2-H",  "UniGB-UCS2-V",
    "UniGB-UTF16-H",  "UniGB-UTF16-V",  "UniJIS-UCS2-H", "UniJIS-UCS2-HW-H", "UniJIS-UCS2-HW-V", "UniJIS-UCS2-V",
    "UniJIS-UTF16-H", "UniJIS-UTF16-V", "UniKS-UCS2-H",  "UniKS-UCS2-V",   "UniKS-UTF16-H",  "UniKS-UTF16-V",
    "V",
};

// binary_search relies on this order; an entry placed out of order stops the build.
static_assert(std::is_sorted(kTable118.begin(), kTable118.end()));

}  // namespace

// Exact, case-sensitive match against the table.
bool is_pdfa_2_3_predefined_cmap(std::string_view name) {
    return std::binary_search(kTable118.begin(), kTable118.end(), name);
}

}  // namespace orlune
