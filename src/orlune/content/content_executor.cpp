// The content interpreter: walks the pages, their content streams, the form
// XObjects, images, patterns, shadings and Type 3 glyph procedures these
// call, and the annotation appearances; dispatches the operators; keeps the
// graphics-state and marked-content stacks; and bounds recursion, form
// invocations and decoding. What content shows is recorded by the
// recorders (content_recorders.h), called directly from the operators.
#include "orlune/content/content_executor.h"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "orlune/content/content_recorders.h"
#include "orlune/content/content_scope.h"
#include "orlune/content/content_streams.h"
#include "orlune/content/content_tokens.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/base/text_format.h"

namespace orlune {

namespace {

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

// What a form, pattern or glyph procedure runs with.
struct ProcedureSetup {
    ResourceContext rc;
    std::optional<PdfObjectId> id;
    SharedBytes bytes;  // null when there is nothing to run
};

const std::string* single_name(const ContentOperation& operation) {
    if (operation.operands.size() != 1) return nullptr;
    return operation.operands[0].as_name();
}

// The first tokens are six numbers and the operator d1.
bool begins_with_d1(std::string_view bytes) {
    std::size_t pos = 0;
    for (int i = 0; i < 6; ++i) {
        auto t = next_content_token(bytes, pos);
        if (!t || t->kind != ContentToken::Kind::Bare || !parse_content_number(t->bytes)) return false;
        pos = t->end;
    }
    auto t = next_content_token(bytes, pos);
    return t && t->kind == ContentToken::Kind::Bare && t->bytes == "d1";
}

class ContentExecutor {
public:
    ContentExecutor(const ObjectStore& store, DecodedStreamCache& cache, const TaggedTextLanguage& tagged,
                    const SafetyLimits& limits)
        : scope_(store, limits, std::min(limits.max_reference_depth, kMaxContentNesting)),
          cache_(cache),
          color_(scope_, summary_),
          marked_(scope_, tagged, summary_),
          text_(scope_, summary_),
          graphics_(scope_, summary_),
          xobjects_(summary_),
          operands_(summary_),
          streams_(operands_) {}

    Result<ContentExecutionSummary, PdfError> run(const std::vector<PageEntry>& pages) {
        std::uint32_t number = 0;
        for (const PageEntry& page : pages) {
            ++number;
            if (auto e = run_page(number, page)) return std::move(*e);
        }
        summary_.decoded_content_bytes = total_;
        return std::move(summary_);
    }

private:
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

    std::uint64_t form_invocations_ = 0;
    // Patterns and glyph procedures being executed on the current path.
    std::uint64_t procedures_running_ = 0;
    std::uint64_t total_ = 0;  // decoded bytes counted against the total limit

    std::uint64_t max_depth() const { return scope_.max_depth(); }

    Result<SharedBytes, PdfError> decode(const PdfStreamObject& stream, std::optional<PdfObjectId> id) {
        return decode_content_stream_cached(stream, id, cache_, scope_.limits(), total_);
    }

    // A page or form /Group: transparency, and its colour space.
    [[gnu::noinline]]
    Status record_group(const PdfDict& owner, const std::string& context, const ResourceContext& rc) {
        auto group = scope_.resolved_dictionary(owner, "Group");
        if (!group) return std::move(group).error();
        const PdfDict* g = group->as_dict();
        if (!g) return std::nullopt;
        if (auto e = graphics_.record_group(*g)) return e;
        if (const PdfValue* cs = g->get("CS")) return color_.record_color_space(*cs, context, rc, nullptr);
        return std::nullopt;
    }

    // --- pages and annotations ---

    Status run_page(std::uint32_t number, const PageEntry& entry) {
        PdfValue page_value;
        std::optional<PdfObjectId> page_id;
        if (const PdfObjectId* id = std::get_if<PdfObjectId>(&entry.page)) {
            const PdfValue* found = scope_.store().lookup(*id);
            if (!found || !found->as_dict()) return PdfError::unexpected_object("page is not a dictionary");
            page_value = *found;
            page_id = *id;
        } else {
            page_value = PdfValue::dictionary(std::get<PdfDict>(entry.page));
        }
        const PdfDict& page = *page_value.as_dict();
        scope_.enter_page(number, page_id);

        auto inherited = inherited_page_resources(scope_.store(), page, page_id, scope_.limits());
        if (!inherited) return std::move(inherited).error();
        const PdfValue page_resources = inherited->value_or(PdfValue{});

        ResourceContext rc;
        rc.resources = page_resources;
        rc.page_resources = page_resources;
        rc.resources_are_inherited = !page.get("Resources");
        rc.inspect_pdfua_content = true;

        auto aa = has_non_null_entry(scope_.store(), page, "AA", max_depth());
        if (!aa) return std::move(aa).error();
        if (*aa) summary_.has_page_or_annotation_actions = true;

        const std::string context = format_text("page {}", number);
        if (auto e = record_group(page, context + "/Group", rc)) return e;

        GraphicsState gs;
        GraphicsStack gstack;
        MarkedStack marked;
        ActiveSet active;
        if (const PdfValue* contents = page.get("Contents")) {
            if (auto e = execute_contents(*contents, rc, gs, gstack, marked, active, context, std::nullopt, 0)) {
                return e;
            }
        }
        return run_annotations(page, context, page_resources, active);
    }

    Status run_annotations(const PdfDict& page, const std::string& context, const PdfValue& page_resources,
                           ActiveSet& active) {
        const PdfValue* annots_value = page.get("Annots");
        if (!annots_value) return std::nullopt;
        auto annots = scope_.resolve(*annots_value);
        if (!annots) return std::move(annots).error();
        if (!*annots) return std::nullopt;
        const PdfArray* items = (*annots)->as_array();
        if (!items) return std::nullopt;
        if (!items->empty()) summary_.has_annotations = true;
        for (std::size_t i = 0; i < items->size(); ++i) {
            auto annot_value = scope_.resolve((*items)[i]);
            if (!annot_value) return std::move(annot_value).error();
            if (!*annot_value) continue;
            const PdfDict* annot = (*annot_value)->as_dict();
            if (!annot) continue;
            auto subtype = resolved_name(scope_.store(), *annot, "Subtype", max_depth());
            if (!subtype) return std::move(subtype).error();
            if (*subtype && **subtype == "Widget") summary_.has_widget_annotations = true;
            for (std::string_view key : {"A", "AA"}) {
                auto present = has_non_null_entry(scope_.store(), *annot, key, max_depth());
                if (!present) return std::move(present).error();
                if (*present) summary_.has_page_or_annotation_actions = true;
            }
            auto ap = scope_.resolved_dictionary(*annot, "AP");
            if (!ap) return std::move(ap).error();
            const PdfDict* appearances = ap->as_dict();
            if (!appearances) continue;
            for (std::string_view key : {"N", "R", "D"}) {
                const PdfValue* entry = appearances->get(key);
                if (!entry) continue;
                std::string where = format_text("{}/annotation {}/appearance /{}", context, i, key);
                if (auto e = execute_appearance_entry(*entry, where, 0, page_resources, active)) return e;
            }
        }
        return std::nullopt;
    }

    Status execute_appearance_entry(const PdfValue& value, const std::string& context, std::uint64_t depth,
                                    const PdfValue& page_resources, ActiveSet& active) {
        if (depth > scope_.depth_limit()) return scope_.depth_error();
        auto resolved = scope_.resolve(value);
        if (!resolved) return std::move(resolved).error();
        if (!*resolved) return std::nullopt;
        if ((*resolved)->as_stream()) {
            ResourceContext rc;
            rc.resources = page_resources;
            rc.page_resources = page_resources;
            GraphicsState gs;
            MarkedStack marked;
            return execute_xobject(value, XObjectUseKind::Appearance, context, depth + 1, rc, gs, marked, active,
                                   nullptr, std::nullopt);
        }
        if (const PdfDict* states = (*resolved)->as_dict(); states && depth == 0) {
            for (const auto& [state, entry] : states->entries()) {
                std::string where = format_text("{}/{}", context, name_text(state));
                if (auto e = execute_appearance_entry(entry, where, 1, page_resources, active)) return e;
            }
        }
        return std::nullopt;
    }

    // --- streams ---

    // A content value: a stream, or an array of them.
    Status execute_contents(const PdfValue& value, const ResourceContext& rc, GraphicsState& gs,
                            GraphicsStack& gstack, MarkedStack& marked, ActiveSet& active, const std::string& context,
                            std::optional<PdfObjectId> id, std::uint64_t depth) {
        if (depth > scope_.depth_limit()) return scope_.depth_error();
        auto resolved = scope_.resolve(value);
        if (!resolved) return std::move(resolved).error();
        if (!*resolved) return std::nullopt;
        if (const PdfArray* items = (*resolved)->as_array()) {
            for (const PdfValue& item : *items) {
                if (auto e = execute_contents(item, rc, gs, gstack, marked, active, context, item.as_reference(),
                                              depth + 1))
                    return e;
            }
            return std::nullopt;
        }
        const PdfStreamObject* stream = (*resolved)->as_stream();
        if (!stream) return std::nullopt;
        if (!id) id = value.as_reference();
        if (!id) id = stream->id;
        auto bytes = decode(*stream, id);
        if (!bytes) return std::move(bytes).error();
        return execute_stream_bytes(**bytes, rc, gs, gstack, marked, active, context, id, depth);
    }

    [[gnu::noinline]]
    Status record_inline_images(const std::vector<InlineImage>& images, StreamRun& run) {
        const std::string where = run.context + "/inline image";
        for (const InlineImage& image : images) {
            if (!run.rc.uncolored_type3_glyph && image.color_space) {
                if (auto e = color_.record_color_space(PdfValue::name(*image.color_space), where, run.rc,
                                                       &run.inherited_names))
                    return e;
            }
            xobjects_.record_inline_image(image, where);
            if (image.rendering_intent) graphics_.record_rendering_intent(*image.rendering_intent, where);
        }
        return std::nullopt;
    }

    Status execute_stream_bytes(const std::string& decoded, const ResourceContext& rc, GraphicsState& gs,
                                GraphicsStack& gstack, MarkedStack& marked, ActiveSet& active,
                                const std::string& context, std::optional<PdfObjectId> id, std::uint64_t depth) {
        StreamRun run{rc, gs, gstack, marked, active, context, id, depth + 1, {}};
        const std::shared_ptr<const PreparedStream> prepared = streams_.prepare(decoded, context, id);
        if (!prepared->images.empty()) {
            if (auto e = record_inline_images(prepared->images, run)) return e;
        }
        if (prepared->parsed) {
            if (auto e = execute_operations(run, prepared->operations, prepared->ops)) return e;
        } else if (!prepared->piece_ends.empty()) {
            // Piece by piece; a piece the parser rejects ends the stream.
            const std::string_view content = prepared->content.view();
            std::size_t begin = 0;
            bool operand_findings = false;
            for (std::size_t end : prepared->piece_ends) {
                auto operations = streams_.parse(content.substr(begin, end - begin), context, id, operand_findings);
                if (!operations) break;
                if (auto e = execute_operations(run, *operations, content_ops(*operations))) return e;
                begin = end;
            }
        }
        return finish_stream(run);
    }

    Status execute_operations(StreamRun& run, const std::vector<ContentOperation>& operations,
                              const std::vector<ContentOp>& ops) {
        const std::size_t count = operations.size();
        for (std::size_t i = 0; i < count; ++i) {
            const ContentOperation& operation = operations[i];
            const ContentOp op = ops[i];
            if (op == ContentOp::NoEffect) continue;
            if (op == ContentOp::Undefined) {
                operands_.record_undefined_operator(operation.op, run.context);
                continue;
            }
            if (auto e = execute_operation(run, op, operation)) return e;
        }
        return std::nullopt;
    }

    [[gnu::noinline]]
    Status finish_stream(const StreamRun& run) {
        if (run.inherited_names.empty()) return std::nullopt;
        std::string names;
        for (const std::string& n : run.inherited_names) {
            if (!names.empty()) names += ", ";
            names += n;
        }
        summary_.inherited_resources.push_back(
            {format_text("{} refers to resources inherited from its page: {}", run.context, names), run.id});
        return std::nullopt;
    }

    // --- operators ---

    // Execution recurses through the operators (Do, scn, text showing), so
    // the work of every operator lives in its own function and the frames on
    // the recursive path stay small.
    Status execute_operation(StreamRun& run, ContentOp op, const ContentOperation& operation) {
        using enum ContentOp;
        switch (op) {
            case SaveState: return op_save_state(run, operation);
            case RestoreState:
                if (operation.operands.empty() && !run.gstack.empty()) {
                    run.gs = std::move(run.gstack.back());
                    run.gstack.pop_back();
                }
                return std::nullopt;
            case SetColorSpaceFill:
            case SetColorSpaceStroke: return op_color_space(run, op, operation);
            case GrayFill: case GrayStroke: case RgbFill: case RgbStroke: case CmykFill: case CmykStroke:
                if (run.rc.uncolored_type3_glyph) return std::nullopt;
                return color_.select_device_color(op, run.context, run.rc, run.gs);
            case ColorNFill:
            case ColorNStroke: return op_pattern_color(run, op, operation);
            case Shading: return op_shading(run, operation);
            case Do: return op_do(run, operation);
            case ExtGState: return op_extgstate(run, operation);
            case Font: return op_font(run, operation);
            case RenderingMode:
                if (operation.operands.size() == 1) {
                    if (const std::int64_t* mode = operation.operands[0].as_integer()) run.gs.rendering_mode = *mode;
                }
                return std::nullopt;
            case ShowText: return op_show_text(run, operation);
            case Fill:
            case Stroke:
            case FillStroke:
                if (!operation.operands.empty()) return std::nullopt;
                color_.record_painting(op != Stroke, op != Fill, run.gs, run.context);
                if (run.rc.inspect_pdfua_content)
                    marked_.record_untagged_content(run.marked, run.place(), "path painting");
                return std::nullopt;
            case InlineImage:
                if (operation.operands.empty() && run.rc.inspect_pdfua_content)
                    marked_.record_untagged_content(run.marked, run.place(), "inline image");
                return std::nullopt;
            case RenderingIntent:
                if (const std::string* n = single_name(operation)) graphics_.record_rendering_intent(*n, run.context);
                return std::nullopt;
            case BeginMarked:
                marked_.begin(run.marked, operation.operands, run.place());
                return std::nullopt;
            case BeginMarkedProperties:
            case MarkedPoint: return op_marked_properties(run, op, operation);
            case EndMarked:
                marked_.end(run.marked);
                return std::nullopt;
            case Undefined:
            case NoEffect:
                return std::nullopt;
        }
        return std::nullopt;
    }

    [[gnu::noinline]]
    Status op_save_state(StreamRun& run, const ContentOperation& operation) {
        if (!operation.operands.empty()) return std::nullopt;
        if (run.gstack.size() >= max_depth()) return PdfError::reference_depth(max_depth());
        run.gstack.push_back(run.gs);
        graphics_.record_nesting(run.gstack.size(), run.context);
        return std::nullopt;
    }

    [[gnu::noinline]]
    Status op_color_space(StreamRun& run, ContentOp op, const ContentOperation& operation) {
        const std::string* n = single_name(operation);
        if (!n || run.rc.uncolored_type3_glyph) return std::nullopt;
        return color_.select_color_space(operation.operands[0], op == ContentOp::SetColorSpaceFill,
                                         format_text("{}/{}", run.context, operation.op), run.rc,
                                         run.inherited_names, run.gs);
    }

    [[gnu::noinline]]
    Status op_pattern_color(StreamRun& run, ContentOp op, const ContentOperation& operation) {
        const auto& operands = operation.operands;
        if (operands.empty() || run.rc.uncolored_type3_glyph) return std::nullopt;
        const std::string* n = operands.back().as_name();
        if (!n) return std::nullopt;
        if (!(op == ContentOp::ColorNFill ? run.gs.nonstroking_pattern : run.gs.stroking_pattern))
            return std::nullopt;
        auto pattern = scope_.resource(run.rc, &run.inherited_names, "Pattern", *n);
        if (!pattern) return std::move(pattern).error();
        if (!*pattern) return std::nullopt;
        return execute_pattern(**pattern, format_text("{}/Pattern /{}", run.context, name_text(*n)), run);
    }

    [[gnu::noinline]]
    Status op_shading(StreamRun& run, const ContentOperation& operation) {
        const ResourceContext& rc = run.rc;
        const std::string* n = single_name(operation);
        if (!n || rc.uncolored_type3_glyph) return std::nullopt;
        auto found = scope_.resource(rc, &run.inherited_names, "Shading", *n);
        if (!found) return std::move(found).error();
        if (!*found) return std::nullopt;
        auto shading = scope_.resolve(**found);
        if (!shading) return std::move(shading).error();
        if (!*shading) return std::nullopt;
        const PdfDict* dict = (*shading)->as_dict();
        if (!dict) return std::nullopt;
        if (rc.inspect_pdfua_content) marked_.record_untagged_content(run.marked, run.place(), "shading");
        if (const PdfValue* cs = dict->get("ColorSpace")) {
            return color_.record_color_space(*cs, format_text("{}/Shading /{}", run.context, name_text(*n)), rc,
                                             nullptr);
        }
        return std::nullopt;
    }

    [[gnu::noinline]]
    Status op_do(StreamRun& run, const ContentOperation& operation) {
        const std::string* n = single_name(operation);
        if (!n) return std::nullopt;
        auto found = scope_.resource(run.rc, &run.inherited_names, "XObject", *n);
        if (!found) return std::move(found).error();
        if (!*found) return std::nullopt;
        return execute_xobject(**found, XObjectUseKind::Painted,
                               format_text("{}/XObject /{}", run.context, name_text(*n)), run.depth, run.rc, run.gs,
                               run.marked, run.active, &run.inherited_names, run.id);
    }

    [[gnu::noinline]]
    Status op_extgstate(StreamRun& run, const ContentOperation& operation) {
        const std::string* n = single_name(operation);
        if (!n) return std::nullopt;
        auto found = scope_.resource(run.rc, &run.inherited_names, "ExtGState", *n);
        if (!found) return std::move(found).error();
        if (!*found) return std::nullopt;
        return graphics_.apply_extgstate(**found, run.context, run.gs);
    }

    [[gnu::noinline]]
    Status op_font(StreamRun& run, const ContentOperation& operation) {
        const auto& operands = operation.operands;
        run.gs.font.reset();
        if (operands.size() != 2) return std::nullopt;
        const std::string* n = operands[0].as_name();
        if (!n) return std::nullopt;
        auto found = scope_.resource(run.rc, &run.inherited_names, "Font", *n);
        if (!found) return std::move(found).error();
        if (!*found) return std::nullopt;
        run.gs.font = text_.select_font(**found, *n, run.context);
        return std::nullopt;
    }

    [[gnu::noinline]]
    Status op_show_text(StreamRun& run, const ContentOperation& operation) {
        color_.record_text(run.gs);
        std::string bytes = collect_shown_text_bytes(operation.operands);
        if (bytes.empty()) return std::nullopt;
        if (run.rc.inspect_pdfua_content) marked_.record_text(run.marked, run.place());
        if (!run.gs.font) return std::nullopt;
        text_.record_font_use(*run.gs.font, run.gs.rendering_mode, bytes, run.marked);
        return execute_type3_glyphs(run, *run.gs.font, bytes);
    }

    [[gnu::noinline]]
    Status op_marked_properties(StreamRun& run, ContentOp op, const ContentOperation& operation) {
        if (operation.operands.empty()) return std::nullopt;
        auto tagged = marked_.with_properties(run.marked, operation.operands, op == ContentOp::BeginMarkedProperties,
                                              run.rc, run.inherited_names, run.place());
        if (!tagged) return std::move(tagged).error();
        if (*tagged) xobjects_.record_marked_content_id();
        return std::nullopt;
    }

    // --- XObjects ---

    // What reaching an XObject found, once its use is recorded.
    struct XObjectReach {
        enum class Action : std::uint8_t { Nothing, Image, Form } action = Action::Nothing;
        PdfValue object;
    };

    // Records the reach and says what to execute. A form is counted against
    // the invocation limit, unless it is already being executed (a cycle):
    // then it is counted as reached but neither invoked nor executed again.
    [[gnu::noinline]]
    Result<XObjectReach, PdfError> reach_xobject(const PdfValue& value, XObjectUseKind kind,
                                                 const std::string& context, const ActiveSet& active) {
        XObjectReach reach;
        auto resolved_value = scope_.resolve(value);
        if (!resolved_value) return std::move(resolved_value).error();
        if (!*resolved_value) return reach;
        reach.object = std::move(**resolved_value);
        xobjects_.record_use(value, reach.object, kind, context);

        const PdfDict* dict = dictionary_based(reach.object);
        if (!dict) return reach;
        auto subtype = resolved_name(scope_.store(), *dict, "Subtype", max_depth());
        if (!subtype) return std::move(subtype).error();
        std::optional<std::string> sub = std::move(subtype).value();
        if (!sub && kind == XObjectUseKind::Appearance) sub = "Form";
        if (sub == "Image") reach.action = XObjectReach::Action::Image;
        if (sub != "Form") return reach;

        const std::optional<PdfObjectId> ref = value.as_reference();
        const bool cycle = ref && active.count(*ref);
        if (!cycle) {
            const std::uint64_t limit = scope_.limits().max_form_invocations;
            if (form_invocations_ >= limit) return PdfError::with_limit(PdfError::Kind::FormInvocationLimit, limit);
            ++form_invocations_;
        }
        if (ref) xobjects_.record_form_reference(*ref);
        auto group = scope_.resolved_dictionary(*dict, "Group");
        if (!group) return std::move(group).error();
        if (const PdfDict* g = group->as_dict()) {
            if (auto e = graphics_.record_group(*g)) return std::move(*e);
        }
        if (!cycle) reach.action = XObjectReach::Action::Form;
        return reach;
    }

    Status execute_xobject(const PdfValue& value, XObjectUseKind kind, const std::string& context, std::uint64_t depth,
                           const ResourceContext& rc, const GraphicsState& gs, MarkedStack& marked, ActiveSet& active,
                           ResourceNames* names, std::optional<PdfObjectId> stream_id) {
        if (depth > scope_.depth_limit()) return scope_.depth_error();
        auto reach = reach_xobject(value, kind, context, active);
        if (!reach) return std::move(reach).error();
        const PdfDict* dict = dictionary_based(reach->object);
        switch (reach->action) {
            case XObjectReach::Action::Nothing:
                return std::nullopt;
            case XObjectReach::Action::Image:
                return execute_image(*dict, kind, context, depth, rc, gs, marked, active, names, stream_id);
            case XObjectReach::Action::Form:
                break;
        }
        const std::optional<PdfObjectId> ref = value.as_reference();
        if (ref) active.insert(*ref);
        Status result = run_form(reach->object, ref, context, depth, rc, gs, marked, active);
        if (ref) active.erase(*ref);
        return result;
    }

    [[gnu::noinline]]
    Result<ProcedureSetup, PdfError> prepare_form(const PdfValue& object, std::optional<PdfObjectId> ref,
                                                  const std::string& context, const ResourceContext& caller) {
        ProcedureSetup setup;
        const PdfDict& dict = *dictionary_based(object);
        auto own = scope_.resolved_dictionary(dict, "Resources");
        if (!own) return std::move(own).error();
        setup.rc.resources = std::move(own).value();
        setup.rc.page_resources = caller.page_resources;
        setup.rc.inspect_pdfua_content = caller.inspect_pdfua_content;
        setup.rc.uncolored_type3_glyph = caller.uncolored_type3_glyph;
        if (auto e = record_group(dict, context + "/Group", setup.rc)) return std::move(*e);
        const PdfStreamObject* stream = object.as_stream();
        if (!stream) return setup;
        setup.id = ref ? ref : stream->id;
        auto bytes = decode(*stream, setup.id);
        if (!bytes) return std::move(bytes).error();
        setup.bytes = std::move(bytes).value();
        return setup;
    }

    Status run_form(const PdfValue& object, std::optional<PdfObjectId> ref, const std::string& context,
                    std::uint64_t depth, const ResourceContext& caller, const GraphicsState& gs, MarkedStack& marked,
                    ActiveSet& active) {
        auto setup = prepare_form(object, ref, context, caller);
        if (!setup) return std::move(setup).error();
        if (!setup->bytes) return std::nullopt;
        if (setup->id) xobjects_.enter_form(*setup->id);
        GraphicsState state = gs;
        GraphicsStack gstack;
        Status result =
            execute_stream_bytes(*setup->bytes, setup->rc, state, gstack, marked, active, context, setup->id, depth);
        if (setup->id) xobjects_.leave_form();
        return result;
    }

    // An image: its colour space, then its masks and alternates.
    [[gnu::noinline]]
    Status execute_image(const PdfDict& dict, XObjectUseKind kind, const std::string& context, std::uint64_t depth,
                         const ResourceContext& rc, const GraphicsState& gs, MarkedStack& marked, ActiveSet& active,
                         ResourceNames* names, std::optional<PdfObjectId> stream_id) {
        if (rc.inspect_pdfua_content && kind == XObjectUseKind::Painted) {
            marked_.record_untagged_content(marked, {context, stream_id}, "image XObject");
        }
        if (auto e = graphics_.record_image(dict)) return e;
        if (kind == XObjectUseKind::Painted || kind == XObjectUseKind::Alternate) {
            auto image_mask = resolved_bool(scope_.store(), dict, "ImageMask", max_depth());
            if (!image_mask) return std::move(image_mask).error();
            if (!(*image_mask && **image_mask)) {
                if (const PdfValue* cs = dict.get("ColorSpace")) {
                    if (auto e = color_.record_color_space(*cs, context, rc, names)) return e;
                }
            }
        }
        for (auto [key, mask_kind] : {std::pair{"Mask", XObjectUseKind::ExplicitMask},
                                      std::pair{"SMask", XObjectUseKind::SoftMask}}) {
            const PdfValue* mask = dict.get(key);
            if (!mask || mask->is_null()) continue;
            if (auto e = execute_xobject(*mask, mask_kind, format_text("{}/{}", context, key), depth + 1, rc, gs,
                                         marked, active, names, stream_id))
                return e;
        }
        const PdfValue* alternates_value = dict.get("Alternates");
        if (!alternates_value) return std::nullopt;
        auto alternates = scope_.resolve(*alternates_value);
        if (!alternates) return std::move(alternates).error();
        if (!*alternates) return std::nullopt;
        const PdfArray* items = (*alternates)->as_array();
        if (!items) return std::nullopt;
        for (std::size_t i = 0; i < items->size(); ++i) {
            auto entry = scope_.resolve((*items)[i]);
            if (!entry) return std::move(entry).error();
            if (!*entry || !(*entry)->as_dict()) continue;
            const PdfValue* image = (*entry)->as_dict()->get("Image");
            if (!image) continue;
            if (auto e = execute_xobject(*image, XObjectUseKind::Alternate, format_text("{}/Alternate {}", context, i),
                                         depth + 1, rc, gs, marked, active, names, stream_id))
                return e;
        }
        return std::nullopt;
    }

    // --- patterns and glyph procedures ---

    Status enter_procedure() {
        // Patterns and glyph procedures are not counted as form invocations,
        // but those run from inside another one are: nothing else bounds how
        // often nested procedures can fan out.
        if (procedures_running_ > 0) {
            const std::uint64_t limit = scope_.limits().max_form_invocations;
            if (form_invocations_ >= limit) return PdfError::with_limit(PdfError::Kind::FormInvocationLimit, limit);
            ++form_invocations_;
        }
        ++procedures_running_;
        return std::nullopt;
    }

    // A tiling pattern's bytes, or nothing to run (a shading pattern has its
    // colour space recorded here).
    [[gnu::noinline]]
    Result<ProcedureSetup, PdfError> prepare_pattern(const PdfValue& value, const std::string& context,
                                                     const StreamRun& run) {
        ProcedureSetup setup;
        auto resolved = scope_.resolve(value);
        if (!resolved) return std::move(resolved).error();
        if (!*resolved) return setup;
        const PdfValue& pattern = **resolved;
        const PdfDict* dict = dictionary_based(pattern);
        if (!dict) return setup;
        auto type = resolved_integer(scope_.store(), *dict, "PatternType", max_depth());
        if (!type) return std::move(type).error();
        if (!*type || (**type != 1 && **type != 2)) return setup;

        // Inside a pattern the page's colour spaces (and its Default spaces)
        // do not apply.
        if (const PdfDict* page = run.rc.page_resources.as_dict()) {
            PdfDict copy = *page;
            copy.remove("ColorSpace");
            setup.rc.page_resources = PdfValue::dictionary(std::move(copy));
        }
        if (**type == 2) {
            setup.rc.resources = run.rc.resources;
            setup.rc.resources_are_inherited = run.rc.resources_are_inherited;
            if (auto e = record_shading_pattern(*dict, context, setup.rc)) return std::move(*e);
            return setup;
        }
        const PdfStreamObject* stream = pattern.as_stream();
        if (!stream) return setup;
        auto own = scope_.resolved_dictionary(*dict, "Resources");
        if (!own) return std::move(own).error();
        setup.rc.resources = std::move(own).value();
        setup.rc.uncolored_type3_glyph = run.rc.uncolored_type3_glyph;
        setup.id = value.as_reference();
        if (!setup.id) setup.id = stream->id;
        auto bytes = decode(*stream, setup.id);
        if (!bytes) return std::move(bytes).error();
        setup.bytes = std::move(bytes).value();
        return setup;
    }

    Status execute_pattern(const PdfValue& value, const std::string& context, const StreamRun& run) {
        if (run.depth > scope_.depth_limit()) return scope_.depth_error();
        const std::optional<PdfObjectId> ref = value.as_reference();
        if (ref && run.active.count(*ref)) return std::nullopt;
        if (ref) run.active.insert(*ref);
        Status result = enter_procedure();
        if (!result) {
            auto setup = prepare_pattern(value, context, run);
            if (!setup) {
                result = std::move(setup).error();
            } else if (setup->bytes) {
                GraphicsState state = run.gs;
                GraphicsStack gstack;
                result = execute_stream_bytes(*setup->bytes, setup->rc, state, gstack, run.marked, run.active, context,
                                              setup->id, run.depth);
            }
            --procedures_running_;
        }
        if (ref) run.active.erase(*ref);
        return result;
    }

    [[gnu::noinline]]
    Status record_shading_pattern(const PdfDict& pattern, const std::string& context, const ResourceContext& rc) {
        const PdfValue* shading_value = pattern.get("Shading");
        if (!shading_value) return std::nullopt;
        auto shading = scope_.resolve(*shading_value);
        if (!shading) return std::move(shading).error();
        if (!*shading) return std::nullopt;
        const PdfDict* dict = dictionary_based(**shading);
        if (!dict) return std::nullopt;
        const PdfValue* cs = dict->get("ColorSpace");
        if (!cs) return std::nullopt;
        return color_.record_color_space(*cs, context + "/Shading", rc, nullptr);
    }

    // The glyph procedures a showing operator runs, and their resources.
    struct GlyphSetup {
        ResourceContext rc;
        PdfValue procs;  // the /CharProcs dictionary
        std::vector<std::string> names;
    };

    [[gnu::noinline]]
    Result<GlyphSetup, PdfError> prepare_glyphs(const StreamRun& run, const SelectedFont& font,
                                                const std::string& bytes) {
        GlyphSetup setup;
        auto resolved = scope_.resolve(font.object);
        if (!resolved) return std::move(resolved).error();
        if (!*resolved) return setup;
        const PdfDict* dict = (*resolved)->as_dict();
        if (!dict) return setup;
        auto subtype = resolved_name(scope_.store(), *dict, "Subtype", max_depth());
        if (!subtype) return std::move(subtype).error();
        if (!*subtype || **subtype != "Type3") return setup;
        auto procs = scope_.resolved_dictionary(*dict, "CharProcs");
        if (!procs) return std::move(procs).error();
        if (!procs->as_dict()) return setup;
        auto names = type3_glyph_names(scope_.store(), *dict, bytes, scope_.limits());
        if (!names) return std::move(names).error();
        auto font_resources = scope_.resolved_dictionary(*dict, "Resources");
        if (!font_resources) return std::move(font_resources).error();
        setup.rc.resources = std::move(font_resources).value();
        setup.rc.page_resources = run.rc.page_resources;
        setup.rc.uncolored_type3_glyph = run.rc.uncolored_type3_glyph;
        setup.procs = std::move(procs).value();
        setup.names = std::move(names).value();
        return setup;
    }

    // Each distinct glyph the bytes select runs once.
    Status execute_type3_glyphs(StreamRun& run, const SelectedFont& font, const std::string& bytes) {
        auto setup = prepare_glyphs(run, font, bytes);
        if (!setup) return std::move(setup).error();
        const PdfDict* procs = setup->procs.as_dict();
        if (!procs) return std::nullopt;
        for (const std::string& glyph : setup->names) {
            const PdfValue* proc = procs->get(glyph);
            if (!proc) continue;
            const std::optional<PdfObjectId> ref = proc->as_reference();
            if (ref && run.active.count(*ref)) continue;
            if (ref) run.active.insert(*ref);
            Status result = enter_procedure();
            if (!result) {
                result = execute_standalone_stream(*proc, format_text("{}/CharProc /{}", font.description, glyph),
                                                   setup->rc, run);
                --procedures_running_;
            }
            if (ref) run.active.erase(*ref);
            if (result) return result;
        }
        return std::nullopt;
    }

    // A glyph procedure: its own resources when it has them, and whether it
    // is uncoloured (it starts with d1).
    [[gnu::noinline]]
    Result<ProcedureSetup, PdfError> prepare_standalone_stream(const PdfValue& value, const ResourceContext& caller) {
        ProcedureSetup setup;
        auto resolved = scope_.resolve(value);
        if (!resolved) return std::move(resolved).error();
        if (!*resolved) return setup;
        const PdfStreamObject* stream = (*resolved)->as_stream();
        if (!stream) return setup;
        setup.rc = caller;
        auto own = scope_.resolved_dictionary(stream->dict, "Resources");
        if (!own) return std::move(own).error();
        if (own->as_dict()) setup.rc.resources = std::move(own).value();
        setup.id = value.as_reference();
        if (!setup.id) setup.id = stream->id;
        auto bytes = decode(*stream, setup.id);
        if (!bytes) return std::move(bytes).error();
        setup.bytes = std::move(bytes).value();
        setup.rc.uncolored_type3_glyph = caller.uncolored_type3_glyph || begins_with_d1(*setup.bytes);
        return setup;
    }

    Status execute_standalone_stream(const PdfValue& value, const std::string& context, const ResourceContext& caller,
                                     StreamRun& run) {
        if (run.depth > scope_.depth_limit()) return scope_.depth_error();
        auto setup = prepare_standalone_stream(value, caller);
        if (!setup) return std::move(setup).error();
        if (!setup->bytes) return std::nullopt;
        GraphicsState state = run.gs;
        GraphicsStack gstack;
        return execute_stream_bytes(*setup->bytes, setup->rc, state, gstack, run.marked, run.active, context, setup->id,
                                    run.depth);
    }
};

}  // namespace

Result<ContentExecutionSummary, PdfError> execute_content(const ObjectStore& document,
                                                          const std::vector<PageEntry>& pages,
                                                          DecodedStreamCache& cache,
                                                          const TaggedTextLanguage& tagged_text_language,
                                                          const SafetyLimits& limits) {
    ContentExecutor executor(document, cache, tagged_text_language, limits);
    return executor.run(pages);
}

}  // namespace orlune
