/*
 * Walks a PDF structure tree from the catalog's /StructTreeRoot and fills a StructureTreeSummary
 * with the element types, language data and accessibility rule failures it finds. RoleResolver
 * works out once, for a whole role map, which standard type each custom name reaches, and whether
 * the map has a cycle or remaps a standard type. read_role_map builds one resolver to report those
 * flags, and inspect_into builds another for the walk. Walk recurses through /K entries: kids
 * handles values and cycles, element and inspect_element handle one dictionary, checks applies the
 * accessibility rules and children builds the context handed to the next level. The FeatureDemand
 * bits choose which parts run, and each visited value counts against max_object_count.
 */
#include "orlune/structure/structure_tree.h"

#include <algorithm>
#include <array>
#include <set>

#include "orlune/base/text_format.h"
#include "orlune/content/language.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/cos/role_map.h"
#include "orlune/structure/struct_element_view.h"
#include "orlune/structure/table_structure.h"

namespace orlune::structure {

namespace {

// The standard structure type names, searched linearly by is_standard_structure_type; any other
// name gets a standard type only through a role map.
constexpr std::array<std::string_view, 49> kStandardTypes = {
    "Document", "Part",   "Art",   "Sect",      "Div",     "BlockQuote", "Caption", "TOC",    "TOCI",  "Index",
    "NonStruct", "Private", "H",   "H1",        "H2",      "H3",         "H4",      "H5",     "H6",    "P",
    "L",        "LI",     "Lbl",   "LBody",     "Table",   "TR",         "TH",      "TD",     "THead", "TBody",
    "TFoot",    "Span",   "Quote", "Note",      "Reference", "BibEntry", "Code",    "Link",   "Annot", "Ruby",
    "RB",       "RT",     "RP",    "Warichu",   "WT",      "WP",         "Figure",  "Formula", "Form"};

// False when type is empty, so an element whose standard type is unknown matches no list, and
// every 'not one of' test reports it.
bool is_one_of(const std::optional<std::string_view>& type, std::initializer_list<std::string_view> types) {
    return type && std::find(types.begin(), types.end(), *type) != types.end();
}

// The same test on a kid's standard type; a kid without one matches nothing.
bool kid_is_one_of(const TableStructureKid& kid, std::initializer_list<std::string_view> types) {
    return kid.standard_type && std::find(types.begin(), types.end(), *kid.standard_type) != types.end();
}

// Some direct child is not of the given types (a child without a standard type counts).
bool contains_invalid_child(const std::vector<TableStructureKid>& kids, std::initializer_list<std::string_view> types) {
    return std::any_of(kids.begin(), kids.end(), [&](const TableStructureKid& k) { return !kid_is_one_of(k, types); });
}

// A lookup in a role map read into memory: its entries never fail.
auto map_lookup(const RoleMap& mappings) {
    // The lambda holds a reference to mappings, so the map must outlive every call; a name with no
    // entry gives an empty optional rather than an error.
    return [&mappings](std::string_view name) -> Result<std::optional<std::string_view>, PdfError> {
        auto found = mappings.find(name);
        if (found == mappings.end()) return std::optional<std::string_view>();
        return std::optional<std::string_view>(found->second);
    };
}

}  // namespace

// Exact, case-sensitive match against kStandardTypes, so /h1 is not /H1.
bool is_standard_structure_type(std::string_view name) {
    return std::find(kStandardTypes.begin(), kStandardTypes.end(), name) != kStandardTypes.end();
}

// Returns the name itself when it is standard, else follows the role map from it. follow_role_map
// moves current along the chain, so on a Stop end current holds the first standard name reached. A
// cycle, another kind of end or a missing map gives nullopt.
std::optional<std::string> resolved_standard_type(std::string_view name, const RoleMap* role_map,
                                                  std::uint64_t limit) {
    std::string_view current = name;
    if (is_standard_structure_type(current)) return std::string(current);
    if (!role_map) return std::nullopt;
    auto end = follow_role_map(current, limit, map_lookup(*role_map), is_standard_structure_type, [](auto) {});
    if (end && *end == RoleChainEnd::Stop) return std::string(current);
    return std::nullopt;
}

namespace {

// The names followed from `start` through the map, up to the name where
// `stop` holds, the map ends or `limit` replacements are made. `cycle`
// tells that a name on the chain came again.
struct RoleChain {
    std::vector<std::string_view> names;
    std::string_view end;
    bool cycle = false;
};

// Passes chain.end to follow_role_map so that it ends on the last name reached, and collects in
// chain.names each name the callback is given.
template <class Stop>
RoleChain follow_role_chain(const RoleMap& mappings, std::string_view start, std::uint64_t limit, Stop stop) {
    RoleChain chain;
    chain.end = start;
    auto end = follow_role_map(chain.end, limit, map_lookup(mappings), stop,
                               [&](std::string_view name) { chain.names.push_back(name); });
    chain.cycle = end && *end == RoleChainEnd::Cycle;
    return chain;
}

}  // namespace

// All answers are built here, so standard_type is a single lookup; limit caps the replacements
// followed on any one chain.
RoleResolver::RoleResolver(RoleMap mappings, std::uint64_t limit) : mappings_(std::move(mappings)) {
    for (const auto& [from, to] : mappings_) {
        // Only a standard key mapped to some other name counts; /P /P is not a remap.
        if (is_standard_structure_type(from) && to != from) has_standard_remap_ = true;
    }
    // A cycle is a name met again while following the map from some key,
    // whatever the names on the way: a standard type mapped on (/LI /LI, or
    // /P /Foo /Foo /P) is followed like any other name. Each chain is
    // followed once: names whose chains are done end it early.
    std::set<std::string_view> done;
    for (const auto& entry : mappings_) {
        RoleChain chain = follow_role_chain(mappings_, entry.first, limit,
                                            [&](std::string_view name) { return done.contains(name); });
        // Any one cycle sets the flag; which key reached it is not kept.
        if (chain.cycle) has_cycle_ = true;
        done.insert(chain.names.begin(), chain.names.end());
    }
    // The standard type of each key: its chain up to the first standard type
    // or a name already settled.
    for (const auto& entry : mappings_) {
        // A name already settled on an earlier chain is not followed again; emplace below leaves
        // an existing entry, so the first result for a name stands.
        if (resolved_.count(entry.first)) continue;
        RoleChain chain = follow_role_chain(mappings_, entry.first, limit, [&](std::string_view name) {
            return is_standard_structure_type(name) || resolved_.count(name) != 0;
        });
        std::optional<std::string> result;
        // A cycle leaves result empty for every name on the chain, as does a chain that ends on a
        // custom name that is neither mapped nor settled, or one cut off by limit.
        if (!chain.cycle) {
            if (is_standard_structure_type(chain.end)) {
                result = std::string(chain.end);
            } else if (auto settled = resolved_.find(chain.end); settled != resolved_.end()) {
                result = settled->second;
            }
        }
        for (std::string_view name : chain.names) resolved_.emplace(std::string(name), result);
    }
}

// Standard names answer themselves without a lookup, so the view points at the caller's name;
// otherwise it points into resolved_ and lives as long as this resolver.
std::optional<std::string_view> RoleResolver::standard_type(std::string_view name) const {
    if (is_standard_structure_type(name)) return name;
    auto found = resolved_.find(name);
    if (found == resolved_.end() || !found->second) return std::nullopt;
    return std::string_view(*found->second);
}

// An absent /RoleMap, or one that resolves to nothing or to a non-dictionary, gives an empty
// summary with its flags at their defaults; only a failing resolution is an error.
Result<RoleMapSummary, PdfError> read_role_map(const ObjectStore& store, const PdfDict& root,
                                               const SafetyLimits& limits) {
    RoleMapSummary out;
    const PdfValue* value = root.get("RoleMap");
    if (!value) return out;
    auto resolved = resolve_optional(store, *value, limits.max_reference_depth);
    if (!resolved) return std::move(resolved).error();
    if (!*resolved || !(*resolved)->as_dict()) return out;
    std::uint64_t read = 0;
    for (const auto& [key, mapped] : (*resolved)->as_dict()->entries()) {
        // Counts only the entries kept, so at most max_object_count mappings are read; later
        // entries are dropped without notice.
        if (read >= limits.max_object_count) break;
        const std::string* to = mapped.as_name();
        // Values that are not names, such as arrays or strings, are skipped and not counted.
        if (!to) continue;
        out.mappings.emplace(key, *to);
        ++read;
    }
    // The resolver takes its map by value, so out.mappings is copied and stays in the summary for
    // the caller.
    RoleResolver resolver(out.mappings, limits.max_object_count);
    out.has_cycle = resolver.has_cycle();
    out.has_standard_remap = resolver.has_standard_remap();
    return out;
}

namespace {

using S = StructureTreeSummary;

RuleFailure finding(std::string description, std::optional<PdfObjectId> id) {
    return RuleFailure{std::move(description), id};
}

// One walk of the tree: the element counter, the elements on the current
// path, and the tables already analysed.
class Walk {
public:
    // Keeps references to everything passed in, so all of it must outlive the walk; findings go
    // straight into summary.
    Walk(const ObjectStore& store, const PdfDict& root, const SafetyLimits& limits, FeatureDemand demand,
         const RoleResolver& roles, StructureTreeSummary& summary)
        : store_(store), root_(root), limits_(limits), demand_(demand), roles_(roles), summary_(summary) {}

    // Lets the caller mark the tree root as being on the path before the walk starts.
    Visited& active() { return active_; }

    // Walks one /K value at the given nesting depth: a reference, an array, a marked-content
    // reference or an element dictionary.
    std::optional<PdfError> kids(const PdfValue& value, std::uint64_t depth, const StructureTraversalContext& context);

private:
    bool wants(FeatureDemand bit) const { return (demand_ & bit) != 0; }
    // The walk recurses once per level, so its depth is bounded whatever
    // max_reference_depth allows, and the stack is never exhausted.
    std::uint64_t max_depth() const { return std::min(limits_.max_reference_depth, kMaxStructureNesting); }

    // What an element hands on to its kids once its own checks are done.
    struct Next {
        const PdfValue* kids = nullptr;  // /K as written; none: nothing to walk
        // What the kids inherit: the parent's standard type, its page and whether a /Lang is in
        // effect.
        StructureTraversalContext context;
    };

    std::optional<PdfError> element(const PdfDict& dict, std::optional<PdfObjectId> id, std::uint64_t depth,
                                    const StructureTraversalContext& parent);
    std::optional<PdfError> inspect_element(const PdfDict& dict, std::optional<PdfObjectId> id,
                                            const StructureTraversalContext& parent, Next& next);
    std::optional<PdfError> checks(StructElementView& element, const std::optional<std::string_view>& type,
                                   const std::string& raw_type, const StructureTraversalContext& parent);
    std::optional<PdfError> children(StructElementView& element, const StructureTraversalContext& parent,
                                     std::optional<std::string_view> type, Next& next);
    Result<bool, PdfError> has_role(StructElementView& element);
    Result<bool, PdfError> attributes_contain_role(const PdfValue& value);
    Result<bool, PdfError> print_field_role(const PdfDict& attributes, const std::optional<std::string>& owner);
    Result<bool, PdfError> has_one_interactive_child(StructElementView& element);
    std::optional<PdfError> table(const PdfDict& dict, std::optional<PdfObjectId> id,
                                  const std::vector<TableStructureKid>& kids);
    std::optional<PdfError> count_element();

    const ObjectStore& store_;
    const PdfDict& root_;
    const SafetyLimits& limits_;
    FeatureDemand demand_;
    const RoleResolver& roles_;
    StructureTreeSummary& summary_;
    LanguageTagRecorder languages_{summary_.dictionary_languages};  // after the catalog's
    // Object ids on the path from the root to the current element; an id is removed once its
    // subtree is done, so only a loop back onto the path counts as a cycle.
    Visited active_;
    // Counts each value kids() visits plus each reused table finding, checked against
    // max_object_count.
    std::uint64_t elements_ = 0;
    // Tables by dictionary: an element reached again by another path is
    // reported again, without laying out its grid again.
    std::map<const PdfDict*, TableFindings> tables_;
};

// saturating_add keeps the count from wrapping. With a limit of 10, the eleventh call returns the
// error.
std::optional<PdfError> Walk::count_element() {
    elements_ = saturating_add(elements_, 1);
    if (elements_ > limits_.max_object_count) return PdfError::too_many_objects(elements_, limits_.max_object_count);
    return std::nullopt;
}

std::optional<PdfError> Walk::kids(const PdfValue& value, std::uint64_t depth,
                                   const StructureTraversalContext& context) {
    // Arrays add a level as well as elements, so the items of an element's /K array sit two levels
    // below the element; a level past max_depth() ends the walk with an error.
    if (depth > max_depth()) return PdfError::reference_depth(max_depth());
    // Each value counts before it is resolved, arrays and marked-content references included.
    if (auto error = count_element()) return error;
    auto resolved = resolve_optional(store_, value, max_depth());
    if (!resolved) return std::move(resolved).error();
    // A value that resolves to nothing is skipped quietly.
    if (!*resolved) return std::nullopt;
    const PdfValue& v = **resolved;
    if (const PdfArray* array = v.as_array()) {
        for (const PdfValue& item : *array) {
            if (auto error = kids(item, depth + 1, context)) return error;
        }
        return std::nullopt;
    }
    const PdfDict* dict = v.as_dict();
    // Integers and other non-dictionary kids stop here; children() records integer MCIDs.
    if (!dict) return std::nullopt;
    // With a language in effect, a marked-content reference records its (page, MCID) pair, taking
    // the page from its own /Pg when that is a reference and from the parent otherwise. No pair is
    // recorded when either the page or the MCID is unknown.
    if (context.parent_has_lang && struct_kid_kind(v) == StructKidKind::MarkedContentReference) {
        std::optional<PdfObjectId> page = context.parent_page_id;
        if (const PdfValue* pg = dict->get("Pg"); pg && pg->as_reference()) page = pg->as_reference();
        auto mcid = resolved_integer(store_, *dict, "MCID", max_depth());
        if (!mcid) return std::move(mcid).error();
        if (page && *mcid) summary_.tagged_text_language.emplace(*page, **mcid);
    }
    // Only the value as written tells whether the element is indirect; a direct dictionary has no
    // id and is not put on the path.
    const std::optional<PdfObjectId> id = value.as_reference();
    if (!id) return element(*dict, std::nullopt, depth, context);
    // An id already on the path is a cycle and ends the whole walk with an error.
    if (!active_.insert(*id)) return PdfError::reference_cycle(*id);
    auto error = element(*dict, id, depth, context);
    // Removed after the subtree, so an element shared by two parents is walked once for each
    // parent and is not taken as a cycle.
    active_.erase(*id);
    return error;
}

// Inspects the dictionary first, then walks the /K it handed on one level deeper; an element
// without /S or /K stops here.
std::optional<PdfError> Walk::element(const PdfDict& dict, std::optional<PdfObjectId> id, std::uint64_t depth,
                                      const StructureTraversalContext& parent) {
    Next next;
    if (auto error = inspect_element(dict, id, parent, next)) return error;
    if (!next.kids) return std::nullopt;
    return kids(*next.kids, depth + 1, next.context);
}

// Out of line, so that the element's view is off the stack while its kids
// are walked: the recursion costs the same per level as without a view.
[[gnu::noinline]] std::optional<PdfError> Walk::inspect_element(const PdfDict& dict, std::optional<PdfObjectId> id,
                                                                const StructureTraversalContext& parent,
                                                                Next& next) {
    const std::string_view label = "structure element";
    StructElementView view(store_, dict, id, roles_, max_depth(), limits_.max_object_count);
    // Language tags are recorded for every dictionary reached, even one without /S.
    if (wants(structure_demand::kLanguageTags) || wants(structure_demand::kLanguageTagsUa)) {
        auto lang = view.string(StructEntry::Lang);
        if (!lang) return std::move(lang).error();
        if (*lang) languages_.record(**lang, std::string(label), id);
    }
    const std::string* raw_type = view.type();
    // Without /S nothing else is checked and next.kids stays null, so the element's kids are not
    // walked.
    if (!raw_type) return std::nullopt;
    // The raw /S name is kept, not the mapped one; inspect_into later tests each kept name for a
    // standard type.
    summary_.structure_types.insert(*raw_type);
    if (wants(structure_demand::kUnicodeTypes) && !is_valid_utf8(*raw_type))
        summary_.invalid_unicode_structure_types.push_back(
            finding("a structure element /S name is not valid UTF-8", id));
    // Without the accessibility demand, type stays empty, so no kid sees a parent standard type.
    std::optional<std::string_view> type;
    if (wants(structure_demand::kAccessibility)) {
        type = view.standard_type();
        if (auto error = checks(view, type, *raw_type, parent)) return error;
    }
    return children(view, parent, type, next);
}

// Each rule reports against this element's id. p is the parent's standard type; it is empty when
// the parent had none, and then every 'must be inside X' rule below fails.
std::optional<PdfError> Walk::checks(StructElementView& element, const std::optional<std::string_view>& type,
                                     const std::string& raw_type, const StructureTraversalContext& parent) {
    const PdfDict& dict = element.dict();
    const std::optional<PdfObjectId> id = element.id();
    const std::optional<std::string_view> p =
        parent.parent_standard_type ? std::optional<std::string_view>(*parent.parent_standard_type) : std::nullopt;
    auto report = [&](RuleFailureList& list, std::string message) { list.push_back(finding(std::move(message), id)); };

    // Own entries and the parent it must have.
    if (!element.has_parent())
        report(summary_.structure_elements_missing_parent,
               "a structure element dictionary does not contain the /P parent entry");
    // Compares the raw /S, so a custom name mapped to TOCI escapes this rule, while the other
    // containment rules use the mapped type.
    if (raw_type == "TOCI" && p != "TOC")
        report(summary_.toci_elements_not_contained_in_toc,
               "a TOCI structure element is not contained in a TOC structure element");
    // A Form passes when it has a PrintField /Role attribute, its own or one reached through a
    // class; only without one must it wrap exactly one Widget OBJR.
    if (type == "Form") {
        auto role = has_role(element);
        if (!role) return std::move(role).error();
        if (!*role) {
            auto interactive = has_one_interactive_child(element);
            if (!interactive) return std::move(interactive).error();
            if (!*interactive)
                report(summary_.form_elements_without_role_with_invalid_children,
                       "a Form structure element without a /Role attribute does not have exactly one OBJR child "
                       "identifying a Widget annotation");
        }
    }
    if (type == "TR" && !is_one_of(p, {"Table", "THead", "TBody", "TFoot"}))
        report(summary_.tr_elements_not_contained_in_table_section,
               "a TR structure element is not contained in a Table, THead, TBody, or TFoot structure element");
    if (type == "LI" && p != "L")
        report(summary_.li_elements_not_contained_in_list,
               "an LI structure element is not contained in an L structure element");
    if (type == "TH" && p != "TR")
        report(summary_.th_elements_not_contained_in_tr,
               "a TH structure element is not contained in a TR structure element");
    if (type == "TD" && p != "TR")
        report(summary_.td_elements_not_contained_in_tr,
               "a TD structure element is not contained in a TR structure element");
    if (type == "LBody" && p != "LI")
        report(summary_.lbody_elements_not_contained_in_li,
               "an LBody structure element is not contained in an LI structure element");
    if (type == "THead" && p != "Table")
        report(summary_.thead_elements_not_contained_in_table,
               "a THead structure element is not contained in a Table structure element");
    if (type == "TBody" && p != "Table")
        report(summary_.tbody_elements_not_contained_in_table,
               "a TBody structure element is not contained in a Table structure element");
    if (type == "TFoot" && p != "Table")
        report(summary_.tfoot_elements_not_contained_in_table,
               "a TFoot structure element is not contained in a Table structure element");

    // The kids' standard types, read once and shared by the heading, caption, list and table rules
    // below.
    const TableScope scope{store_, roles_, limits_};
    auto kids = table_structure_kids(scope, element);
    if (!kids) return std::move(kids).error();

    // Headings, in the order of the walk.
    if (type && type->size() == 2 && (*type)[0] == 'H' && (*type)[1] >= '1' && (*type)[1] <= '6') {
        // Only H1 to H6 count, with the level taken from the second character. Levels are compared
        // across the whole walk in visit order: the first must be H1, and each may rise by one at
        // most. So H1 then H3 reports H3 (3 > 1 + 1), while H4 then H2 passes.
        const auto level = static_cast<std::uint8_t>((*type)[1] - '0');
        summary_.uses_hn = true;
        const auto& last = summary_.last_heading_level;
        if ((!last && level != 1) || (last && level > *last + 1))
            report(summary_.heading_elements_with_invalid_nesting,
                   format_text("heading level H{} skips an intervening heading level", level));
        summary_.last_heading_level = level;
    }
    // Every H is reported here; inspect_into keeps these findings only when some Hn also appeared,
    // and then moves them to their own list.
    if (type == "H")
        report(summary_.h_heading_elements,
               "an H structure element is present together with H1-H6 structure elements");
    // Counts H kids by standard type; two or more in one element give a single finding.
    if (std::count_if(kids->begin(), kids->end(), [](const TableStructureKid& k) { return kid_is_one_of(k, {"H"}); }) >
        1)
        report(summary_.structure_elements_with_multiple_h_children,
               "a structure element contains more than one H child");

    // Alternative text.
    if (type == "Figure" || type == "Formula") {
        // ActualText is read only when there is no non-empty Alt; either one satisfies the rule.
        auto alt = element.has_non_empty_string(StructEntry::Alt);
        if (!alt) return std::move(alt).error();
        bool actual = false;
        if (!*alt) {
            auto text = element.has_string(StructEntry::ActualText);
            if (!text) return std::move(text).error();
            actual = *text;
        }
        if (!*alt && !actual) {
            if (type == "Figure")
                report(summary_.figure_elements_missing_alternative_text,
                       "a Figure structure element has neither a non-empty /Alt nor an /ActualText string");
            else
                report(summary_.formula_elements_missing_alternative_text,
                       "a Formula structure element has neither a non-empty /Alt nor an /ActualText string");
        }
    }

    // The children an element may have.
    auto caption_not_first = [&] {
        // Index 0 is skipped, so a lone or leading Caption passes, and an empty kid list gives
        // false.
        for (std::size_t i = 1; i < kids->size(); ++i) {
            if (kid_is_one_of((*kids)[i], {"Caption"})) return true;
        }
        return false;
    };
    // Tested from the child's side: an element under a TOC that is not a TOC, TOCI or Caption is
    // reported with its own id, and so is one without a standard type.
    if (p == "TOC" && !is_one_of(type, {"TOC", "TOCI", "Caption"}))
        report(summary_.toc_elements_with_invalid_children,
               "a TOC structure element contains a child other than TOC, TOCI, or Caption");
    if (type == "L") {
        if (caption_not_first())
            report(summary_.list_elements_with_caption_not_first,
                   "an L structure element contains a Caption child after its first child");
        if (contains_invalid_child(*kids, {"L", "LI", "Caption"}))
            report(summary_.list_elements_with_invalid_children,
                   "an L structure element contains a child other than L, LI, or Caption");
    } else if (type == "LI") {
        if (contains_invalid_child(*kids, {"Lbl", "LBody"}))
            report(summary_.list_items_with_invalid_children,
                   "an LI structure element contains a child other than Lbl or LBody");
    } else if (type == "TR") {
        // Unlike the L, LI and table-section rules, this one ignores kids without a standard type;
        // only a known type other than TH or TD is reported.
        if (std::any_of(kids->begin(), kids->end(), [](const TableStructureKid& k) {
                return k.standard_type && !kid_is_one_of(k, {"TH", "TD"});
            }))
            report(summary_.tr_elements_with_invalid_children,
                   "a TR structure element contains a child other than TH or TD");
    } else if (type == "TOC") {
        if (caption_not_first())
            report(summary_.toc_elements_with_caption_not_first,
                   "a TOC structure element contains a Caption child after its first child");
    } else if (type == "THead" || type == "TBody" || type == "TFoot") {
        // One finding per section element, however many bad kids it has.
        if (contains_invalid_child(*kids, {"TR"})) {
            if (type == "THead")
                report(summary_.thead_elements_with_invalid_children,
                       "a THead structure element contains a child other than TR");
            else if (type == "TBody")
                report(summary_.tbody_elements_with_invalid_children,
                       "a TBody structure element contains a child other than TR");
            else
                report(summary_.tfoot_elements_with_invalid_children,
                       "a TFoot structure element contains a child other than TR");
        }
    } else if (type == "Table") {
        // Only an element whose standard type is Table gets the grid analysis; an error there ends
        // the walk.
        if (auto error = table(dict, id, *kids)) return error;
    }

    // Notes and their IDs.
    if (type == "Note") {
        // An empty /ID is treated as missing.
        std::optional<std::string> note_id;
        auto written = element.string(StructEntry::ID);
        if (!written) return std::move(written).error();
        if (*written && !(*written)->empty()) note_id = std::string(**written);
        if (!note_id) {
            report(summary_.note_elements_missing_id, "a Note structure element does not contain a non-empty /ID string");
        } else if (auto owner = summary_.note_id_owners.find(*note_id); owner == summary_.note_id_owners.end()) {
            summary_.note_id_owners.emplace(*note_id, id);
        } else {
            const char* message = "a Note structure element has an ID shared with another Note";
            // The owner is reported only the first time its ID repeats, so three Notes sharing an
            // ID give three findings: one for the owner and one for each later Note.
            if (summary_.duplicate_note_ids.insert(*note_id).second)
                summary_.note_elements_with_duplicate_id.push_back(finding(message, owner->second));
            report(summary_.note_elements_with_duplicate_id, message);
        }
    }
    return std::nullopt;
}

// Tables are keyed by dictionary address, so the grid is laid out the first time a dictionary is
// met, and the result is reused after that.
std::optional<PdfError> Walk::table(const PdfDict& dict, std::optional<PdfObjectId> id,
                                    const std::vector<TableStructureKid>& kids) {
    auto known = tables_.find(&dict);
    if (known == tables_.end()) {
        auto found = inspect_table(TableScope{store_, roles_, limits_}, id, kids);
        if (!found) return std::move(found).error();
        known = tables_.emplace(&dict, std::move(found).value()).first;
    } else {
        // Reported again: each finding counts as a visited element, so a
        // table reached by a million paths cannot cost a million grids.
        for (std::size_t i = 0; i < known->second.size(); ++i) {
            if (auto error = count_element()) return error;
        }
    }
    // Each stored finding names its summary list as a member pointer, so one cached result can
    // feed several lists.
    for (const auto& [list, failure] : known->second) {
        (summary_.*list).push_back(failure);
    }
    return std::nullopt;
}

// Resolves a ClassMap entry; nothing resolved means no role. The answer comes from
// for_each_attribute_object, with print_field_role as the test for each attribute object.
Result<bool, PdfError> Walk::attributes_contain_role(const PdfValue& value) {
    auto resolved = resolve_optional(store_, value, max_depth());
    if (!resolved) return std::move(resolved).error();
    if (!*resolved) return false;
    return for_each_attribute_object(store_, **resolved, max_depth(), limits_.max_object_count,
                                     [&](const PdfDict& attributes, const std::optional<std::string>& owner) {
                                         return print_field_role(attributes, owner);
                                     });
}

// True only when the owner is PrintField and resolved_name finds a /Role.
Result<bool, PdfError> Walk::print_field_role(const PdfDict& attributes, const std::optional<std::string>& owner) {
    if (owner != "PrintField") return false;
    auto role = resolved_name(store_, attributes, "Role", max_depth());
    if (!role) return std::move(role).error();
    return role->has_value();
}

// Looks at the element's own attribute objects first, and follows /C through the root's /ClassMap
// only when none of them has a role. An error or a true answer returns at once.
Result<bool, PdfError> Walk::has_role(StructElementView& element) {
    auto found = element.for_each_attribute([&](const PdfDict& attributes, const std::optional<std::string>& owner) {
        return print_field_role(attributes, owner);
    });
    if (!found || *found) return found;
    auto classes = element.entry(StructEntry::C);
    if (!classes) return std::move(classes).error();
    if (!*classes) return false;
    // A /C without a /ClassMap, or with one that is not a dictionary, gives no role.
    const PdfValue* class_map_value = root_.get("ClassMap");
    if (!class_map_value) return false;
    auto class_map = resolve_optional(store_, *class_map_value, max_depth());
    if (!class_map) return std::move(class_map).error();
    if (!*class_map || !(*class_map)->as_dict()) return false;
    const PdfDict& map = *(*class_map)->as_dict();
    auto one = [&](const PdfValue& name) -> Result<bool, PdfError> {
        const std::string* n = name.as_name();
        // A class entry that is not a name, or has no entry in the map, adds nothing.
        if (!n) return false;
        const PdfValue* attributes = map.get(*n);
        if (!attributes) return false;
        return attributes_contain_role(*attributes);
    };
    if (const PdfArray* array = (*classes)->as_array()) {
        // At most max_object_count class names are tried, and the first one with a role decides.
        const std::uint64_t n = std::min<std::uint64_t>(array->size(), limits_.max_object_count);
        for (std::uint64_t i = 0; i < n; ++i) {
            auto found = one((*array)[i]);
            if (!found || *found) return found;
        }
        return false;
    }
    return one(**classes);
}

// /K may be a single value or a one-element array; an array of any other size fails.
Result<bool, PdfError> Walk::has_one_interactive_child(StructElementView& element) {
    auto resolved = element.kids();
    if (!resolved) return std::move(resolved).error();
    if (!*resolved) return false;
    const PdfValue* only = *resolved;
    if (const PdfArray* array = only->as_array()) {
        if (array->size() != 1) return false;
        only = &array->front();
    }
    auto child = resolve_optional(store_, *only, max_depth());
    if (!child) return std::move(child).error();
    // The kid must be an OBJR whose /Obj is written as an indirect reference to a dictionary with
    // /Subtype /Widget; a direct /Obj fails.
    if (!*child || struct_kid_kind(**child) != StructKidKind::ObjectReference) return false;
    const PdfDict& objr = *(*child)->as_dict();
    const PdfValue* obj = objr.get("Obj");
    if (!obj || !obj->as_reference()) return false;
    auto target = resolve_optional(store_, *obj, max_depth());
    if (!target) return std::move(target).error();
    if (!*target || !(*target)->as_dict()) return false;
    auto subtype = resolved_name(store_, *(*target)->as_dict(), "Subtype", max_depth());
    if (!subtype) return std::move(subtype).error();
    return *subtype == "Widget";
}

// Works out the language, page and type the kids inherit; under the accessibility demand it also
// reports text entries that no /Lang covers.
std::optional<PdfError> Walk::children(StructElementView& element, const StructureTraversalContext& parent,
                                       std::optional<std::string_view> type, Next& next) {
    auto lang = element.has_language();
    if (!lang) return std::move(lang).error();
    const std::optional<PdfObjectId> page = element.page(parent.parent_page_id);
    // A /Lang on this element, or one passed down from above, covers it.
    const bool has_language = *lang || parent.parent_has_lang;

    // Alt, ActualText and E are each checked, so one element can add up to three findings.
    if (wants(structure_demand::kAccessibility) && !has_language) {
        auto text_without_language = [&](StructEntry key, RuleFailureList& list,
                                          const char* message) -> std::optional<PdfError> {
            auto text = element.has_string(key);
            if (!text) return std::move(text).error();
            if (*text) list.push_back(finding(message, element.id()));
            return std::nullopt;
        };
        if (auto error = text_without_language(StructEntry::ActualText, summary_.actual_text_language_failures,
                                               "a structure element /ActualText string has no local, inherited, or "
                                               "catalog /Lang"))
            return error;
        if (auto error = text_without_language(StructEntry::Alt, summary_.alt_text_language_failures,
                                               "a structure element /Alt string has no local, inherited, or catalog "
                                               "/Lang"))
            return error;
        if (auto error = text_without_language(StructEntry::E, summary_.expansion_text_language_failures,
                                               "a structure element /E string has no local, inherited, or catalog "
                                               "/Lang"))
            return error;
    }

    const PdfValue* k = element.kids_entry();
    if (!k) return std::nullopt;
    // With a language in effect and a known page, MCIDs written directly in /K are recorded,
    // either a single integer /K or the integer items of an array. Marked-content reference
    // dictionaries are recorded by kids() instead.
    if (wants(structure_demand::kRoleMap) && page && has_language) {
        if (const std::int64_t* mcid = k->as_integer()) {
            summary_.tagged_text_language.emplace(*page, *mcid);
        } else if (auto resolved = element.kids(); !resolved) {
            return std::move(resolved).error();
        } else if (*resolved && (*resolved)->as_array()) {
            for (const PdfValue& item : *(*resolved)->as_array()) {
                if (struct_kid_kind(item) == StructKidKind::Mcid)
                    summary_.tagged_text_language.emplace(*page, *item.as_integer());
            }
        }
    }
    // The unresolved /K is handed on, and kids() resolves it with its depth and cycle checks.
    next.kids = k;
    // An element with no standard type passes no parent type on.
    if (type) next.context.parent_standard_type = std::string(*type);
    next.context.parent_page_id = page;
    next.context.parent_has_lang = has_language;
    return std::nullopt;
}

}  // namespace

// Does nothing without the walk bit, and nothing when /StructTreeRoot is absent or null.
std::optional<PdfError> inspect_into(const ObjectStore& document, const PdfDict& catalog, FeatureDemand demand,
                                     const SafetyLimits& limits, StructureTreeSummary& summary) {
    if ((demand & structure_demand::kWalk) == 0) return std::nullopt;
    const PdfValue* root_value = catalog.get("StructTreeRoot");
    if (!root_value || root_value->is_null()) return std::nullopt;
    // The root's id is kept even if it resolves to something other than a dictionary; present and
    // valid are set only for a dictionary.
    summary.struct_tree_root_object_id = root_value->as_reference();
    auto resolved = resolve_optional(document, *root_value, limits.max_reference_depth);
    if (!resolved) return std::move(resolved).error();
    if (!*resolved || !(*resolved)->as_dict()) return std::nullopt;
    const PdfDict& root = *(*resolved)->as_dict();
    summary.struct_tree_root_present = true;
    summary.struct_tree_root_valid = true;

    RoleMap mappings;
    // Without the role map demand, the mapping stays empty, so only standard /S names get a
    // standard type.
    if (demand & structure_demand::kRoleMap) {
        auto role_map = read_role_map(document, root, limits);
        if (!role_map) return std::move(role_map).error();
        summary.struct_tree_role_map_has_cycle = role_map->has_cycle;
        summary.struct_tree_role_map_has_standard_remap = role_map->has_standard_remap;
        mappings = std::move(role_map->mappings);
    }
    const RoleResolver roles(std::move(mappings), limits.max_object_count);

    Walk walk(document, root, limits, demand, roles, summary);
    // The root goes on the path first, so a /K that leads back to it is a cycle.
    if (summary.struct_tree_root_object_id) walk.active().insert(*summary.struct_tree_root_object_id);
    if (const PdfValue* k = root.get("K")) {
        // The root's kids start at depth 0 with an empty context.
        if (auto error = walk.kids(*k, 0, StructureTraversalContext{})) return error;
    }

    if (demand & structure_demand::kRoleMap) {
        // Set when any /S name seen has no standard type, either directly or through the role map.
        summary.struct_tree_has_unmapped_type =
            std::any_of(summary.structure_types.begin(), summary.structure_types.end(),
                        [&](const std::string& name) { return !roles.standard_type(name); });
    }
    if ((demand & structure_demand::kAccessibility) && summary.uses_hn) {
        // A moved-from vector is left unspecified, so the list is explicitly reset to empty.
        summary.heading_elements_with_h_in_presence_of_hn = std::move(summary.h_heading_elements);
        summary.h_heading_elements = RuleFailureList{};
    }
    return std::nullopt;
}

// On error, the partly filled summary is dropped and only the error is returned.
Result<StructureTreeSummary, PdfError> inspect(const ObjectStore& document, const PdfDict& catalog,
                                               FeatureDemand demand, const SafetyLimits& limits) {
    StructureTreeSummary summary;
    if (auto error = inspect_into(document, catalog, demand, limits, summary)) return std::move(*error);
    return summary;
}

}  // namespace orlune::structure
