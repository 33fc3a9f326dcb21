// The module's functions: the four validation entry points, the two that
// list a document's declared profiles, and parse_profile.
#pragma once

#include "orlune_python/module_state.h"

namespace orlune::python {

// Adds the functions to `module`, in the order is_pdf_compliant,
// is_pdf_compliant_bytes, validate_pdf, validate_pdf_bytes, declared_profiles,
// declared_profiles_bytes, parse_profile.
bool add_functions(PyObject* module);

}  // namespace orlune::python
