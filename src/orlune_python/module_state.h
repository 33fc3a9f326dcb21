// What one instance of the _orlune module owns: its exception classes, its
// class objects and the enumeration classes of orlune._enums, looked up on
// first use (orlune._enums builds ValidationProfile from this module's profile
// table, so it cannot be imported while this module executes). Everything reaches it through the module object (entry
// functions) or through the module a class belongs to (methods and getters),
// so two module instances never share a class or an enumeration.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace orlune::python {

// Python allocates the state zero-filled, which makes every pointer null
// until the module's execution step fills it.
struct ModuleState {
    PyObject* validation_error;
    PyObject* parse_error;
    PyObject* safety_limit_error;
    PyObject* profile_error;

    PyTypeObject* safety_limits_type;
    PyTypeObject* object_id_type;
    PyTypeObject* failure_type;
    PyTypeObject* counts_type;
    PyTypeObject* check_counts_type;
    PyTypeObject* document_type;
    PyTypeObject* report_type;
    PyTypeObject* rule_info_type;

    // orlune._enums.ValidationProfile and orlune._enums.FailureCategory; null
    // until first used (see enum_class).
    PyObject* validation_profile;
    PyObject* failure_category;

    // Set when the module's references are cleared at interpreter shutdown:
    // nothing is looked up again after that.
    bool cleared;
};

inline ModuleState& module_state(PyObject* module) { return *static_cast<ModuleState*>(PyModule_GetState(module)); }

// The state of the module that defined the class of `self`. The classes are
// created with their module and cannot be subclassed, so the class of
// `self` is always one of them.
inline ModuleState& state_of_instance(PyObject* self) { return module_state(PyType_GetModule(Py_TYPE(self))); }

// Adds `object` to the module under `name`; the module takes a new reference.
inline bool add_object(PyObject* module, const char* name, PyObject* object) {
    Py_INCREF(object);
    if (PyModule_AddObject(module, name, object) < 0) {
        Py_DECREF(object);
        return false;
    }
    return true;
}

}  // namespace orlune::python
