// An indirect object's number and generation.
#pragma once

#include <compare>
#include <cstdint>

namespace orlune {

struct PdfObjectId {
    std::uint32_t object_number = 0;
    std::uint16_t generation = 0;
    auto operator<=>(const PdfObjectId&) const = default;
};

}  // namespace orlune
