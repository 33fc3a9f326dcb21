// Facts gathered while executing content streams. The content executor fills
// this summary; the rule groups read it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "orlune/base/rule_failure.h"
#include "orlune/content/language.h"
#include "orlune/cos/model.h"
#include "orlune/vocabulary/report.h"

namespace orlune {

// A colour space made current or used, after resolution through the
// resources, and where it was selected.
struct SelectedColorSpace {
    PdfValue value;
    std::string context;
};

enum class XObjectUseKind : std::uint8_t { Painted, Appearance, Alternate, ExplicitMask, SoftMask };

// An XObject reached from content, with every way it was reached.
struct XObjectUse {
    ResourceKey key;
    PdfValue object;  // the resolved XObject
    bool painted = false;
    bool alternate = false;
    bool explicit_mask = false;
    bool soft_mask = false;
    bool appearance = false;
    std::uint64_t occurrences = 0;
};

struct FormXObjectUse {
    // A marked-content sequence with an MCID was opened while the form (or a
    // form it called) was executing.
    bool contains_mcid = false;
    std::uint64_t references = 0;
};

struct ExtGStateUse {
    ResourceKey key;
    PdfDict dictionary;
};

// The font selected by Tf: the resource entry as found (reference or direct
// dictionary) and a label for messages.
struct SelectedFont {
    ResourceKey key;
    PdfValue object;
    std::string description;
};

// The bytes one showing operator drew with a font, and the marked content
// around it.
struct FontTextRun {
    std::string shown_bytes;
    bool actual_text_present = false;
    std::optional<PdfObjectId> page_object_id;
    std::optional<std::int64_t> marked_content_id;
};

struct FontUse {
    ResourceKey key;
    PdfValue object;
    std::string description;
    std::int64_t rendering_mode = 0;  // in force at the first use
    std::string shown_bytes;          // everything shown while the mode was not 3
    std::vector<FontTextRun> text_runs;
};

// One level of the graphics-state stack, reduced to what the checks need.
struct GraphicsState {
    bool stroking_pattern = false;
    bool nonstroking_pattern = false;
    std::optional<SelectedFont> font;
    std::int64_t rendering_mode = 0;
    bool stroking_overprint = false;
    bool nonstroking_overprint = false;
    std::int64_t overprint_mode = 0;
    bool stroking_icc_cmyk = false;
    bool nonstroking_icc_cmyk = false;
    bool stroking_color_space_selected = false;
    bool nonstroking_color_space_selected = false;
};

// (page object id, MCID) pairs whose structure elements supply a language.
using TaggedTextLanguage = std::set<std::pair<PdfObjectId, std::int64_t>>;

// The summary is made of the parts the content executor's recorders own,
// one part each, so that each field has a single writer.

// Written by the interpreter as it walks pages, annotations and streams.
struct ContentTraversalFacts {
    std::uint64_t decoded_content_bytes = 0;
    bool has_annotations = false;
    bool has_widget_annotations = false;
    bool has_page_or_annotation_actions = false;
    RuleFailureList inherited_resources;
};

// The colour recorder: colour spaces selected and painted with.
struct ContentColorFacts {
    std::vector<SelectedColorSpace> selected_color_spaces;
    bool uses_default_gray = false;
    RuleFailureList icc_cmyk_overprint;
};

// The XObject recorder: XObjects reached and inline images met.
struct ContentXObjectFacts {
    std::map<ResourceKey, XObjectUse> xobjects;
    std::map<PdfObjectId, FormXObjectUse> form_xobjects;
    std::optional<std::string> inline_image_lzw_context;
    std::optional<std::string> inline_image_invalid_filter_context;
    std::optional<std::string> inline_image_interpolate_context;
};

// The graphics-state recorder: graphics-state dictionaries, nesting,
// rendering intents and transparency.
struct ContentGraphicsStateFacts {
    std::vector<ExtGStateUse> extgstates;
    RuleFailureList excessive_graphics_state_nesting;
    std::map<std::string, std::string> invalid_rendering_intents;  // intent -> first context
    std::set<std::uint32_t> pages_with_transparency;               // 1-based page numbers
};

// The text recorder: the fonts that showed text.
struct ContentTextFacts {
    std::vector<FontUse> fonts;
};

// The marked-content recorder: tagging, artifacts and languages.
struct ContentMarkedContentFacts {
    // Each distinct /Lang string of a marked-content property list, once;
    // language_tag_failures judges them with one profile's grammar.
    std::vector<LanguageTagUse> marked_content_languages;
    RuleFailureList text_language_failures;
    RuleFailureList span_actual_text_language_failures;
    RuleFailureList span_alt_text_language_failures;
    RuleFailureList span_expansion_text_language_failures;
    RuleFailureList artifacts_inside_tagged_content;
    RuleFailureList tagged_content_inside_artifacts;
    RuleFailureList untagged_content;
};

// The operand-limit recorder: operators and operands as written.
struct ContentSyntaxFacts {
    std::map<std::string, std::string> undefined_operators;  // operator -> first context
    bool has_odd_hex_string = false;
    bool has_non_hex_character = false;
    RuleFailureList out_of_range_integers;
    RuleFailureList out_of_range_reals;                // beyond +-32767 (the PDF 1.4 limit)
    RuleFailureList reals_beyond_32_bit_float;         // beyond +-3.403e38, or not finite
    RuleFailureList reals_below_32_bit_float_minimum;  // nonzero and within +-1.175e-38
    RuleFailureList overlong_names;                    // longer than 127 bytes
    RuleFailureList overlong_strings;                  // literal strings longer than 65535 bytes
    RuleFailureList strings_beyond_32767_bytes;        // literal strings longer than 32767 bytes
};

// Content work that several executions share: the validations of the files
// a document embeds draw on one budget together rather than each on its own.
struct ContentWork {
    std::uint64_t decoded = 0;   // bytes of content decoded, against max_total_decoded_content_size
    std::uint64_t executed = 0;  // bytes of content run, against content_work_budget (content_executor.h)
    std::uint64_t pages = 0;     // pages executed
};

struct ContentExecutionSummary : ContentTraversalFacts,
                                 ContentColorFacts,
                                 ContentXObjectFacts,
                                 ContentGraphicsStateFacts,
                                 ContentTextFacts,
                                 ContentMarkedContentFacts,
                                 ContentSyntaxFacts {};

}  // namespace orlune
