// The read-only classes that expose a finished report: ValidationReport,
// ValidationFailure, ValidationCounts, ValidationCheckCounts, PdfDocument and
// PdfObjectId. Each holds one core value and converts on every access.
#pragma once

#include "orlune/api/lib.h"
#include "orlune_python/module_state.h"

namespace orlune::python {

// Creates the classes in `state` and adds them to `module` in the order
// PdfObjectId, ValidationFailure, ValidationCounts, ValidationCheckCounts,
// PdfDocument, ValidationReport.
bool add_report_types(PyObject* module, ModuleState& state);

// A new ValidationReport object holding `report`.
PyObject* new_report(const ModuleState& state, ValidationReport report);

}  // namespace orlune::python
