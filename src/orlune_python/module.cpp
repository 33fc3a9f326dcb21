// The _orlune extension module: multi-phase initialisation, the module's
// state and its registration order. Written against the CPython C API
// directly, on the core's public headers only.
#include "orlune_python/calls.h"
#include "orlune_python/catalogue.h"
#include "orlune_python/errors.h"
#include "orlune_python/module_state.h"
#include "orlune_python/report_types.h"
#include "orlune_python/safety_limits.h"

namespace orlune::python {

namespace {

int module_exec(PyObject* module) {
    ModuleState& state = module_state(module);
    if (!add_exceptions(module, state) || !add_safety_limits_type(module, state) ||
        !add_report_types(module, state) || !add_functions(module) || !add_catalogue(module, state)) {
        return -1;
    }
    return 0;
}

template <class F>
void each_reference(ModuleState& state, F&& visit) {
    visit(state.validation_error);
    visit(state.parse_error);
    visit(state.safety_limit_error);
    visit(state.profile_error);
    visit(state.safety_limits_type);
    visit(state.object_id_type);
    visit(state.failure_type);
    visit(state.counts_type);
    visit(state.check_counts_type);
    visit(state.document_type);
    visit(state.report_type);
    visit(state.rule_info_type);
    visit(state.validation_profile);
    visit(state.failure_category);
}

int module_traverse(PyObject* module, visitproc visit, void* arg) {
    ModuleState* state = static_cast<ModuleState*>(PyModule_GetState(module));
    if (state == nullptr) return 0;
    int result = 0;
    each_reference(*state, [&](auto*& object) {
        if (result == 0 && object != nullptr) result = visit(reinterpret_cast<PyObject*>(object), arg);
    });
    return result;
}

int module_clear(PyObject* module) {
    ModuleState* state = static_cast<ModuleState*>(PyModule_GetState(module));
    if (state == nullptr) return 0;
    each_reference(*state, [](auto*& object) { Py_CLEAR(object); });
    state->cleared = true;
    return 0;
}

void module_free(void* module) { module_clear(static_cast<PyObject*>(module)); }

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
#ifdef Py_mod_multiple_interpreters
    // Each module instance owns its classes and the core keeps no state
    // between calls, so every interpreter may have its own instance.
    {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_SUPPORTED},
#endif
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "_orlune",
    nullptr,
    sizeof(ModuleState),
    nullptr,
    module_slots,
    module_traverse,
    module_clear,
    module_free,
};

}  // namespace

}  // namespace orlune::python

PyMODINIT_FUNC PyInit__orlune(void) { return PyModuleDef_Init(&orlune::python::module_def); }
