// The module's exception classes and the Python exception each validation
// error becomes.
#pragma once

#include "orlune/api/lib.h"
#include "orlune_python/module_state.h"

namespace orlune::python {

// Creates ValidationError and its subclasses ParseError, SafetyLimitError and
// ProfileError in `state` and adds them to `module`, in that order.
bool add_exceptions(PyObject* module, ModuleState& state);

// Sets the Python exception for `error`: FileNotFoundError or OSError with the
// operating system's text for unreadable input, otherwise the module's
// ProfileError, ParseError or SafetyLimitError with the error's message.
void raise_validation_error(const ModuleState& state, const ValidationError& error);

}  // namespace orlune::python
