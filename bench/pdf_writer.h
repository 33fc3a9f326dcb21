// The benchmarks' generated documents: the cross-reference table and trailer
// after objects written at the given offsets.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

inline void finish_pdf(std::string& out, const std::vector<std::size_t>& offsets) {
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (std::size_t off : offsets) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
}
