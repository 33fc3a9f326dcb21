// A ToUnicode CMap program for the reader's and the passes' tests.
#pragma once

#include <string>

namespace orlune::testing {

// A ToUnicode program around the given bfchar / bfrange blocks.
inline std::string cmap_program(const std::string& blocks) {
    return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CMapName /Adobe-Identity-UCS def\n"
           "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n" +
           blocks + "\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

}  // namespace orlune::testing
