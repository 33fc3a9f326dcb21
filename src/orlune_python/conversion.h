// Conversion between Python objects and the core's values: texts, unsigned
// counts, the Python objects that hold one core value, and the arguments of
// the entry functions.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "orlune/api/lib.h"
#include "orlune/base/forced_unwind.h"
#include "orlune_python/module_state.h"

namespace orlune::python {

// Text produced by the core is UTF-8; anything that is not (bytes echoed from
// a hostile file) is shown with replacement characters rather than failing.
PyObject* py_text(std::string_view text);

inline const char* bool_text(bool value) { return value ? "true" : "false"; }

// Runs `body` and turns a C++ exception escaping from it into a Python error,
// so nothing but a Python exception ever leaves a C entry point. The one
// exception let through is the unwinding of a thread the interpreter ends:
// a thread that wants the interpreter lock back after finalization began is
// ended where it asks for it, without the lock, and must unwind to its end.
template <class F>
PyObject* guarded(F&& body) {
    try {
        return body();
    } catch (const ForcedUnwind&) {
        throw;
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
        return nullptr;
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "unexpected internal error");
        return nullptr;
    }
}

// Prefixes the pending exception's message with the name of the argument or
// attribute being converted ("argument 'path': ..."), keeping its type. Only
// a plain TypeError, ValueError or OverflowError is renamed; any other
// exception (a UnicodeEncodeError from the path's encoding, whatever a
// caller's __fspath__ or __index__ raised) is left pending unchanged.
void name_pending_error(const char* prefix, const char* name);

// An unsigned 64-bit value from any object with __index__; OverflowError for
// negative numbers or numbers of 2**64 and above, TypeError for non-integers.
bool to_u64(PyObject* object, const char* prefix, const char* name, std::uint64_t& out);

enum class EnumClass { ValidationProfile, FailureCategory };

// One of the enumeration classes of orlune._enums (borrowed), imported on the
// first call and kept in the module's state; null with the exception set if
// it cannot be had.
PyObject* enum_class(ModuleState& state, EnumClass which);

// A member of one of the enumeration classes: the class called with the value
// text.
PyObject* enum_member(ModuleState& state, EnumClass which, std::string_view value);

// ---------------------------------------------------------------------------
// Python objects holding one core value. `tp_alloc` zero-fills the memory; the
// value is constructed in place and destroyed in tp_dealloc.

template <class T>
struct Holder {
    PyObject_HEAD
    T value;
};

template <class T>
PyObject* wrap(PyTypeObject* type, T value) {
    if (type == nullptr) {
        // Only after the module's state was cleared at interpreter shutdown.
        PyErr_SetString(PyExc_RuntimeError, "the _orlune module has been cleared");
        return nullptr;
    }
    PyObject* self = type->tp_alloc(type, 0);
    if (self == nullptr) return nullptr;
    new (&reinterpret_cast<Holder<T>*>(self)->value) T(std::move(value));
    return self;
}

template <class T>
T& held(PyObject* self) {
    return reinterpret_cast<Holder<T>*>(self)->value;
}

template <class T>
void holder_dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    held<T>(self).~T();
    type->tp_free(self);
    Py_DECREF(type);
}

// ---------------------------------------------------------------------------
// Arguments of the entry functions

// `path`: a str or path-like object, as the native path's bytes (a new
// reference in `out`).
bool convert_path(PyObject* object, PyObject*& out);

// `data`: a bytes object (or subclass), read in place.
bool convert_data(PyObject* object, std::span<const std::uint8_t>& out);

// `limits`: None (the defaults) or a SafetyLimits of this module, copied.
bool convert_limits(const ModuleState& state, PyObject* object, SafetyLimits& out);

// `profile`: None (no profile), a str, or a member of ValidationProfile,
// which stands for its value; TypeError for anything else, ValueError for a
// text that names no profile.
bool convert_profile(ModuleState& state, PyObject* object, std::optional<ValidationProfile>& out);

}  // namespace orlune::python
