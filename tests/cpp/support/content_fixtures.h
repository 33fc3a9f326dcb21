// Writes small PDF files from object bodies, and loads them through the
// reader, for tests that need streams with real data.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "orlune/cos/catalog.h"
#include "orlune/cos/page_tree.h"
#include "orlune/reader/pdf_reader.h"

namespace orlune::testing {

inline const std::string kPdf17Header = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";

// A file of the object bodies, numbered from 1, with a correct
// cross-reference table. `trailer_entries` follow /Size and /Root 1 0 R in
// the trailer; `after_eof` follows the final %%EOF.
inline std::string pdf_from_bodies(const std::vector<std::string>& bodies, const std::string& header = kPdf17Header,
                                   const std::string& trailer_entries = "", const std::string& after_eof = "\n") {
    std::string out = header;
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R" + trailer_entries +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF" + after_eof;
    return out;
}

class PdfFile {
public:
    // Objects 1 (catalog) and 2 (page tree) are written by build(); pages and
    // everything else are added here and numbered from 3.
    int add(std::string body) {
        bodies_.push_back(std::move(body));
        return static_cast<int>(bodies_.size()) + 2;
    }
    int stream(const std::string& data, const std::string& dict_entries = "") {
        return add("<< " + dict_entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                   "\nendstream");
    }
    void set(int number, std::string body) { bodies_[static_cast<std::size_t>(number - 3)] = std::move(body); }
    int reserve() { return add("null"); }

    // A page whose content is `content_ref` (any value text, e.g. "5 0 R").
    int page(const std::string& contents, const std::string& resources = "<< >>", const std::string& extra = "") {
        int n = add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]" +
                    (resources.empty() ? std::string() : " /Resources " + resources) +
                    (contents.empty() ? std::string() : " /Contents " + contents) + " " + extra + " >>");
        pages_.push_back(n);
        return n;
    }

    std::string build(const std::string& catalog_extra = "", const std::string& pages_extra = "") const {
        std::string kids;
        for (int p : pages_) kids += std::to_string(p) + " 0 R ";
        std::vector<std::string> all = {"<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>",
                                        "<< /Type /Pages /Kids [" + kids + "] /Count " +
                                            std::to_string(pages_.size()) + " " + pages_extra + " >>"};
        all.insert(all.end(), bodies_.begin(), bodies_.end());
        return pdf_from_bodies(all);
    }

private:
    std::vector<std::string> bodies_;
    std::vector<int> pages_;
};

// A loaded document and its pages. Keeps the bytes alive for the store.
struct LoadedPdf {
    std::string bytes;
    ObjectStore store;
    std::vector<PageEntry> pages;
};

inline LoadedPdf load_pdf(std::string bytes) {
    LoadedPdf loaded;
    loaded.bytes = std::move(bytes);
    std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(loaded.bytes.data()),
                                       loaded.bytes.size());
    auto store = reader_load(span, ReaderLoadOptions{true, 1 << 30});
    EXPECT_TRUE(store.ok()) << (store.ok() ? "" : store.error().message);
    if (!store.ok()) return loaded;
    loaded.store = std::move(store).value();
    auto catalog = resolve_catalog(loaded.store, 256);
    EXPECT_TRUE(catalog.ok() && catalog->has_value());
    if (!catalog.ok() || !catalog->has_value()) return loaded;
    auto pages = collect_pages(loaded.store, (*catalog)->dict, SafetyLimits{});
    EXPECT_TRUE(pages.ok());
    if (pages.ok()) loaded.pages = std::move(pages).value();
    return loaded;
}

}  // namespace orlune::testing
