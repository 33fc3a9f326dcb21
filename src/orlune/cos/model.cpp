/*
 * Implements dictionary lookup and editing, and the store's object lookup. A PdfDict keeps its
 * entries in insertion order, and from 12 entries up it also keeps positions sorted by key, which
 * reindex rebuilds whenever an entry is added or removed. get searches linearly below that size
 * and binary-searches the positions above it. ObjectStore forwards to its on-demand source until
 * loaded, then binary-searches its id-ordered vectors.
 */
#include "orlune/cos/model.h"

#include <algorithm>
#include <cstring>

namespace orlune {

namespace {
constexpr std::size_t kIndexThreshold = 12;
}

PdfDict::PdfDict(std::vector<Entry> entries) : entries_(std::move(entries)) { reindex(); }

void PdfDict::reindex() {
    sorted_.clear();
    // Below the threshold, sorted_ stays empty, and get takes that as the sign to search linearly.
    if (entries_.size() < kIndexThreshold) return;
    sorted_.resize(entries_.size());
    for (std::uint32_t i = 0; i < sorted_.size(); ++i) sorted_[i] = i;
    // A stable sort keeps equal keys in insertion order, so for a duplicated key lower_bound finds
    // the first one written, as the linear search does.
    std::stable_sort(sorted_.begin(), sorted_.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return entries_[a].first < entries_[b].first; });
}

const PdfValue* PdfDict::get(std::string_view key) const {
    if (sorted_.empty()) {
        // Most keys differ from the one sought in length or first byte:
        // those are told apart without a call to compare the bytes.
        for (const auto& e : entries_) {
            const std::string& k = e.first;
            if (k.size() != key.size()) continue;
            if (!key.empty() && (k[0] != key[0] || std::memcmp(k.data(), key.data(), key.size()) != 0)) continue;
            return &e.second;
        }
        return nullptr;
    }
    auto it = std::lower_bound(sorted_.begin(), sorted_.end(), key,
                               [&](std::uint32_t i, std::string_view k) { return entries_[i].first < k; });
    if (it != sorted_.end() && entries_[*it].first == key) return &entries_[*it].second;
    return nullptr;
}

const std::string* PdfDict::type() const {
    const PdfValue* t = get("Type");
    return t ? t->as_name() : nullptr;
}

// Only the first entry with the key is removed, and the index is rebuilt because the positions
// after it shift.
bool PdfDict::remove(std::string_view key) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    reindex();
    return true;
}

// Replacing an existing value moves no position, so only a newly appended key needs a reindex.
void PdfDict::set(std::string key, PdfValue value) {
    for (auto& e : entries_) {
        if (e.first == key) {
            e.second = std::move(value);
            return;
        }
    }
    entries_.emplace_back(std::move(key), std::move(value));
    reindex();
}

const PdfValue* ObjectStore::lookup(PdfObjectId id) const {
    // Before loading, objects is empty and the source reads the object on demand.
    if (!loaded) return source->lookup(id);
    auto it = std::lower_bound(objects.begin(), objects.end(), id,
                               [](const auto& entry, PdfObjectId k) { return entry.first < k; });
    if (it != objects.end() && it->first == id) return &it->second;
    return nullptr;
}

bool ObjectStore::unreadable(PdfObjectId id) const {
    if (!loaded) return source->unreadable(id);
    return std::binary_search(unreadable_objects.begin(), unreadable_objects.end(), id);
}

}  // namespace orlune
