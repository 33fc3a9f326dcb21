/*
 * Routes image and form XObject findings, already gathered into an XObjectSummary, to PDF/A and
 * PDF/UA-1 rule ids. validate_xobjects treats PDF/A-1 and PDF/A-2/3 differently in three ways:
 * where form OPI is reported, which bit depths are rejected, and whether the JPEG 2000 rules run.
 * register_xobject_rules adds one PDF/A entry, whose ids are the fixed rules plus the
 * kJpeg2000Rules table, and one PDF/UA-1 entry that reports the summary's reference-form list
 * under its own id.
 */
#include "orlune/rules/xobject_rules.h"

#include "orlune/rules/rule_table.h"
#include "orlune/rules/shared_rule_ids.h"

namespace orlune {

namespace {

using namespace profiles;

// Image OPI uses this rule in every profile, but form OPI uses it only under PDF/A-1.
constexpr RuleId kXObjectOpi{"PDFA1B-XOBJECT-OPI-001", pdfa_clauses("6.2.4, 6.2.5", "6.2.8, 6.2.9"),
                             "Image and form XObjects have no OPI entry."};
constexpr RuleId kFormPostScript{"PDFA1B-FORM-POSTSCRIPT-001", pdfa_clauses("6.2.5", "6.2.9"),
                                 "Form XObjects have neither a PS entry nor a Subtype2 of PS."};
constexpr RuleId kImageAlternates{"PDFA1B-IMAGE-ALTERNATES-001", pdfa_clauses("6.2.4", "6.2.8"),
                                  "Image XObjects have no Alternates entry."};
constexpr RuleId kImageBitDepth{"PDFA1B-IMAGE-BPC-001", pdfa_clauses("6.2.4", "6.2.8"),
                                "Images use a permitted BitsPerComponent value (1, 2, 4, 8, and 16 from part 2 on)."};
constexpr RuleId kImageMaskBitDepth{"PDFA1B-IMAGE-MASK-BPC-001", pdfa_clauses("6.2.4", "6.2.8"),
                                    "An image used as an explicit mask has a BitsPerComponent of 1."};
constexpr RuleId kFormReference{"PDFA1B-FORM-REFERENCE-001", pdfa_clauses("6.2.6", "6.2.9"),
                                "The file contains no reference XObjects."};
constexpr RuleId kPostScriptXObject{"PDFA1B-XOBJECT-POSTSCRIPT-001", pdfa_clauses("6.2.7", "6.2.9"),
                                    "The file contains no PostScript XObjects."};
// Same text as kFormReference, kept as a separate id so that PDF/UA-1 reports under its own
// clause.
constexpr RuleId kUaFormReference{"PDFUA1-FORM-REFERENCE-001", pdfua1_clause("7.20"),
                                  "The file contains no reference XObjects."};

// The JPEG 2000 lists, one rule each, in the order they are reported.
struct Jpeg2000Rule {
    // The rule a JPEG 2000 finding list is reported under.
    RuleId rule;
    // Selects which summary list s.jpeg2000 returns for this rule.
    Jpeg2000Check check;
};
// The array order is both the reporting order in validate_xobjects and the order the ids are
// appended at registration.
constexpr Jpeg2000Rule kJpeg2000Rules[] = {
    {{"PDFA1B-JPEG2000-CHANNELS-001", pdfa_clauses("", "6.2.8.3"), "JPEG 2000 images have 1, 3 or 4 colour channels.",
      kPdfA23},
     Jpeg2000Check::Channels},
    {{"PDFA1B-JPEG2000-COLOR-SPECS-001", pdfa_clauses("", "6.2.8.3"),
      "A JPEG 2000 image with several colour specification boxes marks exactly one as approximated by 1.", kPdfA23},
     Jpeg2000Check::ColourSpecCount},
    {{"PDFA1B-JPEG2000-COLOR-METHOD-001", pdfa_clauses("", "6.2.8.3"),
      "JPEG 2000 colour specifications use method 1, 2 or 3 (enumerated, restricted ICC, any ICC).", kPdfA23},
     Jpeg2000Check::ColourMethod},
    {{"PDFA1B-JPEG2000-COLOR-SPACE-001", pdfa_clauses("", "6.2.8.3"),
      "JPEG 2000 enumerated colour space 19 (CIEJab) is not used.", kPdfA23},
     Jpeg2000Check::EnumeratedColourSpace},
    {{"PDFA1B-JPEG2000-BIT-DEPTH-001", pdfa_clauses("", "6.2.8.3"),
      "JPEG 2000 images have a bit depth of 1 to 38, the same for every component.", kPdfA23},
     Jpeg2000Check::BitDepth},
};

// 1, 2, 4 and 8 bits in PDF/A-1; 16 as well in PDF/A-2/3.
std::vector<RuleFailure> rejected_bit_depths(bool pdfa1, const std::vector<ImageBitDepth>& depths) {
    // The summary list holds only depths outside 1, 2, 4 and 8, so PDF/A-1 rejects every entry.
    // For example, depths {16, 3} yield both findings under PDF/A-1 but only the one for 3 under
    // PDF/A-2.
    std::vector<RuleFailure> out;
    for (const ImageBitDepth& d : depths) {
        if (pdfa1 || d.bits != 16) out.push_back(d.finding);
    }
    return out;
}

}  // namespace

void validate_xobjects(ValidationProfile profile, const XObjectSummary& s, ValidationFailures& out) {
    const bool pdfa1 = is_pdfa_1(profile);
    if (pdfa1) {
        aggregate_failures(s.form_opi, kXObjectOpi.id, out);
        aggregate_failures(s.form_postscript, kFormPostScript.id, out);
    } else {
        // PDF/A-2 and PDF/A-3 judge OPI in a form as a PostScript feature.
        std::vector<RuleFailure> forms = s.form_opi;
        forms.insert(forms.end(), s.form_postscript.begin(), s.form_postscript.end());
        aggregate_failures(forms, kFormPostScript.id, out);
    }
    // Image and form-type lists are reported without a location override, unlike the form lists
    // above, which use plain aggregate_failures.
    aggregate_failures_with_location(s.image_alternates, kImageAlternates.id, std::nullopt, out);
    aggregate_failures_with_location(s.image_opi, kXObjectOpi.id, std::nullopt, out);
    aggregate_failures_with_location(s.image_interpolate, shared_rules::kImageInterpolate.id, std::nullopt, out);
    aggregate_failures_with_location(rejected_bit_depths(pdfa1, s.unusual_image_bit_depths), kImageBitDepth.id,
                                     std::nullopt, out);
    aggregate_failures_with_location(s.mask_bits_per_component, kImageMaskBitDepth.id, std::nullopt, out);
    aggregate_failures_with_location(s.form_reference, kFormReference.id, std::nullopt, out);
    aggregate_failures_with_location(s.postscript_xobject, kPostScriptXObject.id, std::nullopt, out);
    // The JPEG 2000 rules carry PDF/A-2/3 clauses only, so PDF/A-1 stops here.
    if (pdfa1) return;
    for (const Jpeg2000Rule& j : kJpeg2000Rules) aggregate_failures(s.jpeg2000(j.check), j.rule.id, out);
}

void register_xobject_rules(RuleTable& table) {
    RuleEntry xobjects{
        .name = "XObjects",
        .ids = {kXObjectOpi, kFormPostScript, kImageAlternates, shared_rules::kImageInterpolate, kImageBitDepth,
                kImageMaskBitDepth, kFormReference, kPostScriptXObject},
        .profiles = kPdfA123,
        .category = FailureCategory::Conformance,
        .reads = {Fact::XObjects},
        .pdfa = step(17),
        .pdfua = kNotInSequence,
        .check = [](RuleContext& c) { validate_xobjects(c.profile(), c.xobjects(), c.out()); },
    };
    // Appending the table's ids keeps the entry's id list in step with every id validate_xobjects
    // can report.
    for (const Jpeg2000Rule& j : kJpeg2000Rules) xobjects.ids.push_back(j.rule);
    table.add(std::move(xobjects));
    // Among the interactive aggregations of PDF/UA-1, after the widget rules.
    table.add({
        .name = "reference XObjects",
        .ids = {kUaFormReference},
        .profiles = kPdfUa1,
        .category = FailureCategory::Conformance,
        .reads = {Fact::XObjects},
        .pdfa = kNotInSequence,
        .pdfua = step(14, 20),
        .check =
            [](RuleContext& c) {
                // Reads the same form_reference list as the PDF/A entry, reporting it under the
                // PDF/UA-1 id.
                aggregate_failures_with_location(c.xobjects().form_reference, kUaFormReference.id, std::nullopt,
                                                 c.out());
            },
    });
}

}  // namespace orlune
