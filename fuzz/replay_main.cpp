// A plain main for the fuzz targets: runs LLVMFuzzerTestOneInput once over
// each input named on the command line, so the seeds, the recorded
// regressions and any saved artifact replay in an ordinary build (any
// compiler, no libFuzzer), with or without the sanitizers.
//
//   REPLAY [--pdf-fixtures] [--selectors N] PATH...
//
// A PATH is a file or a directory (every regular file below it, in name
// order, skipping names that start with a dot). --pdf-fixtures takes only
// *.pdf files and gives the target the profile-selector byte its name asks
// for (NAME__CODE.pdf, CODE one of 1b 1a 2b 2a 2u 3b 3a 3u ua1 auto; any
// other name: auto) followed by the file. --selectors N replays every input
// N times, its first byte set to 0, 1, ..., N-1 (an empty input once).
// A failing input aborts, as under libFuzzer; its name is printed first.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCodes[] = {"1b", "1a", "2b", "2a", "2u", "3b", "3a", "3u", "ua1", "auto"};

std::uint8_t selector_for(const fs::path& path) {
    const std::string stem = path.stem().string();
    const auto cut = stem.rfind("__");
    if (cut != std::string::npos) {
        const std::string_view code = std::string_view(stem).substr(cut + 2);
        for (std::size_t i = 0; i < std::size(kCodes); ++i) {
            if (kCodes[i] == code) return static_cast<std::uint8_t>(i);
        }
    }
    return static_cast<std::uint8_t>(std::size(kCodes) - 1);
}

bool read_bytes(const fs::path& path, std::vector<std::uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int usage() {
    std::fprintf(stderr, "usage: replay [--pdf-fixtures] [--selectors N] PATH...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool pdf_fixtures = false;
    unsigned selectors = 0;
    std::vector<fs::path> roots;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--pdf-fixtures") {
            pdf_fixtures = true;
        } else if (arg == "--selectors" && i + 1 < argc) {
            selectors = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
            if (selectors == 0 || selectors > 256) return usage();
        } else if (arg.starts_with("--")) {
            return usage();
        } else {
            roots.emplace_back(arg);
        }
    }
    if (roots.empty()) return usage();

    std::vector<fs::path> files;
    for (const fs::path& root : roots) {
        std::error_code ec;
        if (fs::is_directory(root, ec)) {
            std::vector<fs::path> found;
            for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
                 it.increment(ec)) {
                if (it->path().filename().string().starts_with(".")) {
                    if (it->is_directory()) it.disable_recursion_pending();
                    continue;
                }
                if (it->is_regular_file()) found.push_back(it->path());
            }
            if (ec) {
                std::fprintf(stderr, "replay: cannot list %s: %s\n", root.c_str(), ec.message().c_str());
                return 1;
            }
            std::sort(found.begin(), found.end());
            files.insert(files.end(), found.begin(), found.end());
        } else if (fs::is_regular_file(root, ec)) {
            files.push_back(root);
        } else {
            std::fprintf(stderr, "replay: no such file or directory: %s\n", root.c_str());
            return 1;
        }
    }

    std::size_t inputs = 0, runs = 0;
    std::vector<std::uint8_t> data;
    for (const fs::path& file : files) {
        if (pdf_fixtures && file.extension() != ".pdf") continue;
        std::vector<std::uint8_t> bytes;
        if (!read_bytes(file, bytes)) {
            std::fprintf(stderr, "replay: cannot read %s\n", file.c_str());
            return 1;
        }
        data.clear();
        if (pdf_fixtures) data.push_back(selector_for(file));
        data.insert(data.end(), bytes.begin(), bytes.end());
        ++inputs;
        // Named before it runs, so an abort is traceable to its input.
        std::fprintf(stderr, "replay: %s\n", file.c_str());
        const unsigned rounds = selectors && !data.empty() ? selectors : 1;
        for (unsigned round = 0; round < rounds; ++round) {
            if (selectors && !data.empty()) data[0] = static_cast<std::uint8_t>(round);
            LLVMFuzzerTestOneInput(data.data(), data.size());
            ++runs;
        }
    }
    std::printf("replay: %zu inputs, %zu runs\n", inputs, runs);
    return 0;
}
