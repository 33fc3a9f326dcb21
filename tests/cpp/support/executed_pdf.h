// A small file loaded and its content executed, for the inspectors that work
// from the content executor's facts.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "orlune/content/content_executor.h"
#include "support/content_fixtures.h"

namespace orlune::testing {

struct ExecutedPdf {
    LoadedPdf pdf;
    ContentExecutionSummary content;
};

inline ExecutedPdf execute_file(const PdfFile& file, const SafetyLimits& limits = {}) {
    ExecutedPdf out{load_pdf(file.build()), {}};
    DecodedStreamCache cache;
    auto r = execute_content(out.pdf.store, out.pdf.pages, cache, {}, limits);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
    if (r.ok()) out.content = std::move(r).value();
    return out;
}

inline std::string ref_to(int n) { return std::to_string(n) + " 0 R"; }
inline PdfObjectId object(int n) { return PdfObjectId{static_cast<std::uint32_t>(n), 0}; }

}  // namespace orlune::testing
