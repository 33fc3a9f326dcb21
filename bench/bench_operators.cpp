// Times exhaustive validation of a one-page document whose content holds
// ten million operators of one kind, for several kinds, and prints the time
// per million operators. The content is split into Flate-compressed streams
// of at most 2 million operators and 30 MB each (a /Contents array), so each stays
// within the default decoded-size limit of one stream.
//   bench_operators [operators] [kind...]
//   bench_operators --write FILE [operators] [kind]
// With no arguments it runs every kind with 10,000,000 operators. --write
// only writes the document of one kind (the first by default) to FILE, for
// timing the whole process against other tools.
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_writer.h"
#include "orlune/api/lib.h"

namespace {

struct Kind {
    std::string_view name;
    std::string_view operation;  // one operation; some kinds hold two operators
    int operators;               // operators in `operation`
    std::string_view resources;  // the page's /Resources
    std::string_view prefix;     // before the first operation of a stream
    std::string_view suffix;     // after the last
};

constexpr std::string_view kFont = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";

constexpr Kind kKinds[] = {
    {"0 0 m", "0 0 m\n", 1, "<< >>", "", ""},
    {"q Q", "q Q\n", 2, "<< >>", "", ""},
    {"(x) Tj", "(x) Tj\n", 1, kFont, "BT /F1 12 Tf\n", "ET\n"},
    {"BDC EMC", "/P <</MCID 0>> BDC EMC\n", 2, "<< >>", "", ""},
    {"0 g", "0 g\n", 1, "<< >>", "", ""},
    {"f", "f\n", 1, "<< >>", "", ""},
    {"inline image", "BI /CS /G ID x EI\n", 1, "<< >>", "", ""},
    {"BX foo EX", "BX foo EX\n", 3, "<< >>", "", ""},
};

constexpr long kOperatorsPerStream = 2'000'000;
constexpr long kBytesPerStream = 30'000'000;

std::string deflate(const std::string& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), 9) != Z_OK) {
        std::fprintf(stderr, "compression failed\n");
        std::exit(1);
    }
    out.resize(size);
    return out;
}

// One page; `operators` operators of the kind, in streams of at most
// kOperatorsPerStream operators. Streams of the same length share their
// compressed bytes but are distinct objects, so each is decoded and run.
std::string generate(const Kind& kind, long operators) {
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    auto object = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    const long operations = operators / kind.operators;
    long per_stream = kOperatorsPerStream / kind.operators;
    if (per_stream * static_cast<long>(kind.operation.size()) > kBytesPerStream)
        per_stream = kBytesPerStream / static_cast<long>(kind.operation.size());
    std::vector<long> counts;
    for (long left = operations; left > 0; left -= per_stream) counts.push_back(left < per_stream ? left : per_stream);
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    std::string contents;
    for (std::size_t i = 0; i < counts.size(); ++i) contents += std::to_string(4 + i) + " 0 R ";
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + std::string(kind.resources) +
           " /Contents [" + contents + "] >>");
    long compressed_count = -1;
    std::string compressed;
    for (long count : counts) {
        if (count != compressed_count) {
            std::string data(kind.prefix);
            data.reserve(data.size() + kind.operation.size() * static_cast<std::size_t>(count) + kind.suffix.size());
            for (long i = 0; i < count; ++i) data += kind.operation;
            data += kind.suffix;
            compressed = deflate(data);
            compressed_count = count;
        }
        object("<< /Filter /FlateDecode /Length " + std::to_string(compressed.size()) + " >>\nstream\n" + compressed +
               "\nendstream");
    }
    finish_pdf(out, offsets);
    return out;
}

int run(const Kind& kind, long operators) {
    const std::string pdf = generate(kind, operators);
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(pdf.data()), pdf.size());
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpu_start = std::clock();
    auto report = orlune::validate_bytes_with_mode(bytes, orlune::ValidationProfile::PdfUa1, orlune::SafetyLimits{},
                                                   orlune::ValidationMode::Exhaustive);
    const double cpu = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!report) {
        std::fprintf(stderr, "%s: error: %s\n", std::string(kind.name).c_str(), report.error().message().c_str());
        return 1;
    }
    const double millions = static_cast<double>(operators) / 1e6;
    std::printf("%-14s operators=%9ld file=%7zu KB wall=%7.2f s cpu=%7.2f s  %6.3f s per million operators\n",
                std::string(kind.name).c_str(), operators, pdf.size() / 1024, seconds, cpu, cpu / millions);
    std::fflush(stdout);
    return 0;
}

}  // namespace

int write_document(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_operators --write FILE [operators] [kind]\n");
        return 2;
    }
    const long operators = argc > 3 ? std::atol(argv[3]) : 10'000'000;
    const Kind* chosen = &kKinds[0];
    for (const Kind& kind : kKinds) {
        if (argc > 4 && kind.name == argv[4]) chosen = &kind;
    }
    const std::string pdf = generate(*chosen, operators);
    std::FILE* f = std::fopen(argv[2], "wb");
    if (!f || std::fwrite(pdf.data(), 1, pdf.size(), f) != pdf.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%s: %s, %ld operators, %zu bytes\n", argv[2], std::string(chosen->name).c_str(), operators,
                pdf.size());
    return 0;
}

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "--write") return write_document(argc, argv);
    const long operators = argc > 1 ? std::atol(argv[1]) : 10'000'000;
    int rc = 0;
    for (const Kind& kind : kKinds) {
        bool wanted = argc <= 2;
        for (int i = 2; i < argc; ++i) wanted = wanted || kind.name == argv[i];
        if (wanted) rc |= run(kind, operators);
    }
    return rc;
}
