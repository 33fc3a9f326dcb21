// The language-tag grammars of PDF/A-1, PDF/A-2/3 and PDF/UA-1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orlune/base/language_tags.h"

namespace orlune {
namespace {

TEST(LanguageTags, ThreeGrammars) {
    struct Case {
        std::string tag;
        bool pdfa1, pdfa23, pdfua1;
    };
    const std::vector<Case> cases = {
        {"en-US", true, true, true},       {"de-1996", false, true, true},  {"1de", false, false, false},
        {"", true, true, false},           {"en--US", false, false, false}, {"abcdefghi", false, false, false},
        {"-en", false, false, false},      {"en-", false, false, false},    {"x-klingon", true, true, true},
        {"abcdefgh-12345678", false, true, true}, {"en_US", false, false, false}, {"fr-\xC3\xA9", false, false, false},
        {"EN", true, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_language_tag(c.tag), c.pdfa1) << c.tag;
        EXPECT_EQ(is_language_tag_pdfa23(c.tag), c.pdfa23) << c.tag;
        EXPECT_EQ(is_language_tag_pdfua1(c.tag), c.pdfua1) << c.tag;
    }
}

}  // namespace
}  // namespace orlune
