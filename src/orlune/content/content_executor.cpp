// The content interpreter's walk over pages, annotation appearances and
// content streams, and its operators (content_interpreter.h).
#include "orlune/content/content_executor.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "orlune/content/content_interpreter.h"
#include "orlune/content/content_tokens.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/base/text_format.h"

namespace orlune {

namespace {

// Only an operation with exactly one operand that is a name qualifies; otherwise callers ignore
// the operator.
const std::string* single_name(const ContentOperation& operation) {
    if (operation.operands.size() != 1) return nullptr;
    return operation.operands[0].as_name();
}

}  // namespace

Result<ContentExecutionSummary, PdfError> execute_content(const ObjectStore& document,
                                                          const std::vector<PageEntry>& pages,
                                                          DecodedStreamCache& cache,
                                                          const TaggedTextLanguage& tagged_text_language,
                                                          const SafetyLimits& limits, ContentWork* shared) {
    // A fresh executor serves each call; only the counters in shared carry over between calls.
    ContentExecutor executor(document, cache, tagged_text_language, limits, shared);
    return executor.run(pages);
}

ContentExecutor::ContentExecutor(const ObjectStore& store, DecodedStreamCache& cache,
                                 const TaggedTextLanguage& tagged, const SafetyLimits& limits, ContentWork* shared)
    : scope_(store, limits, std::min(limits.max_reference_depth, kMaxContentNesting)),
      cache_(cache),
      color_(scope_, summary_),
      marked_(scope_, tagged, summary_),
      text_(scope_, summary_),
      graphics_(scope_, summary_),
      xobjects_(summary_),
      operands_(summary_),
      streams_(operands_),
      shared_(shared) {
    // With shared work, the decoded byte total and the executed and page counts continue from
    // earlier runs; total_start_ keeps the starting total so this run reports only its own bytes.
    if (shared_) {
        total_start_ = total_ = shared_->decoded;
        executed_ = shared_->executed;
        pages_ = shared_->pages;
    }
}

Result<ContentExecutionSummary, PdfError> ContentExecutor::run(const std::vector<PageEntry>& pages) {
    // Pages are numbered from 1 in list order, and the first error stops the walk.
    std::uint32_t number = 0;
    Status error;
    for (const PageEntry& page : pages) {
        ++number;
        if ((error = run_page(number, page))) break;
    }
    // Counters are written back even when a page failed, so a later run continues from what was
    // actually decoded and executed.
    if (shared_) {
        shared_->decoded = total_;
        shared_->executed = executed_;
        shared_->pages = pages_;
    }
    if (error) return std::move(*error);
    // For example, a shared total of 1000 bytes before and 1500 after reports 500 decoded bytes
    // for this run.
    summary_.decoded_content_bytes = total_ - total_start_;
    return std::move(summary_);
}

Result<SharedBytes, PdfError> ContentExecutor::decode(const PdfStreamObject& stream, std::optional<PdfObjectId> id) {
    // Decoding goes through the shared cache, with the running total_ handed over alongside the
    // limits.
    return decode_content_stream_cached(stream, id, cache_, scope_.limits(), total_);
}

// A page or form /Group: transparency, and its colour space.
[[gnu::noinline]]
Status ContentExecutor::record_group(const PdfDict& owner, const std::string& context, const ResourceContext& rc) {
    auto group = scope_.resolved_dictionary(owner, "Group");
    if (!group) return std::move(group).error();
    const PdfDict* g = group->as_dict();
    // A missing or non-dictionary /Group records nothing.
    if (!g) return std::nullopt;
    if (auto e = graphics_.record_group(*g)) return e;
    // The group's /CS is recorded with no names list, under a context such as page 3/Group.
    if (const PdfValue* cs = g->get("CS")) return color_.record_color_space(*cs, context, rc, nullptr);
    return std::nullopt;
}

// --- pages and annotations ---

Status ContentExecutor::run_page(std::uint32_t number, const PageEntry& entry) {
    // What a procedure records names its page: runs on another page are not
    // repeats.
    repeats_.clear();
    // Both repeat tables are cleared so that work on a new page is recorded again.
    repeat_resources_.clear();
    ++pages_;
    PdfValue page_value;
    std::optional<PdfObjectId> page_id;
    // A page is either an object number looked up in the store or a dictionary held in the entry;
    // it is copied into page_value so the reference taken below stays valid.
    if (const PdfObjectId* id = std::get_if<PdfObjectId>(&entry.page)) {
        const PdfValue* found = scope_.store().lookup(*id);
        if (!found || !found->as_dict()) return PdfError::unexpected_object("page is not a dictionary");
        page_value = *found;
        page_id = *id;
    } else {
        page_value = PdfValue::dictionary(std::get<PdfDict>(entry.page));
    }
    // Both branches leave a dictionary in page_value.
    const PdfDict& page = *page_value.as_dict();
    scope_.enter_page(number, page_id);

    auto inherited = inherited_page_resources(scope_.store(), page, page_id, scope_.limits());
    if (!inherited) return std::move(inherited).error();
    // A page with no resources anywhere in its tree gets a null resources value.
    const PdfValue page_resources = inherited->value_or(PdfValue{});

    ResourceContext rc;
    rc.resources = page_resources;
    rc.page_resources = page_resources;
    // Marks the page as relying on its tree's resources when it has no /Resources key of its own.
    rc.resources_are_inherited = !page.get("Resources");
    // Set here for page content; the contexts built for annotation appearances do not set it.
    rc.inspect_pdfua_content = true;

    auto aa = has_non_null_entry(scope_.store(), page, "AA", max_depth());
    if (!aa) return std::move(aa).error();
    if (*aa) summary_.has_page_or_annotation_actions = true;

    const std::string context = format_text("page {}", number);
    if (auto e = record_group(page, context + "/Group", rc)) return e;

    // Graphics, marked-content and save states start fresh for each page; the active set is passed
    // on to the annotations.
    GraphicsState gs;
    GraphicsStack gstack;
    MarkedStack marked;
    ActiveSet active;
    if (const PdfValue* contents = page.get("Contents")) {
        if (auto e = execute_contents(*contents, rc, gs, gstack, marked, active, context, std::nullopt, 0)) {
            return e;
        }
    }
    // Annotations run after the page contents and share the same active set.
    return run_annotations(page, context, page_resources, active);
}

Status ContentExecutor::run_annotations(const PdfDict& page, const std::string& context, const PdfValue& page_resources,
                                        ActiveSet& active) {
    const PdfValue* annots_value = page.get("Annots");
    if (!annots_value) return std::nullopt;
    auto annots = scope_.resolve(*annots_value);
    if (!annots) return std::move(annots).error();
    if (!*annots) return std::nullopt;
    const PdfArray* items = (*annots)->as_array();
    if (!items) return std::nullopt;
    // Only a non-empty /Annots array marks the document as having annotations.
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
        // A non-null /A or /AA on any annotation counts as an action, like /AA on the page.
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
            // Contexts look like page 2/annotation 0/appearance /N, with i being the annotation's
            // position in the array.
            std::string where = format_text("{}/annotation {}/appearance /{}", context, i, key);
            if (auto e = execute_appearance_entry(*entry, where, 0, page_resources, active)) return e;
        }
    }
    return std::nullopt;
}

Status ContentExecutor::execute_appearance_entry(const PdfValue& value, const std::string& context, std::uint64_t depth,
                                                 const PdfValue& page_resources, ActiveSet& active) {
    if (depth > scope_.depth_limit()) return scope_.depth_error();
    auto resolved = scope_.resolve(value);
    if (!resolved) return std::move(resolved).error();
    if (!*resolved) return std::nullopt;
    // A stream appearance runs as an XObject with the page's resources as fallback, its own fresh
    // graphics and marked state and no names list.
    if ((*resolved)->as_stream()) {
        ResourceContext rc;
        rc.resources = page_resources;
        rc.page_resources = page_resources;
        GraphicsState gs;
        MarkedStack marked;
        return execute_xobject(value, XObjectUseKind::Appearance, context, depth + 1, rc, gs, marked, active,
                               nullptr, std::nullopt);
    }
    // A dictionary is treated as a map of appearance states only at depth 0; each state recurses
    // at depth 1, so a dictionary nested inside a state is ignored.
    if (const PdfDict* states = (*resolved)->as_dict(); states && depth == 0) {
        for (const auto& [state, entry] : states->entries()) {
            // For example page 1/annotation 3/appearance /N/On.
            std::string where = format_text("{}/{}", context, name_text(state));
            if (auto e = execute_appearance_entry(entry, where, 1, page_resources, active)) return e;
        }
    }
    return std::nullopt;
}

// --- streams ---

// A content value: a stream, or an array of them.
Status ContentExecutor::execute_contents(const PdfValue& value, const ResourceContext& rc, GraphicsState& gs,
                                         GraphicsStack& gstack, MarkedStack& marked, ActiveSet& active,
                                         const std::string& context, std::optional<PdfObjectId> id,
                                         std::uint64_t depth) {
    if (depth > scope_.depth_limit()) return scope_.depth_error();
    auto resolved = scope_.resolve(value);
    if (!resolved) return std::move(resolved).error();
    if (!*resolved) return std::nullopt;
    if (const PdfArray* items = (*resolved)->as_array()) {
        // Each array element takes its own reference as id (none for a direct stream), and the
        // same graphics state flows from one element to the next, so state set in one stream
        // carries into the next.
        for (const PdfValue& item : *items) {
            if (auto e = execute_contents(item, rc, gs, gstack, marked, active, context, item.as_reference(),
                                          depth + 1))
                return e;
        }
        return std::nullopt;
    }
    const PdfStreamObject* stream = (*resolved)->as_stream();
    if (!stream) return std::nullopt;
    // The id comes from the caller, else from the value's reference, else from the stream object
    // itself.
    if (!id) id = value.as_reference();
    if (!id) id = stream->id;
    auto bytes = decode(*stream, id);
    if (!bytes) return std::move(bytes).error();
    return execute_stream_bytes(**bytes, rc, gs, gstack, marked, active, context, id, depth);
}

[[gnu::noinline]]
Status ContentExecutor::record_inline_images(const std::vector<InlineImage>& images, StreamRun& run) {
    const std::string where = run.context + "/inline image";
    for (const InlineImage& image : images) {
        // Colour in an uncoloured Type 3 glyph is ignored; otherwise the inline image's colour
        // space name is resolved through the stream's resources.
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

Status ContentExecutor::execute_stream_bytes(const std::string& decoded, const ResourceContext& rc, GraphicsState& gs,
                                             GraphicsStack& gstack, MarkedStack& marked, ActiveSet& active,
                                             const std::string& context, std::optional<PdfObjectId> id,
                                             std::uint64_t depth) {
    // depth is advanced once here so every nested call made from this stream sees the deeper
    // level; inherited_names starts empty for each stream.
    StreamRun run{rc, gs, gstack, marked, active, context, id, depth + 1, {}};
    const std::shared_ptr<const PreparedStream> prepared = streams_.prepare(decoded, context, id);
    if (!prepared->images.empty()) {
        if (auto e = record_inline_images(prepared->images, run)) return e;
    }
    // A stream parsed whole runs in one pass; otherwise its pieces run in order.
    if (prepared->parsed) {
        if (auto e = execute_operations(run, prepared->operations, prepared->ops)) return e;
    } else if (!prepared->piece_ends.empty()) {
        // Piece by piece; a piece the parser rejects ends the stream.
        const std::string_view content = prepared->content.view();
        std::size_t begin = 0;
        bool operand_findings = false;
        // One piece's operations at a time, in storage reused from piece to piece.
        ContentOperations operations;
        std::vector<ContentOp> ops;
        for (std::size_t end : prepared->piece_ends) {
            // operand_findings carries across pieces; operations already run from earlier pieces
            // stay recorded, and finish_stream still runs after a rejected piece.
            if (!streams_.parse(content.substr(begin, end - begin), context, id, operand_findings, operations)) break;
            content_ops(operations, ops);
            if (auto e = execute_operations(run, operations, ops)) return e;
            begin = end;
        }
    }
    return finish_stream(run);
}

Status ContentExecutor::execute_operations(StreamRun& run, const ContentOperations& operations,
                                           const std::vector<ContentOp>& ops) {
    const std::size_t count = operations.size();
    for (std::size_t i = 0; i < count; ++i) {
        const ContentOperation& operation = operations[i];
        const ContentOp op = ops[i];
        // Undefined operators are reported and skipped, so one unknown operator does not stop the
        // stream.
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
Status ContentExecutor::finish_stream(const StreamRun& run) {
    // At most one finding per stream, listing its inherited names comma-separated, for example
    // page 1 refers to resources inherited from its page: F1, Im0.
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
Status ContentExecutor::execute_operation(StreamRun& run, ContentOp op, const ContentOperation& operation) {
    using enum ContentOp;
    switch (op) {
        case SaveState: return op_save_state(run, operation);
        case RestoreState:
            // A restore with operands, or with nothing saved, leaves the state as it is.
            if (operation.operands.empty() && !run.gstack.empty()) {
                run.gs = std::move(run.gstack.back());
                run.gstack.pop_back();
            }
            return std::nullopt;
        case SetColorSpaceFill:
        case SetColorSpaceStroke: return op_color_space(run, op, operation);
        case GrayFill: case GrayStroke: case RgbFill: case RgbStroke: case CmykFill: case CmykStroke:
            // Colour operators inside an uncoloured Type 3 glyph change nothing.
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
                // A non-integer operand leaves the rendering mode unchanged.
                if (const std::int64_t* mode = operation.operands[0].as_integer()) run.gs.rendering_mode = *mode;
            }
            return std::nullopt;
        case ShowText: return op_show_text(run, operation);
        case Fill:
        case Stroke:
        case FillStroke:
            // Operators given operands are ignored; Fill paints the fill side, Stroke the stroke
            // side, FillStroke both.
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
Status ContentExecutor::op_save_state(StreamRun& run, const ContentOperation& operation) {
    if (!operation.operands.empty()) return std::nullopt;
    // Saves beyond the depth limit end the run with a reference-depth error instead of growing the
    // stack.
    if (run.gstack.size() >= max_depth()) return PdfError::reference_depth(max_depth());
    run.gstack.push_back(run.gs);
    graphics_.record_nesting(run.gstack.size(), run.context);
    return std::nullopt;
}

[[gnu::noinline]]
Status ContentExecutor::op_color_space(StreamRun& run, ContentOp op, const ContentOperation& operation) {
    const std::string* n = single_name(operation);
    // Requires exactly one name operand; the context ends in the operator as written, for example
    // page 1/cs.
    if (!n || run.rc.uncolored_type3_glyph) return std::nullopt;
    return color_.select_color_space(operation.operands[0], op == ContentOp::SetColorSpaceFill,
                                     format_text("{}/{}", run.context, operation.op), run.rc,
                                     run.inherited_names, run.gs);
}

[[gnu::noinline]]
Status ContentExecutor::op_pattern_color(StreamRun& run, ContentOp op, const ContentOperation& operation) {
    const auto& operands = operation.operands;
    if (operands.empty() || run.rc.uncolored_type3_glyph) return std::nullopt;
    const std::string* n = operands.back().as_name();
    if (!n) return std::nullopt;
    // A trailing name only selects a pattern when that side's current space is a pattern space;
    // otherwise it is ignored.
    if (!(op == ContentOp::ColorNFill ? run.gs.nonstroking_pattern : run.gs.stroking_pattern))
        return std::nullopt;
    auto pattern = scope_.resource(run.rc, &run.inherited_names, "Pattern", *n);
    if (!pattern) return std::move(pattern).error();
    if (!*pattern) return std::nullopt;
    return execute_pattern(**pattern, format_text("{}/Pattern /{}", run.context, name_text(*n)), run);
}

[[gnu::noinline]]
Status ContentExecutor::op_shading(StreamRun& run, const ContentOperation& operation) {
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
    // The untagged-content check is made before the shading's colour space is recorded, and only
    // for a shading dictionary that resolves.
    if (rc.inspect_pdfua_content) marked_.record_untagged_content(run.marked, run.place(), "shading");
    if (const PdfValue* cs = dict->get("ColorSpace")) {
        return color_.record_color_space(*cs, format_text("{}/Shading /{}", run.context, name_text(*n)), rc,
                                         nullptr);
    }
    return std::nullopt;
}

[[gnu::noinline]]
Status ContentExecutor::op_do(StreamRun& run, const ContentOperation& operation) {
    const std::string* n = single_name(operation);
    if (!n) return std::nullopt;
    auto found = scope_.resource(run.rc, &run.inherited_names, "XObject", *n);
    if (!found) return std::move(found).error();
    if (!*found) return std::nullopt;
    // The XObject inherits this stream's depth, state, names list and id, so its inherited
    // resources are reported against the enclosing stream.
    return execute_xobject(**found, XObjectUseKind::Painted,
                           format_text("{}/XObject /{}", run.context, name_text(*n)), run.depth, run.rc, run.gs,
                           run.marked, run.active, &run.inherited_names, run.id);
}

[[gnu::noinline]]
Status ContentExecutor::op_extgstate(StreamRun& run, const ContentOperation& operation) {
    const std::string* n = single_name(operation);
    if (!n) return std::nullopt;
    auto found = scope_.resource(run.rc, &run.inherited_names, "ExtGState", *n);
    if (!found) return std::move(found).error();
    if (!*found) return std::nullopt;
    return graphics_.apply_extgstate(**found, *n, run.context, run.gs);
}

[[gnu::noinline]]
Status ContentExecutor::op_font(StreamRun& run, const ContentOperation& operation) {
    const auto& operands = operation.operands;
    // The font is cleared before the operands are checked, so a malformed Tf leaves no current
    // font.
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
Status ContentExecutor::op_show_text(StreamRun& run, const ContentOperation& operation) {
    // The colour check runs even when the operator shows no bytes.
    color_.record_text(run.gs);
    std::string bytes = collect_shown_text_bytes(operation.operands);
    if (bytes.empty()) return std::nullopt;
    if (run.rc.inspect_pdfua_content) marked_.record_text(run.marked, run.place());
    if (!run.gs.font) return std::nullopt;
    if (run.gs.rendering_mode != 3) ++recordings_;  // the bytes are appended to the font's
    text_.record_font_use(*run.gs.font, run.gs.rendering_mode, bytes, run.marked);
    // Type 3 glyph procedures for the shown bytes run after the font use is recorded.
    return execute_type3_glyphs(run, *run.gs.font, bytes);
}

[[gnu::noinline]]
Status ContentExecutor::op_marked_properties(StreamRun& run, ContentOp op, const ContentOperation& operation) {
    if (operation.operands.empty()) return std::nullopt;
    auto tagged = marked_.with_properties(run.marked, operation.operands, op == ContentOp::BeginMarkedProperties,
                                          run.rc, run.inherited_names, run.place());
    if (!tagged) return std::move(tagged).error();
    // When marked_ reports the properties as tagged, the use of a marked-content identifier is
    // noted.
    if (*tagged) xobjects_.record_marked_content_id();
    return std::nullopt;
}

}  // namespace orlune
