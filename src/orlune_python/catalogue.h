// The profile table and the rule catalogue as Python values: `_profiles()`,
// from which orlune._enums builds ValidationProfile, and `rules(profile)`,
// which lists a profile's rules as RuleInfo tuples.
#pragma once

#include "orlune_python/module_state.h"

namespace orlune::python {

// Creates the RuleInfo class in `state` and adds it and the two functions to
// `module`.
bool add_catalogue(PyObject* module, ModuleState& state);

}  // namespace orlune::python
