/*
 * Creates the module's exception classes in the module state and turns each core validation error
 * into a Python exception. add_exceptions has to run before raise_validation_error, which reads
 * the class objects that add_exceptions stored in the state. PyExc_FileNotFoundError and
 * PyExc_OSError are never null, so only a module class that has been cleared reaches the
 * RuntimeError branch.
 */
#include "orlune_python/errors.h"

#include <string>

#include "orlune_python/conversion.h"

namespace orlune::python {

namespace {

bool create_exception(PyObject*& slot, const char* name, PyObject* base) {
    slot = PyErr_NewException(name, base, nullptr);
    if (slot == nullptr) {
        // The error PyErr_NewException left pending is dropped and replaced by a RuntimeError with
        // a fixed message.
        PyErr_Clear();
        PyErr_SetString(PyExc_RuntimeError, "Failed to initialize new exception type.");
        return false;
    }
    return true;
}

}  // namespace

bool add_exceptions(PyObject* module, ModuleState& state) {
    // ValidationError is created first because the other three use it as their base. All four
    // exist before any is added to the module.
    if (!create_exception(state.validation_error, "_orlune.ValidationError", PyExc_Exception) ||
        !create_exception(state.parse_error, "_orlune.ParseError", state.validation_error) ||
        !create_exception(state.safety_limit_error, "_orlune.SafetyLimitError", state.validation_error) ||
        !create_exception(state.profile_error, "_orlune.ProfileError", state.validation_error)) {
        return false;
    }
    return add_object(module, "ValidationError", state.validation_error) &&
           add_object(module, "ParseError", state.parse_error) &&
           add_object(module, "SafetyLimitError", state.safety_limit_error) &&
           add_object(module, "ProfileError", state.profile_error);
}

void raise_validation_error(const ModuleState& state, const ValidationError& error) {
    PyObject* type = nullptr;
    std::string message;
    switch (error.classify()) {
        case ValidationErrorKind::InputIo:
            type = error.is_not_found() ? PyExc_FileNotFoundError : PyExc_OSError;
            // Input errors carry the operating system's raw text, not the formatted message.
            message = error.text;
            break;
        case ValidationErrorKind::Profile:
            type = state.profile_error;
            message = error.message();
            break;
        case ValidationErrorKind::Parser:
            type = state.parse_error;
            message = error.message();
            break;
        case ValidationErrorKind::SafetyLimit:
            type = state.safety_limit_error;
            message = error.message();
            break;
    }
    if (type == nullptr) {
        PyErr_SetString(PyExc_RuntimeError, "the _orlune module has been cleared");
        return;
    }
    PyObject* text = py_text(message);
    // If decoding fails, its exception stays pending in place of the validation error.
    if (text == nullptr) return;
    PyErr_SetObject(type, text);
    Py_DECREF(text);
}

}  // namespace orlune::python
