#include "orlune/dispatch/dispatch.h"

#include "orlune/content/content_executor.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/fonts/font_inspection.h"
#include "orlune/interactive/forms.h"

namespace orlune {

ValidationFailures collect_validation_failures(const PdfDocument& document, const InspectionSummary& summary,
                                               ValidationProfile profile, ValidationMode mode) {
    ValidationFailures out;
    for (const RuleEntry* entry : rule_table().sequence(profile)) {
        if (run_rule_entry(*entry, document, summary, profile, out)) break;
        if (mode == ValidationMode::Lazy && !out.empty()) break;
    }
    return out;
}

void LazyRuleRun::advance(const PdfDocument& document, const InspectionSummary& summary, FactSet complete) {
    if (stopped()) return;
    const std::optional<FactSet> judged = judged_;
    judged_ = complete;
    for (const RuleEntry* entry : rule_table().sequence(profile_)) {
        if (!complete.contains(entry->reads)) continue;
        if (judged && judged->contains(entry->reads)) continue;  // judged at an earlier call
        ended_ = run_rule_entry(*entry, document, summary, profile_, failures_);
        if (stopped()) return;
    }
}

namespace {

// The fonts a lazy run that stopped before the font inspection must still
// decode: those content used when content ran, else those the pages name.
Result<std::vector<PdfValue>, PdfError> fonts_to_measure(const ObjectStore& store, const std::vector<PageEntry>& pages,
                                                         const InspectionSummary* summary, FactSet complete,
                                                         const SafetyLimits& limits) {
    std::vector<PdfValue> fonts;
    if (summary && complete.contains(Fact::Content)) {
        for (const FontUse& use : summary->content.fonts) fonts.push_back(use.object);
        return fonts;
    }
    for (const PageEntry& entry : pages) {
        const PdfDict* page = entry.resolve(store);
        const PdfValue* resources = page ? page->get("Resources") : nullptr;
        if (!resources) continue;
        auto r = resolve_optional(store, *resources, limits.max_reference_depth);
        if (!r) return std::move(r).error();
        const PdfDict* dict = *r ? (*r)->as_dict() : nullptr;
        const PdfValue* font_entry = dict ? dict->get("Font") : nullptr;
        if (!font_entry) continue;
        auto f = resolve_optional(store, *font_entry, limits.max_reference_depth);
        if (!f) return std::move(f).error();
        if (const PdfDict* names = *f ? (*f)->as_dict() : nullptr) {
            for (const auto& [name, value] : names->entries()) fonts.push_back(value);
        }
    }
    return fonts;
}

std::optional<PdfError> check_unread_font_limits(const ObjectStore& store, const std::vector<PageEntry>& pages,
                                                 const InspectionSummary* summary, FactSet complete,
                                                 const SafetyLimits& limits) {
    if (complete.contains(Fact::Fonts)) return std::nullopt;
    auto fonts = fonts_to_measure(store, pages, summary, complete, limits);
    if (!fonts) return std::move(fonts).error();
    return fonts::check_font_stream_limits(store, *fonts, limits);
}

// A run that is known to fail before any inspector has run: content, fonts
// and XFA packets that break a decoding limit still end it with that error,
// as they would end an exhaustive run. An encrypted document whose content
// cannot be read has nothing below its trailer read by either run.
std::optional<PdfError> check_limits_before_inspectors(const ObjectStore& store, const PdfDocument& document,
                                                       const std::vector<PageEntry>& pages,
                                                       const SafetyLimits& limits, ContentWork* shared) {
    if (document.encrypted_content_unavailable) return std::nullopt;
    if (auto error = check_content_limits(store, pages, limits, shared)) return error;
    if (auto error = check_unread_font_limits(store, pages, nullptr, kFactsBeforeInspectors, limits)) return error;
    return forms::check_xfa_limits(store, limits);
}

// The inspectors one at a time, each followed by the entries whose facts it
// completed, until an entry fails; then the decoding limits of what the run
// did not read.
Result<bool, PdfError> run_inspectors_lazily(InspectionRun& run, LazyRuleRun& rules, const SafetyLimits& limits,
                                            ContentWork* shared) {
    rules.advance(run.document(), run.summary(), run.complete());
    if (rules.stopped()) {
        if (auto error = check_limits_before_inspectors(run.store(), run.document(), run.pages(), limits, shared))
            return std::move(*error);
        return !rules.failed();
    }
    while (!run.finished()) {
        if (auto error = run.run_next()) return std::move(*error);
        rules.advance(run.document(), run.summary(), run.complete());
        if (rules.stopped()) break;
    }
    // Likewise font programs and CMaps beyond their decoding limit, when the
    // run stopped before the fonts were read.
    if (auto error = check_unread_font_limits(run.store(), run.pages(), &run.summary(), run.complete(), limits)) {
        return std::move(*error);
    }
    // Likewise an XFA packet beyond its decoding limit, when the run stopped
    // before the forms were read.
    if (!run.complete().contains(Fact::Forms)) {
        if (auto error = forms::check_xfa_limits(run.store(), limits)) return std::move(*error);
    }
    return !rules.failed();
}

}  // namespace

Result<bool, PdfError> lazy_compliance(ValidationPreparation preparation, std::span<const std::uint8_t> bytes,
                                       const SafetyLimits& limits, const SyntaxSummary& syntax,
                                       ValidationProfile profile, EmbeddedFileJudge judge, ContentWork* shared) {
    InspectionRun run(std::move(preparation), bytes, limits, syntax, inspection_plan(profile),
                      std::move(judge), shared);
    LazyRuleRun rules(profile);
    return run_inspectors_lazily(run, rules, limits, shared);
}

std::optional<Result<bool, PdfError>> lazy_compliance_on_demand(ValidationPreparation preparation,
                                                                std::span<const std::uint8_t> bytes,
                                                                const SafetyLimits& limits, ValidationProfile profile,
                                                                EmbeddedFileJudge judge, ContentWork* shared) {
    // The document-level entries first: they read the header bytes and the
    // few objects the document's facts came from, nothing else.
    LazyRuleRun rules(profile);
    {
        InspectionSummary header_only;
        header_only.header = inspect_header(bytes, preparation.raw_scan, limits);
        rules.advance(preparation.normalized, header_only, {Fact::Document, Fact::Header});
    }
    if (rules.stopped()) {
        const std::vector<PageEntry> no_pages;
        const std::vector<PageEntry>& pages = preparation.pages ? *preparation.pages : no_pages;
        auto error = check_limits_before_inspectors(preparation.document, preparation.normalized, pages, limits, shared);
        if (preparation_damaged(preparation)) return std::nullopt;
        if (error) return std::move(*error);
        return !rules.failed();
    }
    if (!complete_preparation(preparation)) return std::nullopt;
    auto syntax = with_syntax(preparation, bytes, limits);
    if (!syntax) return std::move(syntax).error();
    InspectionRun run(std::move(preparation), bytes, limits, *syntax, inspection_plan(profile),
                      std::move(judge), shared);
    return run_inspectors_lazily(run, rules, limits, shared);
}

}  // namespace orlune
