/*
 * Counts "N G obj" object headers by finding each "obj" keyword with memchr and then walking
 * backward over whitespace, generation digits, whitespace and object-number digits. Only
 * object_header_count is filled here; xref_object_count stays zero.
 */
#include "raw_scan.h"

#include <cstring>

namespace orlune {

namespace {
bool is_white(std::uint8_t c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }
bool is_delimiter_or_white(std::uint8_t c) {
    return is_white(c) || c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
           c == '}' || c == '/' || c == '%';
}
}  // namespace

RawScanIndex scan_raw_index(std::span<const std::uint8_t> bytes) {
    RawScanIndex index;
    const std::uint8_t* data = bytes.data();
    const std::size_t n = bytes.size();
    // Find each "obj" keyword and check that "<digits> <ws> <digits> <ws>"
    // precedes it; memchr keeps the scan linear and fast.
    std::size_t pos = 0;
    // At least three bytes must remain for "obj" to fit.
    while (pos + 3 <= n) {
        const void* hit = std::memchr(data + pos, 'o', n - pos);
        if (!hit) break;
        std::size_t i = static_cast<const std::uint8_t*>(hit) - data;
        // The next search starts just after this 'o', so no candidate is skipped even when this
        // one is rejected.
        pos = i + 1;
        if (i + 3 > n || data[i + 1] != 'b' || data[i + 2] != 'j') continue;
        // "obj" must end the data or be followed by a delimiter or whitespace, so "object" is not
        // counted.
        if (i + 3 < n && !is_delimiter_or_white(data[i + 3])) continue;
        std::size_t j = i;
        std::size_t ws = 0;
        while (j > 0 && is_white(data[j - 1])) --j, ++ws;
        if (!ws) continue;
        std::size_t digits = 0;
        while (j > 0 && is_digit(data[j - 1])) --j, ++digits;
        if (!digits) continue;
        ws = 0;
        while (j > 0 && is_white(data[j - 1])) --j, ++ws;
        if (!ws) continue;
        // The object number is read over at most 20 digits; a longer run stops j on a digit, which
        // the next test rejects.
        digits = 0;
        while (j > 0 && is_digit(data[j - 1]) && digits < 20) --j, ++digits;
        if (!digits) continue;
        // The header must start the data or follow a delimiter or whitespace, e.g. "\n12 0 obj"
        // counts but "x12 0 obj" does not.
        if (j > 0 && !is_delimiter_or_white(data[j - 1])) continue;
        ++index.object_header_count;
    }
    return index;
}

}  // namespace orlune
