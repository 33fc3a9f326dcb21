// Times exhaustive validation of a generated document with many pages, and
// the size of the work per page: loading, resolution, the page-tree walk and
// normalization dominate at this stage.
//   bench_load [pages] [repeats]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pdf_writer.h"
#include "orlune/api/lib.h"

namespace {

std::string generate(int pages) {
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    auto object = [&](const std::string& body) {
        offsets.push_back(out.size());
        // The object number is offsets.size() after the push, so objects are numbered 1, 2, 3… in
        // call order; every "N 0 R" built below relies on that order.
        out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    // 1: catalog, 2: root Pages, then one intermediate Pages node per 100 pages.
    const int per_node = 100;
    // Ceiling division: 250 pages give 3 intermediate nodes holding 100, 100 and 50 pages.
    const int nodes = (pages + per_node - 1) / per_node;
    object("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int n = 0; n < nodes; ++n) kids += std::to_string(3 + n) + " 0 R ";
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    // The intermediate nodes take objects 3 to 2 + nodes, so the pages start right after them;
    // with 250 pages, page 0 is object 6.
    const int first_page = 3 + nodes;
    for (int n = 0; n < nodes; ++n) {
        std::string node_kids;
        int count = 0;
        // Node n lists pages n*100 up to the lesser of (n+1)*100 and pages; for 250 pages, node 2
        // gets pages 200–249 and /Count 50.
        for (int p = n * per_node; p < pages && p < (n + 1) * per_node; ++p, ++count)
            node_kids += std::to_string(first_page + p) + " 0 R ";
        object("<< /Type /Pages /Parent 2 0 R /Kids [" + node_kids + "] /Count " + std::to_string(count) + " >>");
    }
    // Each page's /Parent is recomputed as 3 + p / per_node, which must match the node whose Kids
    // listed it above; the font dictionary is inline, so each page carries its own copy.
    for (int p = 0; p < pages; ++p)
        object("<< /Type /Page /Parent " + std::to_string(3 + p / per_node) +
               " 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 "
               "/BaseFont /Helvetica >> >> >> >>");
    finish_pdf(out, offsets);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const int pages = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::string pdf = generate(pages);
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(pdf.data()), pdf.size());
    double best = 1e300;
    // Only the fastest of the repeats is kept, so one slow run does not skew the result.
    for (int r = 0; r < repeats; ++r) {
        auto start = std::chrono::steady_clock::now();
        auto report = orlune::validate_bytes_with_mode(bytes, orlune::ValidationProfile::PdfA1b,
                                                       orlune::SafetyLimits{}, orlune::ValidationMode::Exhaustive);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!report) {
            std::fprintf(stderr, "error: %s\n", report.error().message().c_str());
            return 1;
        }
        // A page count that differs from the generated one ends the run with status 1, without a
        // message.
        if (report->document.page_count != static_cast<std::uint64_t>(pages)) return 1;
        if (seconds < best) best = seconds;
    }
    // Throughput uses decimal megabytes: bytes divided by the best seconds, then by 1e6.
    std::printf("pages=%d bytes=%zu best=%.3f s (%.2f us/page, %.1f MB/s)\n", pages, pdf.size(), best,
                best * 1e6 / pages, pdf.size() / best / 1e6);
    return 0;
}
