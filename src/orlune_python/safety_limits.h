// The SafetyLimits class: the one class Python code creates, holding the
// twelve limits a call passes to the core.
#pragma once

#include "orlune_python/module_state.h"

namespace orlune::python {

// Creates the class with its DEFAULT_* class attributes in `state` and adds
// it to `module`.
bool add_safety_limits_type(PyObject* module, ModuleState& state);

}  // namespace orlune::python
