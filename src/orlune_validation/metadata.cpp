#include "metadata.h"

#include <limits>

#include <utf8proc.h>

namespace orlune {

Result<XmpMetadata, std::string> parse_xmp(std::string_view) {
    // The packet is present; reading its RDF content is not available yet, so
    // it is recorded as unparsed rather than guessed at.
    return std::string("XMP packet parsing is not supported by this version of the validator");
}

namespace {

bool is_decimal_digit(utf8proc_int32_t cp) { return utf8proc_category(cp) == UTF8PROC_CATEGORY_ND; }

// A decimal digit's value: its distance from the first code point of its run
// of consecutive decimal digits, modulo 10 (Unicode lays digits out in runs of
// ten, 0 to 9).
int digit_value(utf8proc_int32_t cp) {
    utf8proc_int32_t first = cp;
    while (first > 0 && is_decimal_digit(first - 1)) --first;
    return static_cast<int>((cp - first) % 10);
}

}  // namespace

std::optional<std::int32_t> xmp_integer_value(std::string_view value) {
    bool negative = false;
    if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
        negative = value.front() == '-';
        value.remove_prefix(1);
    }
    if (value.empty()) return std::nullopt;
    std::int64_t n = 0;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(value.data());
    utf8proc_ssize_t remaining = static_cast<utf8proc_ssize_t>(value.size());
    while (remaining > 0) {
        utf8proc_int32_t cp = 0;
        utf8proc_ssize_t used = utf8proc_iterate(bytes, remaining, &cp);
        if (used <= 0 || !is_decimal_digit(cp)) return std::nullopt;
        bytes += used;
        remaining -= used;
        n = n * 10 + digit_value(cp);
        if (n > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return std::nullopt;
    }
    if (negative) n = -n;
    if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(n);
}

}  // namespace orlune
