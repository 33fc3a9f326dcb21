// Decoded stream bytes shared within one validation call. Each indirect
// stream is decoded once; the executions and inspectors that need it share
// the same buffer by reference counting.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "orlune/cos/model.h"

namespace orlune {

using SharedBytes = std::shared_ptr<const std::string>;

class DecodedStreamCache {
public:
    // The cached bytes of an object, or null.
    SharedBytes find(PdfObjectId id) const {
        auto it = streams_.find(id);
        return it == streams_.end() ? nullptr : it->second;
    }
    void insert(PdfObjectId id, SharedBytes bytes) { streams_.insert_or_assign(id, std::move(bytes)); }
    std::size_t size() const { return streams_.size(); }

    // How many streams were handed to the reader for decoding (cache misses),
    // for the callers that want to see the cache at work.
    std::uint64_t decode_count() const { return decodes_; }
    void note_decode() { ++decodes_; }

private:
    std::map<PdfObjectId, SharedBytes> streams_;
    std::uint64_t decodes_ = 0;
};

}  // namespace orlune
