#include "orlune/rules/xobject_rules.h"

#include "orlune/rules/rule_table.h"

namespace orlune {

void validate_xobjects(ValidationProfile profile, const XObjectSummary& s, ValidationFailures& out) {
    const bool pdfa1 = is_pdfa_1(profile);
    if (pdfa1) {
        aggregate_failures(s.form_opi, "PDFA1B-XOBJECT-OPI-001", out);
        aggregate_failures(s.form_postscript, "PDFA1B-FORM-POSTSCRIPT-001", out);
    } else {
        // PDF/A-2 and PDF/A-3 judge OPI in a form as a PostScript feature.
        std::vector<RuleFailure> forms = s.form_opi;
        forms.insert(forms.end(), s.form_postscript.begin(), s.form_postscript.end());
        aggregate_failures(forms, "PDFA1B-FORM-POSTSCRIPT-001", out);
    }
    aggregate_failures_with_location(s.image_alternates, "PDFA1B-IMAGE-ALTERNATES-001", std::nullopt, out);
    aggregate_failures_with_location(s.image_opi, "PDFA1B-XOBJECT-OPI-001", std::nullopt, out);
    aggregate_failures_with_location(s.image_interpolate, "PDFA1B-IMAGE-INTERPOLATE-001", std::nullopt, out);
    aggregate_failures_with_location(pdfa1 ? s.image_bits_per_component : s.image_bits_per_component_pdfa2,
                                     "PDFA1B-IMAGE-BPC-001", std::nullopt, out);
    aggregate_failures_with_location(s.mask_bits_per_component, "PDFA1B-IMAGE-MASK-BPC-001", std::nullopt, out);
    aggregate_failures_with_location(s.form_reference, "PDFA1B-FORM-REFERENCE-001", std::nullopt, out);
    aggregate_failures_with_location(s.postscript_xobject, "PDFA1B-XOBJECT-POSTSCRIPT-001", std::nullopt, out);
    if (pdfa1) return;
    using J = Jpeg2000Check;
    aggregate_failures(s.jpeg2000(J::Channels), "PDFA1B-JPEG2000-CHANNELS-001", out);
    aggregate_failures(s.jpeg2000(J::ColourSpecCount), "PDFA1B-JPEG2000-COLOR-SPECS-001", out);
    aggregate_failures(s.jpeg2000(J::ColourMethod), "PDFA1B-JPEG2000-COLOR-METHOD-001", out);
    aggregate_failures(s.jpeg2000(J::EnumeratedColourSpace), "PDFA1B-JPEG2000-COLOR-SPACE-001", out);
    aggregate_failures(s.jpeg2000(J::BitDepth), "PDFA1B-JPEG2000-BIT-DEPTH-001", out);
}

void register_xobject_rules(RuleTable& table) {
    using namespace profiles;
    table.add({
        .name = "XObjects",
        .ids = {{"PDFA1B-XOBJECT-OPI-001", pdfa_clauses("6.2.4, 6.2.5", "6.2.8, 6.2.9"),
                 "Image and form XObjects have no OPI entry."},
                {"PDFA1B-FORM-POSTSCRIPT-001", pdfa_clauses("6.2.5", "6.2.9"),
                 "Form XObjects have neither a PS entry nor a Subtype2 of PS."},
                {"PDFA1B-IMAGE-ALTERNATES-001", pdfa_clauses("6.2.4", "6.2.8"),
                 "Image XObjects have no Alternates entry."},
                {"PDFA1B-IMAGE-INTERPOLATE-001", pdfa_clauses("6.2.4", "6.2.8"),
                 "Image XObjects and inline images do not ask for interpolation.", SharedId::Yes},
                {"PDFA1B-IMAGE-BPC-001", pdfa_clauses("6.2.4", "6.2.8"),
                 "Images use a permitted BitsPerComponent value (1, 2, 4, 8, and 16 from part 2 on)."},
                {"PDFA1B-IMAGE-MASK-BPC-001", pdfa_clauses("6.2.4", "6.2.8"),
                 "An image used as an explicit mask has a BitsPerComponent of 1."},
                {"PDFA1B-FORM-REFERENCE-001", pdfa_clauses("6.2.6", "6.2.9"),
                 "The file contains no reference XObjects."},
                {"PDFA1B-XOBJECT-POSTSCRIPT-001", pdfa_clauses("6.2.7", "6.2.9"),
                 "The file contains no PostScript XObjects."},
                {"PDFA1B-JPEG2000-CHANNELS-001", pdfa_clauses("", "6.2.8.3"),
                 "JPEG 2000 images have 1, 3 or 4 colour channels.", kPdfA23},
                {"PDFA1B-JPEG2000-COLOR-SPECS-001", pdfa_clauses("", "6.2.8.3"),
                 "A JPEG 2000 image with several colour specification boxes marks exactly one as approximated by 1.", kPdfA23},
                {"PDFA1B-JPEG2000-COLOR-METHOD-001", pdfa_clauses("", "6.2.8.3"),
                 "JPEG 2000 colour specifications use method 1, 2 or 3 (enumerated, restricted ICC, any ICC).", kPdfA23},
                {"PDFA1B-JPEG2000-COLOR-SPACE-001", pdfa_clauses("", "6.2.8.3"),
                 "JPEG 2000 enumerated colour space 19 (CIEJab) is not used.", kPdfA23},
                {"PDFA1B-JPEG2000-BIT-DEPTH-001", pdfa_clauses("", "6.2.8.3"),
                 "JPEG 2000 images have a bit depth of 1 to 38, the same for every component.", kPdfA23}},
        .profiles = kPdfA,
        .category = FailureCategory::Conformance,
        .reads = {Fact::XObjects},
        .pdfa = step(17),
        .pdfua = kNotInSequence,
        .check = [](RuleContext& c) { validate_xobjects(c.profile(), c.xobjects(), c.out()); },
    });
    // Among the interactive aggregations of PDF/UA-1, after the widget rules.
    table.add({
        .name = "reference XObjects",
        .ids = {{"PDFUA1-FORM-REFERENCE-001", pdfua1_clause("7.20"), "The file contains no reference XObjects."}},
        .profiles = kPdfUa1,
        .category = FailureCategory::Conformance,
        .reads = {Fact::XObjects},
        .pdfa = kNotInSequence,
        .pdfua = step(14, 20),
        .check =
            [](RuleContext& c) {
                aggregate_failures_with_location(c.xobjects().form_reference, "PDFUA1-FORM-REFERENCE-001",
                                                 std::nullopt, c.out());
            },
    });
}

}  // namespace orlune
