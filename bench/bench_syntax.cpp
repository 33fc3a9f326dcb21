// Times the raw file-structure scan and the value-limit walk over a large
// generated file, and writes the file so the reader's own check can be timed
// on the same bytes (see bench/compare_syntax.sh).
//   bench_syntax [objects] [output.pdf]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "orlune/api/lib.h"
#include "orlune/syntax/syntax.h"

namespace {

// Objects 1 and 2 are the catalog and an empty page tree; objects 3 to `objects` follow, so the
// file holds `objects` objects whenever objects is at least 2.
std::string generate(int objects) {
    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    auto object = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [] /Count 0 >>");
    std::string stream_data(400, 'x');
    for (int i = 3; i <= objects; ++i) {
        // Every tenth object number is a 400-byte stream; for objects = 20, objects 10 and 20 are
        // streams and the rest are sample dictionaries.
        if (i % 10 == 0) {
            object("<< /Length " + std::to_string(stream_data.size()) + " >>\nstream\n" + stream_data +
                   "\nendstream");
        } else {
            // The nested /C reference, i % 7 + 1, always names one of objects 1 to 7.
            object("<< /Kind /Sample /Index " + std::to_string(i) +
                   " /Values [1 2.5 -3 (a string \\(with\\) escapes) <48656C6C6F> /Name#20X true null] "
                   "/Nested << /A [ [ 1 2 ] [ 3 4 ] ] /B (text) /C " +
                   std::to_string(i % 7 + 1) + " 0 R >> >>");
        }
    }
    // The table and trailer are written here rather than by a shared helper because this trailer
    // also carries an /ID.
    const std::size_t xref = out.size();
    // Entry 0 is the free head of the list, so the subsection counts offsets.size() + 1 entries,
    // and /Size below matches it.
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (std::size_t off : offsets) {
        // Each entry is 20 bytes: a ten-digit offset, a five-digit generation, the n flag and a
        // space-newline ending.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
           " /Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>] >>\n"
           "startxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int objects = argc > 1 ? std::atoi(argv[1]) : 200000;
    const std::string pdf = generate(objects);
    if (argc > 2) {
        FILE* f = std::fopen(argv[2], "wb");
        if (!f) return 1;
        std::fwrite(pdf.data(), 1, pdf.size(), f);
        std::fclose(f);
    }
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(pdf.data()), pdf.size());
    orlune::SafetyLimits limits;

    double best_scan = 1e300, best_walk = 1e300;
    // Three rounds; each phase keeps its own fastest time.
    for (int r = 0; r < 3; ++r) {
        auto start = std::chrono::steady_clock::now();
        orlune::RawScanIndex index = orlune::scan_raw_index(bytes, limits);
        best_scan = std::min(best_scan, seconds_since(start));

        start = std::chrono::steady_clock::now();
        orlune::SyntaxSummary summary;
        // The walk re-reads each object's value from the bytes at the location the scan recorded;
        // an object whose value does not read is skipped, and findings accumulate in this round's
        // summary.
        for (const auto& [offset, location] : index.objects) {
            if (auto value = orlune::raw_object_value(bytes, location, limits))
                orlune::collect_value_findings(*value, location.id, summary);
        }
        best_walk = std::min(best_walk, seconds_since(start));
        // Checked after timing, so a wrong count still fails the run without affecting the times.
        if (index.object_header_count != static_cast<std::uint64_t>(objects)) {
            std::fprintf(stderr, "found %llu objects\n", static_cast<unsigned long long>(index.object_header_count));
            return 1;
        }
    }
    // Full validation runs once, so its time is a single sample rather than a best of three.
    auto start = std::chrono::steady_clock::now();
    auto report = orlune::validate_bytes_with_mode(bytes, orlune::ValidationProfile::PdfA1b, limits,
                                                   orlune::ValidationMode::Exhaustive);
    const double full = seconds_since(start);
    if (!report) {
        std::fprintf(stderr, "error: %s\n", report.error().message().c_str());
        return 1;
    }
    std::printf("objects=%d bytes=%zu raw-scan=%.3f s (%.0f MB/s) value-walk=%.3f s full-validation=%.3f s\n",
                objects, pdf.size(), best_scan, pdf.size() / best_scan / 1e6, best_walk, full);
    return 0;
}
