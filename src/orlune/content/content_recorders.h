// The recorders of content execution. The interpreter walks the content and
// calls them directly; each owns one part of the ContentExecutionSummary and
// is its only writer:
//   ColorRecorder          ContentColorFacts          colour spaces, default gray, CMYK overprint
//   MarkedContentRecorder  ContentMarkedContentFacts  tagging, artifacts, languages
//   TextRecorder           ContentTextFacts           fonts and the text they showed
//   GraphicsStateRecorder  ContentGraphicsStateFacts  graphics-state dictionaries, nesting,
//                                                     rendering intents, transparency
//   XObjectRecorder        ContentXObjectFacts        XObjects, forms, inline images
//   OperandLimitRecorder   ContentSyntaxFacts         (content_streams.h) operators and operands
// The interpreter itself writes ContentTraversalFacts.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "orlune/content/content_scope.h"
#include "orlune/content/content_streams.h"
#include "orlune/content/content_support.h"
#include "orlune/content/language.h"

namespace orlune {

// One open marked-content sequence.
struct MarkedContent {
    bool actual_text_present = false;  // its property list has a string /ActualText
    bool lang_present = false;         // its property list has a non-null /Lang
    std::optional<std::int64_t> mcid;
    bool is_artifact = false;
    bool is_tagged_content = false;   // it has an MCID
    bool structure_language = false;  // its (page, MCID) has a language in the structure tree
};

// The open marked-content sequences, with running counts so that the
// questions asked for every operator ("is some open sequence an artifact?")
// cost the same however deeply sequences nest. The stack of a page is
// shared by its content streams and everything they call.
class MarkedStack {
public:
    void push(const MarkedContent& m) {
        items_.push_back(m);
        count(m, 1);
        if (m.mcid) mcid_positions_.push_back(items_.size() - 1);
    }
    void pop() {
        if (items_.empty()) return;
        count(items_.back(), -1);
        if (items_.back().mcid) mcid_positions_.pop_back();
        items_.pop_back();
        if (items_.size() < low_) low_ = items_.size();
    }
    std::size_t size() const { return items_.size(); }
    // Watching what a procedure does to the sequences open when it starts:
    // `watch` starts (giving the watch to restore), `untouched_since` says
    // whether no sequence open at `size` was closed and the stack is back
    // at that size, `unwatch` restores the outer watch.
    std::size_t watch() {
        const std::size_t outer = low_;
        low_ = items_.size();
        return outer;
    }
    bool untouched_since(std::size_t size) const { return low_ >= size && items_.size() == size; }
    void unwatch(std::size_t outer) {
        if (outer < low_) low_ = outer;
    }
    bool any_artifact() const { return artifacts_ > 0; }
    bool any_tagged() const { return tagged_ > 0; }
    bool any_lang() const { return lang_ > 0; }
    bool any_actual_text() const { return actual_text_ > 0; }
    bool any_structure_language() const { return structure_language_ > 0; }
    // The MCID of the innermost open sequence that has one.
    std::optional<std::int64_t> innermost_mcid() const {
        if (mcid_positions_.empty()) return std::nullopt;
        return items_[mcid_positions_.back()].mcid;
    }

private:
    void count(const MarkedContent& m, std::int64_t step) {
        artifacts_ += m.is_artifact ? step : 0;
        tagged_ += m.is_tagged_content ? step : 0;
        lang_ += m.lang_present ? step : 0;
        actual_text_ += m.actual_text_present ? step : 0;
        structure_language_ += m.structure_language ? step : 0;
    }

    std::vector<MarkedContent> items_;
    std::vector<std::size_t> mcid_positions_;
    std::size_t low_ = 0;  // the fewest sequences open since the innermost watch began
    std::int64_t artifacts_ = 0, tagged_ = 0, lang_ = 0, actual_text_ = 0, structure_language_ = 0;
};

// Where a recording happens: the context of the stream being executed and
// its object id, as findings carry them.
struct StreamPlace {
    const std::string& context;
    std::optional<PdfObjectId> id;
};

class ColorRecorder {
public:
    ColorRecorder(const ContentScope& scope, ContentColorFacts& facts) : scope_(scope), facts_(facts) {}

    // cs (fill) and CS: the colour space becomes current.
    Status select_color_space(const PdfValue& space, bool fill, std::string context, const ResourceContext& rc,
                              ResourceNames& names, GraphicsState& gs);
    // g, G, rg, RG, k, K: the device space (or its Default space) becomes current.
    Status select_device_color(ContentOp op, const std::string& context, const ResourceContext& rc,
                               GraphicsState& gs);
    // A colour space used without becoming current: images, shadings,
    // groups, inline images. Names it takes from the page go into `names`
    // when given.
    Status record_color_space(const PdfValue& space, std::string context, const ResourceContext& rc,
                              ResourceNames* names);
    // Text shown and paths painted with the colour state in force.
    void record_text(const GraphicsState& gs);
    void record_painting(bool fill, bool stroke, const GraphicsState& gs, const std::string& context);
    // How many selections were kept without a key (every repeat keeps them
    // again).
    std::uint64_t unkeyed_selections() const { return unkeyed_; }

private:
    struct Selection {
        bool is_pattern = false;
        bool is_icc_cmyk = false;
    };
    Result<Selection, PdfError> record(const PdfValue& space, std::string context, const ResourceContext& rc,
                                       ResourceNames* names);
    Result<PdfValue, PdfError> resolve_color_space(const PdfValue& value, const ResourceContext& rc,
                                                   ResourceNames* names, std::uint64_t depth,
                                                   bool substitute_defaults);
    Result<bool, PdfError> resolves_to_device_color_space(const PdfValue& value) const;
    bool first_selection(const PdfValue& space, const std::string& context);

    const ContentScope& scope_;
    ContentColorFacts& facts_;
    // The (context, colour space) pairs recorded so far.
    std::unordered_set<std::string> selected_keys_;
    std::uint64_t unkeyed_ = 0;
};

class MarkedContentRecorder {
public:
    MarkedContentRecorder(const ContentScope& scope, const TaggedTextLanguage& tagged_text_language,
                          ContentMarkedContentFacts& facts)
        : scope_(scope),
          tagged_text_language_(tagged_text_language),
          facts_(facts),
          languages_(facts.marked_content_languages) {}

    // Content of a kind ("text", "path painting", "inline image", "shading",
    // "image XObject") outside both artifacts and tagged content.
    void record_untagged_content(const MarkedStack& marked, StreamPlace place, std::string_view kind);
    // Shown text: its language, then its tagging.
    void record_text(const MarkedStack& marked, StreamPlace place);
    // BMC with its operands.
    void begin(MarkedStack& marked, std::span<const PdfValue> operands, StreamPlace place);
    // BDC (`begin`) and DP: the tag is the first operand, the property list
    // the last (a name is looked up under Properties). Gives whether a
    // tagged sequence, one with an MCID, was opened.
    Result<bool, PdfError> with_properties(MarkedStack& marked, std::span<const PdfValue> operands, bool begin,
                                           const ResourceContext& rc, ResourceNames& names, StreamPlace place);
    void end(MarkedStack& marked) { marked.pop(); }
    // How many /Lang tags were recorded (see LanguageTagRecorder::records).
    std::uint64_t language_records() const { return languages_.records(); }

private:
    void record_artifact_if_nested(const MarkedStack& marked, bool is_artifact, StreamPlace place);
    void record_tagged_content_if_nested_in_artifact(const MarkedStack& marked, StreamPlace place);
    struct SpanTexts {
        bool actual_text = false;  // a non-null /ActualText
        bool alt = false;          // a string /Alt
        bool expansion = false;    // a string /E
    };
    void record_span_languages(const MarkedStack& marked, const SpanTexts& texts, StreamPlace place);
    Status record_language(const PdfDict& properties, StreamPlace place);
    // Whether a sequence with this MCID on the current page gets a language
    // from the structure tree.
    bool structure_supplies_language(std::int64_t mcid) const;

    const ContentScope& scope_;
    const TaggedTextLanguage& tagged_text_language_;
    ContentMarkedContentFacts& facts_;
    LanguageTagRecorder languages_;
};

class TextRecorder {
public:
    TextRecorder(const ContentScope& scope, ContentTextFacts& facts) : scope_(scope), facts_(facts) {}

    // Tf: the font resource entry found under the name.
    SelectedFont select_font(const PdfValue& entry, std::string_view name, const std::string& context) const;
    // A showing operator's bytes with the selected font.
    void record_font_use(const SelectedFont& font, std::int64_t rendering_mode, const std::string& bytes,
                         const MarkedStack& marked);

private:
    bool repeats_a_text_run(std::size_t font, const FontTextRun& run);

    const ContentScope& scope_;
    ContentTextFacts& facts_;
    std::map<ResourceKey, std::size_t> font_indices_;  // position in facts_.fonts
    // Per font (by position): its text runs by hash.
    std::vector<std::unordered_multimap<std::size_t, std::size_t>> text_run_index_;
};

class GraphicsStateRecorder {
public:
    GraphicsStateRecorder(const ContentScope& scope, ContentGraphicsStateFacts& facts)
        : scope_(scope), facts_(facts) {}

    // q: the stack now holds `depth` saved states.
    void record_nesting(std::size_t depth, const std::string& context);
    // gs with the ExtGState resource entry found under `name`; updates the
    // overprint state.
    Status apply_extgstate(const PdfValue& entry, std::string_view name, const std::string& context,
                           GraphicsState& gs);
    // ri, and the intent of an inline image.
    void record_rendering_intent(std::string_view name, const std::string& context);
    // A page or form /Group dictionary.
    Status record_group(const PdfDict& group);
    // An image with a soft mask.
    Status record_image(const PdfDict& image);

private:
    const ContentScope& scope_;
    ContentGraphicsStateFacts& facts_;
    std::set<ResourceKey> extgstate_keys_;
};

class XObjectRecorder {
public:
    explicit XObjectRecorder(ContentXObjectFacts& facts) : facts_(facts) {}

    // An XObject reached under `kind`: `value` as found, `object` resolved.
    void record_use(const PdfValue& value, const PdfValue& object, XObjectUseKind kind, const std::string& context);
    // A form XObject reached by reference, whether executed or not.
    void record_form_reference(PdfObjectId id);
    // The forms being executed, outermost first.
    void enter_form(PdfObjectId id) { form_stack_.push_back(id); }
    void leave_form() { form_stack_.pop_back(); }
    const std::vector<PdfObjectId>& form_stack() const { return form_stack_; }
    // A sequence with an MCID was opened: every form being executed
    // contains marked content with MCIDs.
    void record_marked_content_id();
    void record_inline_image(const InlineImage& image, const std::string& context);

private:
    ContentXObjectFacts& facts_;
    std::vector<PdfObjectId> form_stack_;
};

}  // namespace orlune
