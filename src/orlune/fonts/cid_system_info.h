// The character collection a CIDFont or a CMap declares (/CIDSystemInfo).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "orlune/vocabulary/error.h"
#include "orlune/base/result.h"
#include "orlune/cos/model.h"

namespace orlune {

struct CidSystemInfo {
    std::string registry;  // bytes of the /Registry string
    std::string ordering;  // bytes of the /Ordering string
    std::optional<std::int64_t> supplement;

    bool operator==(const CidSystemInfo&) const = default;
};

// The dictionary's /CIDSystemInfo, resolved, as a dictionary with /Registry
// and /Ordering strings (both required) and an optional /Supplement integer.
// Anything missing or of another kind gives absent; only resolution errors
// are errors.
Result<std::optional<CidSystemInfo>, PdfError> cid_system_info(const ObjectStore& store, const PdfDict& dict,
                                                              std::uint64_t max_depth);

}  // namespace orlune
