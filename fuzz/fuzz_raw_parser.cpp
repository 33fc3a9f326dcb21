// libFuzzer entry point over the raw value parser: the parser of PDF values
// as written in the file bytes, and the file-structure scan that drives it.
//
// Input layout: the first byte picks the parser's limits (the low two bits)
// and whether the rest is also scanned as a whole file (bit 7); the rest is
// the bytes.
//
// Values are parsed one after another from the start of the bytes, each
// twice: into a RawValue and in the checking mode that builds nothing. The
// target checks, for every input:
//   * both modes agree on success, end position and the values counted;
//   * a parse that succeeds moves forward and stays inside the bytes;
//   * the value holds exactly as many values as the parse counted, and its
//     strings are consistent (decoded length, hexadecimal digit count);
//   * a copy of a value equals it, and a dictionary lookup finds the last
//     entry under its key;
// and, for the file scan, that every object the scan read within the limits
// reads again through raw_object_value.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <string>

#include "orlune/vocabulary/limits.h"
#include "orlune/syntax/syntax.h"

namespace {

using orlune::RawParser;
using orlune::RawValue;

[[noreturn]] void fail(const char* what, std::size_t position) {
    std::fprintf(stderr, "fuzz_raw_parser: %s (value at byte %zu)\n", what, position);
    std::abort();
}

struct ParserLimits {
    std::uint64_t depth;
    std::uint64_t nodes;
};

// The file scan's own limits, small ones that inputs reach easily, and none
// at all (the parser's fixed nesting bound still holds).
ParserLimits limits_from(std::uint8_t selector) {
    const orlune::SafetyLimits defaults;
    switch (selector & 3) {
        case 0: return {defaults.max_reference_depth, orlune::raw_value_node_limit(defaults)};
        case 1: return {3, 40};
        case 2: return {32, 4096};
        default: return {std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint64_t>::max()};
    }
}

bool equal(const RawValue& a, const RawValue& b) {
    if (a.kind != b.kind || a.integer != b.integer || a.bytes != b.bytes || a.decoded_length != b.decoded_length ||
        a.is_hex != b.is_hex || a.hex_count != b.hex_count || a.contains_only_hex != b.contains_only_hex ||
        a.items.size() != b.items.size() || a.entries.size() != b.entries.size())
        return false;
    // Reals compare by bits: a NaN equals its copy.
    if (std::memcmp(&a.real, &b.real, sizeof a.real) != 0) return false;
    for (std::size_t i = 0; i < a.items.size(); ++i) {
        if (!equal(a.items[i], b.items[i])) return false;
    }
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        if (a.entries[i].first != b.entries[i].first || !equal(a.entries[i].second, b.entries[i].second)) return false;
    }
    return true;
}

// Counts the values in `value` (itself included) and checks each one.
std::uint64_t check_value(const RawValue& value, std::size_t position) {
    std::uint64_t count = 1;
    switch (value.kind) {
        case RawValue::Kind::String:
            if (value.decoded_length != value.bytes.size()) fail("string length differs from its bytes", position);
            if (value.is_hex && value.decoded_length != (value.hex_count + 1) / 2)
                fail("hexadecimal string length differs from its digit count", position);
            break;
        case RawValue::Kind::Array:
            for (const RawValue& item : value.items) count += check_value(item, position);
            break;
        case RawValue::Kind::Dictionary:
            for (std::size_t i = 0; i < value.entries.size(); ++i) {
                const auto& [key, item] = value.entries[i];
                count += check_value(item, position);
                // The lookup is linear; checking every key of a huge
                // dictionary would make one input quadratic.
                if (i < 64) {
                    const RawValue* found = value.get(key);
                    std::size_t last = i;
                    for (std::size_t j = i + 1; j < value.entries.size(); ++j) {
                        if (value.entries[j].first == key) last = j;
                    }
                    if (found != &value.entries[last].second) fail("lookup misses the last entry of a key", position);
                }
            }
            break;
        default:
            break;
    }
    return count;
}

void parse_values(std::span<const std::uint8_t> bytes, ParserLimits limits) {
    std::size_t position = 0;
    // A bounded number of values keeps each input linear.
    for (int round = 0; round < 256 && position < bytes.size(); ++round) {
        RawParser building(bytes, position, limits.depth, limits.nodes);
        RawParser checking(bytes, position, limits.depth, limits.nodes);
        RawValue value;
        const bool built = building.parse_value(0, &value);
        const bool checked = checking.parse_value(0, nullptr);
        if (built != checked) fail("building and checking parses disagree on success", position);
        if (building.nodes != checking.nodes) fail("building and checking parses count differently", position);
        if (!built) return;  // the position is unspecified after a failure
        if (building.position != checking.position) fail("building and checking parses end apart", position);
        if (building.position <= position || building.position > bytes.size())
            fail("a parse did not move forward within the bytes", position);
        if (building.nodes > limits.nodes) fail("more values than the node limit", position);
        if (check_value(value, position) != building.nodes) fail("the value holds another count of values", position);
        const RawValue copy = value;
        if (!equal(copy, value)) fail("a copy differs from its value", position);
        position = building.position;
    }
}

void scan_file(std::span<const std::uint8_t> bytes) {
    orlune::SafetyLimits limits;
    limits.max_object_count = 20000;
    const orlune::RawScanIndex index = orlune::scan_raw_index(bytes, limits);
    for (const auto& [offset, location] : index.objects) {
        if (location.value_offset > bytes.size()) fail("object value beyond the bytes", offset);
        if (location.value_parsed && !orlune::raw_object_value(bytes, location, limits))
            fail("a value the scan read does not read again", offset);
    }
    (void)index.claimed_object_count();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    parse_values(bytes, limits_from(data[0]));
    if (data[0] & 0x80) scan_file(bytes);
    return 0;
}
