// Small documents with annotations, fields and actions, written as PDF text
// and loaded through the reader.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "orlune/interactive/actions.h"
#include "orlune/interactive/annotations.h"
#include "orlune/interactive/forms.h"
#include "support/content_fixtures.h"
#include "support/pdf_builders.h"

namespace orlune::testing {

inline std::string r(int n) { return std::to_string(n) + " 0 R"; }

// One page holding the given annotation dictionaries (each its own object),
// the page's extra entries, and the catalog's.
struct AnnotatedPage {
    std::vector<std::string> annotations;
    std::string page_extra;
    std::string catalog_extra;
    std::vector<std::string> more_objects;  // numbered after the annotations

    std::string build() const {
        PdfFile f;
        std::string refs;
        for (const auto& a : annotations) refs += r(f.add(a)) + " ";
        for (const auto& o : more_objects) f.add(o);
        f.page("", "<< >>", "/Annots [" + refs + "] " + page_extra);
        return f.build(catalog_extra);
    }
};

// The object number the k-th (from 0) annotation gets, and the j-th of more_objects.
inline int annotation_object(int k) { return 3 + k; }
inline int more_object(const AnnotatedPage& p, int j) { return 3 + static_cast<int>(p.annotations.size()) + j; }

template <class Summary>
using ListsOf = std::map<std::string, const RuleFailureList Summary::*>;

// The names of the non-empty lists among `lists`.
template <class Summary>
std::set<std::string> non_empty(const Summary& s, const ListsOf<Summary>& lists) {
    std::set<std::string> out;
    for (const auto& [name, member] : lists) {
        if (!(s.*member).empty()) out.insert(name);
    }
    return out;
}

inline std::vector<std::string> descriptions(const RuleFailureList& list) {
    std::vector<std::string> out;
    for (const auto& f : list.kept()) out.push_back(f.description);
    return out;
}

}  // namespace orlune::testing
