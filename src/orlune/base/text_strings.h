// PDF text strings (ISO 32000-1, 7.9.2.2) as UTF-8: PDFDocEncoding, UTF-16BE
// with its byte order mark, and UTF-8 with its mark (PDF 2.0); and Latin-1
// bytes such as names as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace orlune {

// A text string's bytes as UTF-8; unmappable bytes and lone surrogates
// become U+FFFD.
std::string decode_text_string(std::string_view bytes);
// Each byte as the code point of the same value.
std::string latin1_text(std::string_view bytes);
// UTF-16 code units (no byte order mark) in the given byte order as UTF-8;
// lone surrogates and an odd last byte become U+FFFD.
std::string decode_utf16(std::string_view bytes, bool big_endian);

}  // namespace orlune
