// Times exhaustive validation of a document whose pages all draw one shared
// form XObject (with text, a path and marked content), at several page
// counts, to show that content execution grows linearly with the pages: the
// form is decoded once and executed once per page.
//   bench_content [pages] [repeats]
// With no arguments it runs 1,000, 2,500, 5,000 and 10,000 pages.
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
        out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    auto stream = [&](const std::string& dict, const std::string& data) {
        object("<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    };
    // 1 catalog, 2 root Pages, 3 font, 4 form, 5 page content (shared), then
    // one intermediate Pages node per 100 pages, then the pages.
    const int per_node = 100;
    const int nodes = (pages + per_node - 1) / per_node;
    object("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int n = 0; n < nodes; ++n) kids += std::to_string(6 + n) + " 0 R ";
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::string form_content;
    for (int i = 0; i < 20; ++i) {
        form_content += "/P <</MCID " + std::to_string(i) +
                        ">> BDC BT /F1 10 Tf 72 " + std::to_string(700 - i * 12) +
                        " Td (A line of text in the shared form) Tj ET EMC\n";
    }
    form_content += "/Artifact BMC 0.5 w 0 G 72 60 m 540 60 l S EMC\n";
    stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >>",
           form_content);
    stream("", "q 1 0 0 1 0 0 cm /Fm0 Do Q");
    const int first_page = 6 + nodes;
    for (int n = 0; n < nodes; ++n) {
        std::string node_kids;
        int count = 0;
        for (int p = n * per_node; p < pages && p < (n + 1) * per_node; ++p, ++count)
            node_kids += std::to_string(first_page + p) + " 0 R ";
        object("<< /Type /Pages /Parent 2 0 R /Kids [" + node_kids + "] /Count " + std::to_string(count) + " >>");
    }
    for (int p = 0; p < pages; ++p)
        object("<< /Type /Page /Parent " + std::to_string(6 + p / per_node) +
               " 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Fm0 4 0 R >> >> /Contents 5 0 R >>");
    finish_pdf(out, offsets);
    return out;
}

int run(int pages, int repeats) {
    const std::string pdf = generate(pages);
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(pdf.data()), pdf.size());
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        auto start = std::chrono::steady_clock::now();
        auto report = orlune::validate_bytes_with_mode(bytes, orlune::ValidationProfile::PdfUa1,
                                                       orlune::SafetyLimits{}, orlune::ValidationMode::Exhaustive);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!report) {
            std::fprintf(stderr, "error: %s\n", report.error().message().c_str());
            return 1;
        }
        if (report->document.page_count != static_cast<std::uint64_t>(pages)) return 1;
        if (seconds < best) best = seconds;
    }
    std::printf("pages=%6d best=%.3f s (%.1f us/page)\n", pages, best, best * 1e6 / pages);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
    if (argc > 1) return run(std::atoi(argv[1]), repeats);
    for (int pages : {1000, 2500, 5000, 10000}) {
        if (int rc = run(pages, repeats)) return rc;
    }
    return 0;
}
