// What the content interpreter's operators call (content_interpreter.h):
// XObjects with images, masks, alternates and forms; tiling and shading
// patterns; Type 3 glyph procedures.
#include <string>
#include <utility>

#include "orlune/content/content_interpreter.h"
#include "orlune/content/content_tokens.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/base/text_format.h"

namespace orlune {

namespace {

// The first tokens are six numbers and the operator d1.
bool begins_with_d1(std::string_view bytes) {
    // The token scan starts at byte 0, and each accepted token's end becomes the start of the next
    // scan, so leading whitespace before the first number is skipped by the tokenizer.
    std::size_t pos = 0;
    for (int i = 0; i < 6; ++i) {
        auto t = next_content_token(bytes, pos);
        // Running out of tokens, a token that is not a bare word, or a bare word that does not
        // parse as a number all end the test. For example, "/A 0 0 0 0 0 d1" fails on its first
        // token.
        if (!t || t->kind != ContentToken::Kind::Bare || !parse_content_number(t->bytes)) return false;
        pos = t->end;
    }
    auto t = next_content_token(bytes, pos);
    // Only the seventh token is compared, and it must be exactly d1. So "0 0 0 0 1 1 d1 ..."
    // passes, while d0 in that place, or a seventh number, fails.
    return t && t->kind == ContentToken::Kind::Bare && t->bytes == "d1";
}

}  // namespace

// --- XObjects ---

// Records the reach and says what to execute. A form is counted against
// the invocation limit, unless it is already being executed (a cycle):
// then it is counted as reached but neither invoked nor executed again.
[[gnu::noinline]]
Result<ContentExecutor::XObjectReach, PdfError> ContentExecutor::reach_xobject(const PdfValue& value,
                                                                               XObjectUseKind kind,
                                                                               const std::string& context,
                                                                               const ActiveSet& active) {
    XObjectReach reach;
    // A resolution error goes back to the caller. An object that resolves to nothing returns the
    // reach before anything is recorded.
    auto resolved_value = scope_.resolve(value);
    if (!resolved_value) return std::move(resolved_value).error();
    if (!*resolved_value) return reach;
    reach.object = std::move(**resolved_value);
    // The use is recorded for every resolved object, whatever its type or subtype. Bumping
    // recordings_ changes repeatable_recordings, so a procedure run that reaches an XObject is
    // never stored as a repeat.
    xobjects_.record_use(value, reach.object, kind, context);
    ++recordings_;

    const PdfDict* dict = dictionary_based(reach.object);
    if (!dict) return reach;
    auto subtype = resolved_name(scope_.store(), *dict, "Subtype", max_depth());
    if (!subtype) return std::move(subtype).error();
    std::optional<std::string> sub = std::move(subtype).value();
    // Only for an appearance does a missing Subtype mean Form. For other kinds a missing Subtype
    // leaves the reach with just its recorded use.
    if (!sub && kind == XObjectUseKind::Appearance) sub = "Form";
    if (sub == "Image") reach.action = XObjectReach::Action::Image;
    // An Image has its action set on the line above and returns here, because "Image" is not
    // "Form". Any other subtype returns here too.
    if (sub != "Form") return reach;

    // Only an indirect reference can be found in the active set. A form given directly has no id,
    // so it is never treated as a cycle and is always counted.
    const std::optional<PdfObjectId> ref = value.as_reference();
    const bool cycle = ref && active.count(*ref);
    if (!cycle) {
        const std::uint64_t limit = scope_.limits().max_form_invocations;
        // The check comes before the increment. With a limit of 3, the fourth non-cyclic form
        // reached fails with FormInvocationLimit, and the counter stays at 3.
        if (form_invocations_ >= limit) return PdfError::with_limit(PdfError::Kind::FormInvocationLimit, limit);
        ++form_invocations_;
    }
    // The form reference and its Group are recorded even for a cycle, which only skips invoking
    // and executing.
    if (ref) xobjects_.record_form_reference(*ref);
    auto group = scope_.resolved_dictionary(*dict, "Group");
    if (!group) return std::move(group).error();
    if (const PdfDict* g = group->as_dict()) {
        if (auto e = graphics_.record_group(*g)) return std::move(*e);
    }
    if (!cycle) reach.action = XObjectReach::Action::Form;
    return reach;
}

Status ContentExecutor::execute_xobject(const PdfValue& value, XObjectUseKind kind, const std::string& context,
                                        std::uint64_t depth, const ResourceContext& rc, const GraphicsState& gs,
                                        MarkedStack& marked, ActiveSet& active, ResourceNames* names,
                                        std::optional<PdfObjectId> stream_id) {
    // The depth is checked before reach_xobject, so an XObject beyond the depth limit records no
    // use at all.
    if (depth > scope_.depth_limit()) return scope_.depth_error();
    auto reach = reach_xobject(value, kind, context, active);
    if (!reach) return std::move(reach).error();
    const PdfDict* dict = dictionary_based(reach->object);
    switch (reach->action) {
        case XObjectReach::Action::Nothing:
            return std::nullopt;
        case XObjectReach::Action::Image:
            // Image is chosen only after dictionary_based returned a dictionary in reach_xobject,
            // so dict is non-null here.
            return execute_image(*dict, kind, context, depth, rc, gs, marked, active, names, stream_id);
        case XObjectReach::Action::Form:
            break;
    }
    const std::optional<PdfObjectId> ref = value.as_reference();
    // While the form runs its id stays in active, so a reach of the same reference inside it
    // counts as a cycle. It is erased after the run, whether or not the run failed, so a later
    // sibling use runs normally.
    if (ref) active.insert(*ref);
    Status result = run_form(reach->object, ref, context, depth, rc, gs, marked, active);
    if (ref) active.erase(*ref);
    return result;
}

[[gnu::noinline]]
Result<ContentExecutor::ProcedureSetup, PdfError> ContentExecutor::prepare_form(const PdfValue& object,
                                                                                std::optional<PdfObjectId> ref,
                                                                                const std::string& context,
                                                                                const ResourceContext& caller) {
    ProcedureSetup setup;
    // run_form is reached only through the Form action, which required a dictionary, so this
    // dereference has a target.
    const PdfDict& dict = *dictionary_based(object);
    auto own = scope_.resolved_dictionary(dict, "Resources");
    if (!own) return std::move(own).error();
    // The form's own Resources replace the caller's. Page resources and the PDF/UA and
    // uncoloured-glyph flags carry over, and resources_are_inherited keeps its default.
    setup.rc.resources = std::move(own).value();
    setup.rc.page_resources = caller.page_resources;
    setup.rc.inspect_pdfua_content = caller.inspect_pdfua_content;
    setup.rc.uncolored_type3_glyph = caller.uncolored_type3_glyph;
    if (auto e = record_group(dict, context + "/Group", setup.rc)) return std::move(*e);
    const PdfStreamObject* stream = object.as_stream();
    // A form that is not a stream gets a setup without bytes, and run_form then returns without
    // running anything.
    if (!stream) return setup;
    // The reference the form was reached through is preferred over the stream's own id as the id
    // used for decoding, for the form stack and for repeat keys.
    setup.id = ref ? ref : stream->id;
    auto bytes = decode(*stream, setup.id);
    if (!bytes) return std::move(bytes).error();
    setup.bytes = std::move(bytes).value();
    return setup;
}

Status ContentExecutor::run_form(const PdfValue& object, std::optional<PdfObjectId> ref, const std::string& context,
                                 std::uint64_t depth, const ResourceContext& caller, const GraphicsState& gs,
                                 MarkedStack& marked, ActiveSet& active) {
    auto setup = prepare_form(object, ref, context, caller);
    if (!setup) return std::move(setup).error();
    if (!setup->bytes) return std::nullopt;
    // enter_form and leave_form pair up around the run. leave_form also runs when the run returns
    // an error, because the result is held first.
    if (setup->id) xobjects_.enter_form(*setup->id);
    Status result = run_procedure('F', *setup, context, depth, gs, marked, active);
    if (setup->id) xobjects_.leave_form();
    return result;
}

// An image: its colour space, then its masks and alternates.
[[gnu::noinline]]
Status ContentExecutor::execute_image(const PdfDict& dict, XObjectUseKind kind, const std::string& context,
                                      std::uint64_t depth, const ResourceContext& rc, const GraphicsState& gs,
                                      MarkedStack& marked, ActiveSet& active, ResourceNames* names,
                                      std::optional<PdfObjectId> stream_id) {
    // Under PDF/UA inspection only a painted image counts as untagged content; masks and
    // alternates reached from it do not.
    if (rc.inspect_pdfua_content && kind == XObjectUseKind::Painted) {
        marked_.record_untagged_content(marked, {context, stream_id}, "image XObject");
    }
    if (auto e = graphics_.record_image(dict)) return e;
    // The colour space is recorded for painted and alternate images unless ImageMask resolves to
    // true. A missing or false ImageMask still records it.
    if (kind == XObjectUseKind::Painted || kind == XObjectUseKind::Alternate) {
        auto image_mask = resolved_bool(scope_.store(), dict, "ImageMask", max_depth());
        if (!image_mask) return std::move(image_mask).error();
        if (!(*image_mask && **image_mask)) {
            if (const PdfValue* cs = dict.get("ColorSpace")) {
                if (auto e = color_.record_color_space(*cs, context, rc, names)) return e;
            }
        }
    }
    // Mask and SMask each run as an XObject of their own kind, one level deeper, with a context
    // such as "ctx/SMask". A null entry is skipped.
    for (auto [key, mask_kind] : {std::pair{"Mask", XObjectUseKind::ExplicitMask},
                                  std::pair{"SMask", XObjectUseKind::SoftMask}}) {
        const PdfValue* mask = dict.get(key);
        if (!mask || mask->is_null()) continue;
        if (auto e = execute_xobject(*mask, mask_kind, format_text("{}/{}", context, key), depth + 1, rc, gs,
                                     marked, active, names, stream_id))
            return e;
    }
    const PdfValue* alternates_value = dict.get("Alternates");
    // A missing or unresolvable Alternates entry, or one that is not an array, ends the image
    // quietly.
    if (!alternates_value) return std::nullopt;
    auto alternates = scope_.resolve(*alternates_value);
    if (!alternates) return std::move(alternates).error();
    if (!*alternates) return std::nullopt;
    const PdfArray* items = (*alternates)->as_array();
    if (!items) return std::nullopt;
    for (std::size_t i = 0; i < items->size(); ++i) {
        auto entry = scope_.resolve((*items)[i]);
        if (!entry) return std::move(entry).error();
        // Entries that are not dictionaries, or that lack Image, are skipped. The index names each
        // remaining alternate in its context, as "ctx/Alternate 2".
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

Status ContentExecutor::enter_procedure() {
    // Patterns and glyph procedures are not counted as form invocations,
    // but those run from inside another one are: nothing else bounds how
    // often nested procedures can fan out.
    if (procedures_running_ > 0) {
        // A top-level pattern or glyph procedure costs nothing here. One started while
        // procedures_running_ is above zero shares the form counter, checked before it is
        // incremented.
        const std::uint64_t limit = scope_.limits().max_form_invocations;
        if (form_invocations_ >= limit) return PdfError::with_limit(PdfError::Kind::FormInvocationLimit, limit);
        ++form_invocations_;
    }
    // The counter is raised only on success. A caller must decrement it only when this returned no
    // error, as execute_pattern and execute_type3_glyphs do.
    ++procedures_running_;
    return std::nullopt;
}

// A tiling pattern's bytes, or nothing to run (a shading pattern has its
// colour space recorded here).
[[gnu::noinline]]
Result<ContentExecutor::ProcedureSetup, PdfError> ContentExecutor::prepare_pattern(const PdfValue& value,
                                                                                   const std::string& context,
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
    // A missing PatternType, or one other than 1 or 2, yields a setup without bytes, so nothing
    // runs.
    if (!*type || (**type != 1 && **type != 2)) return setup;

    // Inside a pattern the page's colour spaces (and its Default spaces)
    // do not apply.
    setup.rc.page_resources = page_resources_for_pattern(run.rc.page_resources);
    // A shading pattern keeps the running resources and records its shading's colour space. It
    // returns no bytes, so execute_pattern runs nothing for it.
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
    // A tiling pattern uses only its own Resources. Of the caller's flags only the
    // uncoloured-glyph flag carries over, and the page resources were already stripped above.
    setup.rc.resources = std::move(own).value();
    setup.rc.uncolored_type3_glyph = run.rc.uncolored_type3_glyph;
    setup.id = value.as_reference();
    if (!setup.id) setup.id = stream->id;
    auto bytes = decode(*stream, setup.id);
    if (!bytes) return std::move(bytes).error();
    setup.bytes = std::move(bytes).value();
    return setup;
}

// The page resources without their ColorSpace entry. A stream may paint
// with a pattern millions of times, so the copy of the last page resources
// is kept rather than made again each time.
PdfValue ContentExecutor::page_resources_for_pattern(const PdfValue& page_resources) {
    const PdfDict* page = page_resources.as_dict();
    // Page resources that are not a dictionary give a null value. Page resources without
    // ColorSpace are returned as they are, with no copy made.
    if (!page) return PdfValue{};
    if (!page->get("ColorSpace")) return page_resources;
    // The cache is matched by the address of the page dictionary. A different dictionary rebuilds
    // the copy, and the same one reuses it across many pattern uses.
    if (pattern_page_resources_.first.as_dict() != page) {
        PdfDict copy = *page;
        copy.remove("ColorSpace");
        pattern_page_resources_ = {page_resources, PdfValue::dictionary(std::move(copy))};
    }
    return pattern_page_resources_.second;
}

Status ContentExecutor::execute_pattern(const PdfValue& value, const std::string& context, const StreamRun& run) {
    // The depth is checked against run.depth unchanged: a pattern runs at its caller's depth.
    if (run.depth > scope_.depth_limit()) return scope_.depth_error();
    const std::optional<PdfObjectId> ref = value.as_reference();
    // A pattern already being executed is skipped without an error, and unlike a form it is not
    // counted.
    if (ref && run.active.count(*ref)) return std::nullopt;
    // The id is inserted before enter_procedure can fail, so the erase below clears it on every
    // path.
    if (ref) run.active.insert(*ref);
    Status result = enter_procedure();
    // A Status without a value means success. Preparing and running happen only when
    // enter_procedure succeeded, and only then is procedures_running_ lowered again.
    if (!result) {
        auto setup = prepare_pattern(value, context, run);
        if (!setup) {
            result = std::move(setup).error();
        } else if (setup->bytes) {
            result = run_procedure('P', *setup, context, run.depth, run.gs, run.marked, run.active);
        }
        --procedures_running_;
    }
    if (ref) run.active.erase(*ref);
    return result;
}

[[gnu::noinline]]
Status ContentExecutor::record_shading_pattern(const PdfDict& pattern, const std::string& context,
                                               const ResourceContext& rc) {
    const PdfValue* shading_value = pattern.get("Shading");
    // Each missing or unusable step in the chain Shading to dictionary to ColorSpace ends quietly.
    // The colour space is recorded under "context/Shading" with no resource names passed.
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

[[gnu::noinline]]
Result<ContentExecutor::GlyphSetup, PdfError> ContentExecutor::prepare_glyphs(const StreamRun& run,
                                                                              const SelectedFont& font,
                                                                              const std::string& bytes) {
    GlyphSetup setup;
    auto resolved = scope_.resolve(font.object);
    if (!resolved) return std::move(resolved).error();
    if (!*resolved) return setup;
    const PdfDict* dict = (*resolved)->as_dict();
    if (!dict) return setup;
    auto subtype = resolved_name(scope_.store(), *dict, "Subtype", max_depth());
    if (!subtype) return std::move(subtype).error();
    // Only a font whose Subtype is Type3 and that has a CharProcs dictionary yields procedures;
    // any other font gives an empty setup.
    if (!*subtype || **subtype != "Type3") return setup;
    auto procs = scope_.resolved_dictionary(*dict, "CharProcs");
    if (!procs) return std::move(procs).error();
    if (!procs->as_dict()) return setup;
    const std::optional<PdfObjectId> font_id = font.object.as_reference();
    // A font reached by reference is keyed by its id. A direct font is keyed by the address of its
    // resolved dictionary, with the id left empty.
    const Type3FontKey key{font_id, font_id ? 0 : reinterpret_cast<std::uintptr_t>(dict)};
    auto encoding = type3_encodings_.find(key);
    if (encoding == type3_encodings_.end()) {
        // The encoding is built once per key and kept together with the resolved font, and later
        // text in the same font reuses it.
        auto built = simple_font_encoding(scope_.store(), *dict, scope_.limits());
        if (!built) return std::move(built).error();
        encoding = type3_encodings_.emplace(key, Type3Encoding{**resolved, std::move(built).value()}).first;
    }
    std::vector<std::string> names = type3_glyph_names(encoding->second.encoding, bytes);
    auto font_resources = scope_.resolved_dictionary(*dict, "Resources");
    if (!font_resources) return std::move(font_resources).error();
    // Glyphs start from the font's Resources, the page resources and the uncoloured flag. The
    // PDF/UA flag is not carried over here.
    setup.rc.resources = std::move(font_resources).value();
    setup.rc.page_resources = run.rc.page_resources;
    setup.rc.uncolored_type3_glyph = run.rc.uncolored_type3_glyph;
    setup.procs = std::move(procs).value();
    setup.names = std::move(names);
    return setup;
}

// Each distinct glyph the bytes select runs once.
Status ContentExecutor::execute_type3_glyphs(StreamRun& run, const SelectedFont& font, const std::string& bytes) {
    auto setup = prepare_glyphs(run, font, bytes);
    if (!setup) return std::move(setup).error();
    const PdfDict* procs = setup->procs.as_dict();
    if (!procs) return std::nullopt;
    for (const std::string& glyph : setup->names) {
        const PdfValue* proc = procs->get(glyph);
        // A glyph name with no procedure in CharProcs is skipped.
        if (!proc) continue;
        const std::optional<PdfObjectId> ref = proc->as_reference();
        // A procedure already executing, such as a glyph that shows text in its own font, is
        // skipped rather than run again.
        if (ref && run.active.count(*ref)) continue;
        if (ref) run.active.insert(*ref);
        Status result = enter_procedure();
        if (!result) {
            // The context has the form "<font description>/CharProc /<glyph>".
            result = execute_standalone_stream(*proc, format_text("{}/CharProc /{}", font.description, glyph),
                                               setup->rc, run);
            --procedures_running_;
        }
        if (ref) run.active.erase(*ref);
        // The first error ends the loop, after its id has been erased from active.
        if (result) return result;
    }
    return std::nullopt;
}

// A glyph procedure: its own resources when it has them, and whether it
// is uncoloured (it starts with d1).
[[gnu::noinline]]
Result<ContentExecutor::ProcedureSetup, PdfError> ContentExecutor::prepare_standalone_stream(
    const PdfValue& value, const ResourceContext& caller) {
    ProcedureSetup setup;
    auto resolved = scope_.resolve(value);
    if (!resolved) return std::move(resolved).error();
    if (!*resolved) return setup;
    const PdfStreamObject* stream = (*resolved)->as_stream();
    if (!stream) return setup;
    // The run starts from the caller's whole context. The procedure's own Resources replace the
    // caller's only when they resolve to a dictionary.
    setup.rc = caller;
    auto own = scope_.resolved_dictionary(stream->dict, "Resources");
    if (!own) return std::move(own).error();
    if (own->as_dict()) setup.rc.resources = std::move(own).value();
    setup.id = value.as_reference();
    if (!setup.id) setup.id = stream->id;
    auto bytes = decode(*stream, setup.id);
    if (!bytes) return std::move(bytes).error();
    setup.bytes = std::move(bytes).value();
    // Once a caller is uncoloured the flag stays set for everything nested in it. Otherwise the
    // decoded bytes decide, through begins_with_d1.
    setup.rc.uncolored_type3_glyph = caller.uncolored_type3_glyph || begins_with_d1(*setup.bytes);
    return setup;
}

Status ContentExecutor::execute_standalone_stream(const PdfValue& value, const std::string& context,
                                                  const ResourceContext& caller, StreamRun& run) {
    if (run.depth > scope_.depth_limit()) return scope_.depth_error();
    auto setup = prepare_standalone_stream(value, caller);
    if (!setup) return std::move(setup).error();
    if (!setup->bytes) return std::nullopt;
    return run_procedure('G', *setup, context, run.depth, run.gs, run.marked, run.active);
}

// --- repeated procedures and the work budget ---

Status ContentExecutor::charge_run(std::size_t bytes) {
    // Saturating addition keeps the total from wrapping below the budget.
    executed_ = saturating_add(executed_, bytes);
    const std::uint64_t budget = content_work_budget(scope_.limits(), total_, pages_);
    // Strictly greater than: work exactly equal to the budget still passes.
    if (executed_ > budget) return PdfError::with_limit(PdfError::Kind::ContentExecutionLimit, budget);
    return std::nullopt;
}

std::uint64_t ContentExecutor::repeatable_recordings() const {
    // The sum of every counter and failure list a run can add to. run_procedure compares it before
    // and after a run, and any growth keeps that run from being stored as a repeat.
    std::uint64_t n = recordings_ + form_invocations_ + color_.unkeyed_selections() + marked_.language_records();
    for (const RuleFailureList* list :
         {&summary_.inherited_resources, &summary_.icc_cmyk_overprint, &summary_.excessive_graphics_state_nesting,
          &summary_.text_language_failures, &summary_.span_actual_text_language_failures,
          &summary_.span_alt_text_language_failures, &summary_.span_expansion_text_language_failures,
          &summary_.artifacts_inside_tagged_content, &summary_.tagged_content_inside_artifacts,
          &summary_.untagged_content, &summary_.out_of_range_integers, &summary_.out_of_range_reals,
          &summary_.reals_beyond_32_bit_float, &summary_.reals_below_32_bit_float_minimum, &summary_.overlong_names,
          &summary_.overlong_strings, &summary_.strings_beyond_32767_bytes}) {
        n = saturating_add(n, list->size());
    }
    return n;
}

namespace {

void append_number(std::string& key, std::uint64_t n) {
    // The eight bytes of n are appended in host byte order. The key is only compared for equality,
    // never read back.
    key.append(reinterpret_cast<const char*>(&n), sizeof n);
}

void append_text(std::string& key, const std::string& text) {
    // The length prefix keeps adjacent texts apart: "ab" then "c" differs from "a" then "bc".
    append_number(key, text.size());
    key += text;
}

void append_id(std::string& key, PdfObjectId id) {
    // The generation takes the low 16 bits. For example, object 5 generation 2 gives (5 << 16) | 2
    // = 327682.
    append_number(key, (std::uint64_t{id.object_number} << 16) | id.generation);
}

}  // namespace

// Everything a procedure's run reads besides the document: which procedure,
// where (its context names it in what it records), how deep, with which
// resources, graphics state and open marked content, inside which forms and
// procedures. The page is not in the key: the keys are dropped at each page.
std::string ContentExecutor::repeat_key(char kind, const ProcedureSetup& setup, const std::string& context,
                                        std::uint64_t depth, const GraphicsState& gs, const MarkedStack& marked,
                                        const ActiveSet& active) const {
    // The kind byte ('F', 'P' or 'G' from the callers) separates forms, patterns and glyph
    // procedures that share an id.
    std::string key(1, kind);
    // run_procedure builds a key only when setup.id is set, so this dereference has a value.
    append_id(key, *setup.id);
    append_number(key, depth);
    // Whether the run is nested in another procedure matters, because enter_procedure counts
    // nested runs against the form limit.
    append_number(key, procedures_running_ > 0);
    const ResourceContext& rc = setup.rc;
    // Resource dictionaries enter the key by their address.
    append_number(key, reinterpret_cast<std::uintptr_t>(rc.resources.as_dict()));
    append_number(key, reinterpret_cast<std::uintptr_t>(rc.page_resources.as_dict()));
    // The three context flags fill the low three bits of one byte.
    key += static_cast<char>(rc.resources_are_inherited | rc.inspect_pdfua_content << 1 |
                             rc.uncolored_type3_glyph << 2);
    // The eight colour and overprint flags fill one byte, one bit each.
    key += static_cast<char>(gs.stroking_pattern | gs.nonstroking_pattern << 1 | gs.stroking_overprint << 2 |
                             gs.nonstroking_overprint << 3 | gs.stroking_icc_cmyk << 4 |
                             gs.nonstroking_icc_cmyk << 5 | gs.stroking_color_space_selected << 6 |
                             gs.nonstroking_color_space_selected << 7);
    append_number(key, static_cast<std::uint64_t>(gs.rendering_mode));
    append_number(key, static_cast<std::uint64_t>(gs.overprint_mode));
    // The 'f' marker keeps a font's presence apart from its absence. The font is named by its id
    // or its string key, plus its description.
    if (gs.font) {
        key += 'f';
        if (const PdfObjectId* id = std::get_if<PdfObjectId>(&gs.font->key.key)) append_id(key, *id);
        else append_text(key, std::get<std::string>(gs.font->key.key));
        append_text(key, gs.font->description);
    }
    key += static_cast<char>(marked.any_artifact() | marked.any_tagged() << 1 | marked.any_lang() << 2 |
                             marked.any_actual_text() << 3 | marked.any_structure_language() << 4);
    // The 'm' marker followed by the innermost MCID is added only when one exists.
    if (auto mcid = marked.innermost_mcid()) {
        key += 'm';
        append_number(key, static_cast<std::uint64_t>(*mcid));
    }
    // Each stack's length comes before its ids, so stacks of different lengths cannot run into the
    // fields that follow.
    append_number(key, xobjects_.form_stack().size());
    for (const PdfObjectId& id : xobjects_.form_stack()) append_id(key, id);
    append_number(key, active.size());
    for (const PdfObjectId& id : active) append_id(key, id);
    // The context comes last and is length-prefixed, like the other texts.
    append_text(key, context);
    return key;
}

Status ContentExecutor::run_procedure(char kind, const ProcedureSetup& setup, const std::string& context,
                                      std::uint64_t depth, const GraphicsState& gs, MarkedStack& marked,
                                      ActiveSet& active) {
    // Keys are kept for a page's distinct procedure runs, within a bound.
    constexpr std::size_t kMaxRepeatKeys = 1 << 16;
    // An empty key means the procedure has no id. Such runs are never skipped and never stored.
    std::string key;
    if (setup.id) {
        key = repeat_key(kind, setup, context, depth, gs, marked, active);
        // A stored repeat returns at once: it is neither charged against the work budget nor
        // executed.
        if (repeats_.count(key)) return std::nullopt;
    }
    // The whole decoded length is charged before running. A failed charge runs nothing.
    if (auto e = charge_run(setup.bytes->size())) return e;
    const std::uint64_t before = repeatable_recordings();
    const std::size_t open = marked.size();
    const std::size_t outer_watch = marked.watch();
    // The procedure works on a copy of the graphics state with a fresh graphics stack, so its
    // changes never reach the caller's state.
    GraphicsState state = gs;
    GraphicsStack gstack;
    Status result = execute_stream_bytes(*setup.bytes, setup.rc, state, gstack, marked, active, context, setup.id,
                                         depth);
    // A run that closed sequences open before it, or left some open, changed
    // the state it ran in for what follows: it is not a repeat next time.
    const bool marked_untouched = marked.untouched_since(open);
    // The watch taken before the run is restored whatever the result.
    marked.unwatch(outer_watch);
    // A run is stored only when it succeeded, had a key, left marked content untouched, added no
    // recordings, and fewer than 65536 keys are held.
    if (!result && !key.empty() && marked_untouched && repeatable_recordings() == before &&
        repeats_.size() < kMaxRepeatKeys) {
        repeats_.insert(std::move(key));
        // Both resource values are held alongside the stored key.
        repeat_resources_.push_back(setup.rc.resources);
        repeat_resources_.push_back(setup.rc.page_resources);
    }
    return result;
}

}  // namespace orlune
