// The content interpreter: walks the pages, their content streams, the form
// XObjects, images, patterns, shadings and Type 3 glyph procedures these
// call, and the annotation appearances; dispatches the operators; keeps the
// graphics-state and marked-content stacks; and bounds recursion, form
// invocations and decoding. What content shows is recorded by the
// recorders (content_recorders.h), called directly from the operators.
//
// content_executor.cpp holds the pages, the streams and the operators;
// content_procedures.cpp what the operators call: XObjects, patterns and
// glyph procedures.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "orlune/content/content_executor.h"
#include "orlune/content/content_recorders.h"
#include "orlune/content/content_scope.h"
#include "orlune/content/content_streams.h"

namespace orlune {

using GraphicsStack = std::vector<GraphicsState>;
using ActiveSet = std::set<PdfObjectId>;  // forms, patterns and glyph procedures being executed

// The state one content stream runs with.
struct StreamRun {
    const ResourceContext& rc;
    GraphicsState& gs;
    GraphicsStack& gstack;
    MarkedStack& marked;
    ActiveSet& active;
    const std::string& context;
    std::optional<PdfObjectId> id;
    std::uint64_t depth;  // the depth of everything the operators call
    ResourceNames inherited_names;

    StreamPlace place() const { return {context, id}; }
};

class ContentExecutor {
public:
    ContentExecutor(const ObjectStore& store, DecodedStreamCache& cache, const TaggedTextLanguage& tagged,
                    const SafetyLimits& limits, ContentWork* shared);

    Result<ContentExecutionSummary, PdfError> run(const std::vector<PageEntry>& pages);

private:
    // What a form, pattern or glyph procedure runs with.
    struct ProcedureSetup {
        ResourceContext rc;
        std::optional<PdfObjectId> id;
        SharedBytes bytes;  // null when there is nothing to run
    };
    // What reaching an XObject found, once its use is recorded.
    struct XObjectReach {
        enum class Action : std::uint8_t { Nothing, Image, Form } action = Action::Nothing;
        PdfValue object;
    };
    // The glyph procedures a showing operator runs, and their resources.
    struct GlyphSetup {
        ResourceContext rc;
        PdfValue procs;  // the /CharProcs dictionary
        std::vector<std::string> names;
    };

    std::uint64_t max_depth() const { return scope_.max_depth(); }
    Result<SharedBytes, PdfError> decode(const PdfStreamObject& stream, std::optional<PdfObjectId> id);
    Status record_group(const PdfDict& owner, const std::string& context, const ResourceContext& rc);

    // Pages and annotations.
    Status run_page(std::uint32_t number, const PageEntry& entry);
    Status run_annotations(const PdfDict& page, const std::string& context, const PdfValue& page_resources,
                           ActiveSet& active);
    Status execute_appearance_entry(const PdfValue& value, const std::string& context, std::uint64_t depth,
                                    const PdfValue& page_resources, ActiveSet& active);

    // Streams.
    Status execute_contents(const PdfValue& value, const ResourceContext& rc, GraphicsState& gs,
                            GraphicsStack& gstack, MarkedStack& marked, ActiveSet& active, const std::string& context,
                            std::optional<PdfObjectId> id, std::uint64_t depth);
    Status execute_stream_bytes(const std::string& decoded, const ResourceContext& rc, GraphicsState& gs,
                                GraphicsStack& gstack, MarkedStack& marked, ActiveSet& active,
                                const std::string& context, std::optional<PdfObjectId> id, std::uint64_t depth);
    Status record_inline_images(const std::vector<InlineImage>& images, StreamRun& run);
    Status execute_operations(StreamRun& run, const ContentOperations& operations,
                              const std::vector<ContentOp>& ops);
    Status finish_stream(const StreamRun& run);

    // Operators. Execution recurses through them (Do, scn, text showing),
    // so the work of every operator lives in its own function and the
    // frames on the recursive path stay small.
    Status execute_operation(StreamRun& run, ContentOp op, const ContentOperation& operation);
    Status op_save_state(StreamRun& run, const ContentOperation& operation);
    Status op_color_space(StreamRun& run, ContentOp op, const ContentOperation& operation);
    Status op_pattern_color(StreamRun& run, ContentOp op, const ContentOperation& operation);
    Status op_shading(StreamRun& run, const ContentOperation& operation);
    Status op_do(StreamRun& run, const ContentOperation& operation);
    Status op_extgstate(StreamRun& run, const ContentOperation& operation);
    Status op_font(StreamRun& run, const ContentOperation& operation);
    Status op_show_text(StreamRun& run, const ContentOperation& operation);
    Status op_marked_properties(StreamRun& run, ContentOp op, const ContentOperation& operation);

    // XObjects.
    Result<XObjectReach, PdfError> reach_xobject(const PdfValue& value, XObjectUseKind kind,
                                                 const std::string& context, const ActiveSet& active);
    Status execute_xobject(const PdfValue& value, XObjectUseKind kind, const std::string& context, std::uint64_t depth,
                           const ResourceContext& rc, const GraphicsState& gs, MarkedStack& marked, ActiveSet& active,
                           ResourceNames* names, std::optional<PdfObjectId> stream_id);
    Result<ProcedureSetup, PdfError> prepare_form(const PdfValue& object, std::optional<PdfObjectId> ref,
                                                  const std::string& context, const ResourceContext& caller);
    Status run_form(const PdfValue& object, std::optional<PdfObjectId> ref, const std::string& context,
                    std::uint64_t depth, const ResourceContext& caller, const GraphicsState& gs, MarkedStack& marked,
                    ActiveSet& active);
    Status execute_image(const PdfDict& dict, XObjectUseKind kind, const std::string& context, std::uint64_t depth,
                         const ResourceContext& rc, const GraphicsState& gs, MarkedStack& marked, ActiveSet& active,
                         ResourceNames* names, std::optional<PdfObjectId> stream_id);

    // Patterns and glyph procedures.
    Status enter_procedure();
    Result<ProcedureSetup, PdfError> prepare_pattern(const PdfValue& value, const std::string& context,
                                                     const StreamRun& run);
    Status execute_pattern(const PdfValue& value, const std::string& context, const StreamRun& run);
    PdfValue page_resources_for_pattern(const PdfValue& page_resources);
    Status record_shading_pattern(const PdfDict& pattern, const std::string& context, const ResourceContext& rc);
    Result<GlyphSetup, PdfError> prepare_glyphs(const StreamRun& run, const SelectedFont& font,
                                                const std::string& bytes);
    Status execute_type3_glyphs(StreamRun& run, const SelectedFont& font, const std::string& bytes);
    Result<ProcedureSetup, PdfError> prepare_standalone_stream(const PdfValue& value, const ResourceContext& caller);
    Status execute_standalone_stream(const PdfValue& value, const std::string& context, const ResourceContext& caller,
                                     StreamRun& run);

    // Runs a form, pattern or glyph procedure on a copy of `gs`, unless it
    // already ran on this page in a state in which a run records nothing
    // new.
    Status run_procedure(char kind, const ProcedureSetup& setup, const std::string& context, std::uint64_t depth,
                         const GraphicsState& gs, MarkedStack& marked, ActiveSet& active);
    std::string repeat_key(char kind, const ProcedureSetup& setup, const std::string& context, std::uint64_t depth,
                           const GraphicsState& gs, const MarkedStack& marked, const ActiveSet& active) const;
    // A count that grows with every recording a repeat would make again:
    // failures appended, XObject reaches and form invocations counted,
    // bytes shown, language tags counted, colour spaces kept without a key.
    std::uint64_t repeatable_recordings() const;
    // Counts a procedure's run of `bytes` content bytes against the work
    // budget. Page content is not counted: each page runs its own once.
    Status charge_run(std::size_t bytes);

    ContentScope scope_;
    DecodedStreamCache& cache_;
    ContentExecutionSummary summary_;  // before the recorders, which write into its parts
    ColorRecorder color_;
    MarkedContentRecorder marked_;
    TextRecorder text_;
    GraphicsStateRecorder graphics_;
    XObjectRecorder xobjects_;
    OperandLimitRecorder operands_;
    PreparedStreams streams_;

    // The encodings of the Type 3 fonts that showed text, by object id, or
    // by dictionary address for a direct font (kept alive here, so the
    // address is never reused): a /Differences array is read once, not once
    // per showing operator.
    using Type3FontKey = std::pair<std::optional<PdfObjectId>, std::uintptr_t>;
    struct Type3Encoding {
        PdfValue font;
        SimpleFontEncoding encoding;
    };
    std::map<Type3FontKey, Type3Encoding> type3_encodings_;
    // The last page resources a pattern ran with (kept alive, so its address
    // is not reused) and their copy without ColorSpace.
    std::pair<PdfValue, PdfValue> pattern_page_resources_;

    // The procedures that ran on the current page without recording
    // anything a repeat would record again, by everything their run reads
    // (repeat_key), and the resources whose addresses the keys hold, kept
    // alive so the addresses are not reused.
    std::set<std::string> repeats_;
    std::vector<PdfValue> repeat_resources_;
    std::uint64_t recordings_ = 0;  // XObject reaches, procedures counted, bytes shown

    ContentWork* shared_;
    std::uint64_t total_start_ = 0;  // the shared decoded total this run started from
    std::uint64_t executed_ = 0;     // content bytes run, against content_work_budget
    std::uint64_t pages_ = 0;        // pages entered, against content_work_budget

    std::uint64_t form_invocations_ = 0;
    // Patterns and glyph procedures being executed on the current path.
    std::uint64_t procedures_running_ = 0;
    std::uint64_t total_ = 0;  // decoded bytes counted against the total limit
};

}  // namespace orlune
