// Interactive forms: the catalog's /AcroForm (NeedAppearances, and XFA
// packets read to tell a dynamic XFA form), the field tree, and every widget
// annotation's appearance, structure tag and text alternative.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "orlune/vocabulary/error.h"
#include "orlune/vocabulary/limits.h"
#include "orlune/base/inspection_need.h"
#include "orlune/base/result.h"
#include "orlune/base/rule_failure.h"
#include "orlune/cos/model.h"
#include "orlune/cos/page_tree.h"
#include "orlune/interactive/interactive_support.h"

namespace orlune {

struct FormSummary {
    RuleFailureList invalid_need_appearances;
    RuleFailureList widgets_without_appearances;
    RuleFailureList widgets_missing_tu_or_alt;
    RuleFailureList widgets_not_nested_in_form;
    RuleFailureList tu_language_failures;
    RuleFailureList dynamic_xfa_forms;
};

namespace forms {

// With `need` NotApplicable (no widget and no /AcroForm) the summary is empty.
Result<FormSummary, PdfError> inspect(const ObjectStore& document, const std::vector<PageEntry>& pages,
                                      const SafetyLimits& limits, InspectionNeed need);

// One field of the tree: its dictionary, its id when reached by reference,
// and its label ("AcroForm field 2 child 0 child 1").
using FieldVisitor = std::function<std::optional<PdfError>(const PdfDict& field, std::optional<PdfObjectId> id,
                                                           const interactive::Label& label)>;

// The fields under the form's /Fields, each once, parents before their kids.
// Below the top level a kid without /T is a widget, not a field, and is not
// walked. Nesting beyond max_reference_depth is a ReferenceDepth error, more
// fields than max_object_count a TooManyObjects error.
std::optional<PdfError> for_each_form_field(const ObjectStore& document, const PdfDict& acro_form,
                                            const SafetyLimits& limits, const FieldVisitor& visit);

// Whether the /XFA value holds a dynamic form: the config packet when the
// packet list names one, else any packet. A stream that decodes beyond
// max_decoded_stream_size is an XfaDecodeLimit error; any other defect of
// the XFA data makes a packet count as not dynamic.
Result<bool, PdfError> xfa_is_dynamic(const ObjectStore& document, const PdfValue& xfa, const SafetyLimits& limits);
Result<bool, PdfError> xfa_stream_is_dynamic(const PdfStreamObject& stream, const SafetyLimits& limits);

// The error reading the catalog form's XFA would end a run with (its
// decoded-size limit), for runs that stop before the forms are inspected.
std::optional<PdfError> check_xfa_limits(const ObjectStore& document, const SafetyLimits& limits);

// The decoded packet: valid UTF-8 XML, read without document type
// declarations or entity expansion, with some dynamicRender element whose
// first child is the text "required".
bool xfa_text_is_dynamic(std::string_view bytes);

// The widget's field (its /Parent when that holds /FT, else the widget) or
// an ancestor has a /TU; the first one found is a non-empty string.
Result<bool, PdfError> widget_has_non_empty_tu(const ObjectStore& document, const PdfDict& widget,
                                               const SafetyLimits& limits);

}  // namespace forms

}  // namespace orlune
