#include "orlune/base/language_tags.h"

#include <cstddef>

namespace orlune {

namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Splits at every hyphen (so a leading, trailing or doubled hyphen gives an
// empty subtag) and checks each subtag: 1 to 8 bytes, and the characters the
// first and the later subtags allow.
template <class FirstOk, class LaterOk>
bool subtags_match(std::string_view tag, FirstOk first_ok, LaterOk later_ok) {
    std::size_t start = 0;
    bool first = true;
    while (true) {
        std::size_t hyphen = tag.find('-', start);
        std::string_view subtag = tag.substr(start, hyphen == std::string_view::npos ? std::string_view::npos
                                                                                      : hyphen - start);
        if (subtag.empty() || subtag.size() > 8) return false;
        for (char c : subtag) {
            if (!(first ? first_ok(c) : later_ok(c))) return false;
        }
        if (hyphen == std::string_view::npos) return true;
        start = hyphen + 1;
        first = false;
    }
}

bool letter_or_digit(char c) { return is_ascii_letter(c) || is_ascii_digit(c); }

}  // namespace

bool is_language_tag(std::string_view tag) {
    if (tag.empty()) return true;
    return subtags_match(tag, is_ascii_letter, is_ascii_letter);
}

bool is_language_tag_pdfa23(std::string_view tag) {
    if (tag.empty()) return true;
    return subtags_match(tag, is_ascii_letter, letter_or_digit);
}

bool is_language_tag_pdfua1(std::string_view tag) {
    if (tag.empty()) return false;
    return subtags_match(tag, is_ascii_letter, letter_or_digit);
}

}  // namespace orlune
