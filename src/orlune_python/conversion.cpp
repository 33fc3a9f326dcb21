/*
 * Converts Python arguments into the library's types for the module's functions, and builds Python
 * text from library strings. Each converter returns false with a Python error set. Argument errors
 * are reworded through name_pending_error to say which argument was at fault. The enum classes are
 * imported from orlune._enums on first use and cached in the module state; once the state is
 * cleared, they are not imported again.
 */
#include "orlune_python/conversion.h"

#include <cstddef>
#include <string>

namespace orlune::python {

// Invalid UTF-8 becomes U+FFFD instead of failing, so a bad byte never makes this return null.
PyObject* py_text(std::string_view text) {
    return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

namespace {

// The exceptions that are nothing but a message and so can be raised again
// with a longer one. Anything else is left as it was raised: a
// UnicodeEncodeError (whose constructor takes five arguments), an OSError
// with its errno, or whatever a caller's __fspath__ or __index__ raised, with
// attributes and a constructor of its own.
bool is_plain_message_error(PyObject* type) {
    return type == PyExc_TypeError || type == PyExc_ValueError || type == PyExc_OverflowError;
}

}  // namespace

// Prefixes the pending error's message with the argument's role and name. With prefix "argument"
// and name "path", a TypeError reading X becomes a TypeError reading "argument 'path': X". Errors
// of other types, and any whose text cannot be taken, are restored unchanged, and PyObject_Str's
// own failure is cleared.
void name_pending_error(const char* prefix, const char* name) {
#if PY_VERSION_HEX >= 0x030C0000
    PyObject* value = PyErr_GetRaisedException();
    if (value == nullptr) return;
    // Borrowed: a built-in class whenever it is used below, which outlives `value`.
    PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(value));
    PyObject* text = is_plain_message_error(type) ? PyObject_Str(value) : nullptr;
    if (text == nullptr) {
        PyErr_Clear();
        PyErr_SetRaisedException(value);
        return;
    }
    Py_DECREF(value);
#else
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    if (type == nullptr) return;
    // Normalizing makes `value` an exception instance, so str() gives its message.
    PyErr_NormalizeException(&type, &value, &traceback);
    PyObject* text = is_plain_message_error(type) && value != nullptr ? PyObject_Str(value) : nullptr;
    if (text == nullptr) {
        PyErr_Clear();
        PyErr_Restore(type, value, traceback);
        return;
    }
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    Py_DECREF(type);  // a built-in class, which outlives this call
#endif
    PyErr_Format(type, "%s '%s': %U", prefix, name, text);
    Py_DECREF(text);
}

bool to_u64(PyObject* object, const char* prefix, const char* name, std::uint64_t& out) {
    // Accepts ints and objects with __index__; other types fail with TypeError, which is then
    // renamed.
    PyObject* index = PyNumber_Index(object);
    if (index == nullptr) {
        name_pending_error(prefix, name);
        return false;
    }
    unsigned long long value = PyLong_AsUnsignedLongLong(index);
    Py_DECREF(index);
    // -1 is also the result for 2**64-1, so only a pending error marks failure; negative or larger
    // values raise OverflowError.
    if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        name_pending_error(prefix, name);
        return false;
    }
    out = static_cast<std::uint64_t>(value);
    return true;
}

PyObject* enum_class(ModuleState& state, EnumClass which) {
    // A reference to the cache field itself, so assigning to `slot` fills the module state.
    PyObject*& slot = which == EnumClass::ValidationProfile ? state.validation_profile : state.failure_category;
    if (slot != nullptr) return slot;
    if (state.cleared) {
        PyErr_SetString(PyExc_RuntimeError, "the _orlune module has been cleared");
        return nullptr;
    }
    PyObject* enums = PyImport_ImportModule("orlune._enums");
    if (enums == nullptr) return nullptr;
    PyObject* found =
        PyObject_GetAttrString(enums, which == EnumClass::ValidationProfile ? "ValidationProfile" : "FailureCategory");
    Py_DECREF(enums);
    if (found == nullptr) return nullptr;
    // The import may have let another thread run and fill the slot first.
    if (slot == nullptr) {
        // The state keeps the reference that came from the attribute lookup.
        slot = found;
    } else {
        Py_DECREF(found);
    }
    return slot;
}

PyObject* enum_member(ModuleState& state, EnumClass which, std::string_view value) {
    PyObject* cls = enum_class(state, which);
    if (cls == nullptr) return nullptr;
    PyObject* text = py_text(value);
    if (text == nullptr) return nullptr;
    // Calls the class with the text as its only argument; a text that names no member fails with
    // the class's own error.
    PyObject* member = PyObject_CallOneArg(cls, text);
    Py_DECREF(text);
    return member;
}

bool convert_path(PyObject* object, PyObject*& out) {
    // On success `out` holds a new bytes reference, which the caller owns.
    if (!PyUnicode_FSConverter(object, &out)) {
        // Reset so that the caller's later Py_XDECREF has nothing to release.
        out = nullptr;
        name_pending_error("argument", "path");
        return false;
    }
    return true;
}

bool convert_data(PyObject* object, std::span<const std::uint8_t>& out) {
    // Subclasses of bytes pass; bytearray, memoryview and other buffers do not.
    if (!PyBytes_Check(object)) {
        PyErr_Format(PyExc_TypeError, "argument 'data': expected bytes, not %.200s", Py_TYPE(object)->tp_name);
        return false;
    }
    // The span borrows the object's buffer and is valid only while the object is alive.
    out = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(object)),
                                        static_cast<std::size_t>(PyBytes_GET_SIZE(object)));
    return true;
}

bool convert_limits(const ModuleState& state, PyObject* object, SafetyLimits& out) {
    // nullptr stands for an omitted keyword; in that case and for None, `out` is left as it was.
    if (object == nullptr || object == Py_None) return true;
    // A null type in the state fails every object with the same TypeError.
    if (state.safety_limits_type == nullptr || !PyObject_TypeCheck(object, state.safety_limits_type)) {
        PyErr_Format(PyExc_TypeError, "argument 'limits': expected SafetyLimits, not %.200s",
                     Py_TYPE(object)->tp_name);
        return false;
    }
    out = held<SafetyLimits>(object);
    return true;
}

bool convert_profile(ModuleState& state, PyObject* object, std::optional<ValidationProfile>& out) {
    if (object == nullptr || object == Py_None) return true;

    PyObject* text = nullptr;  // owned
    if (PyUnicode_Check(object)) {
        // Both branches end with an owned reference in `text`, which is released exactly once on
        // every path below.
        Py_INCREF(object);
        text = object;
    } else {
        PyObject* profile_class = enum_class(state, EnumClass::ValidationProfile);
        if (profile_class == nullptr) return false;
        // Returns -1 with an error set when the instance check itself raises.
        int is_member = PyObject_IsInstance(object, profile_class);
        if (is_member < 0) return false;
        if (!is_member) {
            PyErr_SetString(PyExc_TypeError, "profile must be a ValidationProfile, a string, or None");
            return false;
        }
        text = PyObject_GetAttrString(object, "value");
        if (text == nullptr) return false;
        if (!PyUnicode_Check(text)) {
            PyErr_Format(PyExc_TypeError, "profile value must be a string, not %.200s", Py_TYPE(text)->tp_name);
            Py_DECREF(text);
            return false;
        }
    }

    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size);
    if (utf8 == nullptr) {
        Py_DECREF(text);
        return false;
    }
    const std::string_view input(utf8, static_cast<std::size_t>(size));
    // Empty when the text names no profile; `out` is written only for input that is not None.
    out = parse_validation_profile(input);
    if (!out) {
        // The text exactly as given, surrounding spaces and NULs included.
        PyObject* message = py_text(ParseValidationProfileError{std::string(input)}.message());
        // If the message cannot be built, py_text's own error is left pending instead.
        if (message != nullptr) {
            PyErr_SetObject(PyExc_ValueError, message);
            Py_DECREF(message);
        }
    }
    Py_DECREF(text);
    return out.has_value();
}

}  // namespace orlune::python
