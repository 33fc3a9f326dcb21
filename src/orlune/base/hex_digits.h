// The value of a hexadecimal digit, as PDF hexadecimal strings, name escapes,
// CMaps and XML character references write them.
#pragma once

namespace orlune {

// 0 to 15 for 0-9, a-f and A-F; -1 for any other byte.
inline int hex_digit_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace orlune
