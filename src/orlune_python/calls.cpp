/*
 * Exposes the library's validation and declared-profile lookups as Python module functions. Each
 * call parses its arguments and converts the source, limits and profile under the interpreter lock
 * inside `guarded`. It then turns a path into plain text and drops its Python bytes, and runs the
 * library call through `without_gil` without touching any Python object. With the lock held again,
 * it raises the library's error or builds the return value. Path variants read the file inside the
 * unlocked section, and `add_functions` registers the method table on the module.
 */
#include "orlune_python/calls.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "orlune/api/lib.h"
#include "orlune_python/conversion.h"
#include "orlune_python/errors.h"
#include "orlune_python/report_types.h"

namespace orlune::python {

namespace {

// Chooses whether the first argument is converted as a filesystem path or as a bytes object, and
// which keyword list names it.
enum class Input { Path, Bytes };

// The arguments of one call, converted while the interpreter lock is held.
struct CallArguments {
    PyObject* path_bytes = nullptr;         // owned: the native path from PyUnicode_FSConverter
    std::span<const std::uint8_t> data;     // the caller's bytes object, read in place
    ValidationOptions options;

    CallArguments() = default;
    CallArguments(const CallArguments&) = delete;
    CallArguments& operator=(const CallArguments&) = delete;
    // Releases the path bytes if the call stopped before take_path_text; after that call the
    // pointer is null and Py_XDECREF does nothing.
    ~CallArguments() { Py_XDECREF(path_bytes); }
};

// Runs `work` with the interpreter lock released; false, with the Python
// error set, when it ran out of memory or failed unexpectedly. `work` must
// not touch a Python object.
template <class Work>
bool without_gil(Work&& work) {
    // Flags set inside the unlocked section and acted on only after the lock is back, because the
    // Python error functions need the lock.
    bool out_of_memory = false;
    bool failed = false;
    Py_BEGIN_ALLOW_THREADS
    try {
        work();
    } catch (const ForcedUnwind&) {
        // ForcedUnwind is let through unchanged rather than being reported as a failure.
        throw;
    } catch (const std::bad_alloc&) {
        out_of_memory = true;
    } catch (...) {
        failed = true;
    }
    Py_END_ALLOW_THREADS
    if (out_of_memory) {
        PyErr_NoMemory();
        return false;
    }
    if (failed) {
        PyErr_SetString(PyExc_RuntimeError, "unexpected internal error during validation");
        return false;
    }
    return true;
}

// The path as text. The bytes object is released while the lock is held: a
// thread ended at interpreter exit unwinds from where it asks for the lock
// back, and nothing it destroys on the way may be a Python object.
std::string take_path_text(CallArguments& call) {
    std::string text(PyBytes_AS_STRING(call.path_bytes), static_cast<std::size_t>(PyBytes_GET_SIZE(call.path_bytes)));
    Py_CLEAR(call.path_bytes);
    return text;
}

// One body serves all four validation entry points. Mode picks the library call and the return
// type (a bool for Lazy, a report object otherwise), and input picks how the first argument is
// converted. `format` names one object argument followed by keyword-only profile and limits, e.g.
// "O|$OO:validate_pdf", and its suffix names the function in argument errors.
template <ValidationMode Mode>
PyObject* run_validation(PyObject* module, PyObject* args, PyObject* kwargs, Input input, const char* format) {
    static char* path_keywords[] = {const_cast<char*>("path"), const_cast<char*>("profile"),
                                    const_cast<char*>("limits"), nullptr};
    static char* data_keywords[] = {const_cast<char*>("data"), const_cast<char*>("profile"),
                                    const_cast<char*>("limits"), nullptr};
    PyObject* source = nullptr;
    PyObject* profile = nullptr;
    PyObject* limits = nullptr;
    // The parsed references are borrowed from args and kwargs; an omitted optional argument stays
    // nullptr, which the converters treat like None.
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, format, input == Input::Path ? path_keywords : data_keywords,
                                     &source, &profile, &limits)) {
        return nullptr;
    }

    ModuleState& state = module_state(module);
    return guarded([&]() -> PyObject* {
        CallArguments call;
        // The order of conversion decides which error is reported when several arguments are bad:
        // the source first, then limits, then profile.
        if (input == Input::Path ? !convert_path(source, call.path_bytes) : !convert_data(source, call.data))
            return nullptr;
        if (!convert_limits(state, limits, call.options.limits)) return nullptr;
        if (!convert_profile(state, profile, call.options.profile)) return nullptr;

        // Empty for bytes input; for path input the same text later becomes the report's source.
        std::string path_text = input == Input::Path ? take_path_text(call) : std::string();

        using Outcome = std::conditional_t<Mode == ValidationMode::Lazy, ComplianceResult, ValidationReport>;
        // Filled only inside the unlocked section; it stays empty if the work ended without
        // reaching an emplace.
        std::optional<Result<Outcome, ValidationError>> result;

        // No Python object is touched below: `call.data` points into an
        // immutable bytes object that the caller's argument tuple keeps alive.
        const bool ran = without_gil([&] {
            // For path input this starts as the empty span in `call.data` and is pointed at the
            // file once it has been read.
            std::span<const std::uint8_t> bytes = call.data;
            // Owns the file's bytes for as long as the validation call reads them through `bytes`.
            std::optional<std::vector<std::uint8_t>> file;
            std::optional<ValidationError> read_error;
            if (input == Input::Path) {
                // The call's limits are passed to the file read as well as to the validation.
                auto read = read_file(std::filesystem::path(path_text), call.options.limits);
                if (read.ok()) {
                    file = std::move(read).value();
                    bytes = std::span<const std::uint8_t>(file->data(), file->size());
                } else {
                    read_error = std::move(read).error();
                }
            }
            if (read_error) {
                result.emplace(std::move(*read_error));
            } else if constexpr (Mode == ValidationMode::Lazy) {
                result.emplace(validate_bytes_lazy(bytes, call.options.profile, call.options.limits));
            } else {
                // The report variants pass ValidationMode::Exhaustive explicitly to the library.
                result.emplace(validate_bytes_with_mode(bytes, call.options.profile, call.options.limits,
                                                        ValidationMode::Exhaustive));
            }
        });
        // The Python error has already been set by without_gil.
        if (!ran) return nullptr;
        if (!result) {
            PyErr_SetString(PyExc_RuntimeError, "unexpected internal error during validation");
            return nullptr;
        }
        // A library error becomes a Python exception through raise_validation_error.
        if (!result->ok()) {
            raise_validation_error(state, result->error());
            return nullptr;
        }
        if constexpr (Mode == ValidationMode::Lazy) {
            // PyBool_FromLong returns a new reference to True or False.
            return PyBool_FromLong(result->value().is_compliant);
        } else {
            ValidationReport report = std::move(*result).value();
            // Only path reports get their source set here; a bytes report keeps whatever source
            // the library gave it.
            if (input == Input::Path) report.source = std::move(path_text);
            return new_report(state, std::move(report));
        }
    });
}

// The short codes of the profiles the document declares, read as the
// validation functions read a document.
PyObject* run_declared_profiles(PyObject* module, PyObject* args, PyObject* kwargs, Input input,
                                const char* format) {
    // Same flow as run_validation, minus the profile argument; the format is one object followed
    // by keyword-only limits, e.g. "O|$O:declared_profiles".
    static char* path_keywords[] = {const_cast<char*>("path"), const_cast<char*>("limits"), nullptr};
    static char* data_keywords[] = {const_cast<char*>("data"), const_cast<char*>("limits"), nullptr};
    PyObject* source = nullptr;
    PyObject* limits = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, format, input == Input::Path ? path_keywords : data_keywords,
                                     &source, &limits)) {
        return nullptr;
    }

    ModuleState& state = module_state(module);
    return guarded([&]() -> PyObject* {
        CallArguments call;
        if (input == Input::Path ? !convert_path(source, call.path_bytes) : !convert_data(source, call.data))
            return nullptr;
        if (!convert_limits(state, limits, call.options.limits)) return nullptr;

        std::string path_text = input == Input::Path ? take_path_text(call) : std::string();

        std::optional<Result<std::vector<ValidationProfile>, ValidationError>> result;

        const bool ran = without_gil([&] {
            if (input == Input::Path) {
                auto read = read_file(std::filesystem::path(path_text), call.options.limits);
                if (read.ok()) {
                    const std::vector<std::uint8_t> file = std::move(read).value();
                    result.emplace(declared_profiles_of(file, call.options.limits));
                } else {
                    result.emplace(std::move(read).error());
                }
            } else {
                // Bytes input is read from the caller's buffer in place, with no copy.
                result.emplace(declared_profiles_of(call.data, call.options.limits));
            }
        });
        if (!ran) return nullptr;
        if (!result) {
            PyErr_SetString(PyExc_RuntimeError, "unexpected internal error during validation");
            return nullptr;
        }
        if (!result->ok()) {
            raise_validation_error(state, result->error());
            return nullptr;
        }
        const std::vector<ValidationProfile>& profiles = result->value();
        // PyList_New leaves every slot null; each one is filled below by PyList_SET_ITEM, which
        // takes over the new reference.
        PyObject* list = PyList_New(static_cast<Py_ssize_t>(profiles.size()));
        if (list == nullptr) return nullptr;
        for (std::size_t i = 0; i < profiles.size(); ++i) {
            PyObject* code = py_text(short_code(profiles[i]));
            if (code == nullptr) {
                // Freeing the list releases the items already set and skips the slots that are
                // still null.
                Py_DECREF(list);
                return nullptr;
            }
            PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), code);
        }
        return list;
    });
}

// Each wrapper fixes the input kind and a format whose name after the colon appears in argument
// errors.
PyObject* declared_profiles(PyObject* module, PyObject* args, PyObject* kwargs) {
    return run_declared_profiles(module, args, kwargs, Input::Path, "O|$O:declared_profiles");
}

PyObject* declared_profiles_bytes(PyObject* module, PyObject* args, PyObject* kwargs) {
    return run_declared_profiles(module, args, kwargs, Input::Bytes, "O|$O:declared_profiles_bytes");
}

// The Lazy variants return True or False; the Exhaustive ones below return a report object.
PyObject* is_pdf_compliant(PyObject* module, PyObject* args, PyObject* kwargs) {
    return run_validation<ValidationMode::Lazy>(module, args, kwargs, Input::Path, "O|$OO:is_pdf_compliant");
}

PyObject* is_pdf_compliant_bytes(PyObject* module, PyObject* args, PyObject* kwargs) {
    return run_validation<ValidationMode::Lazy>(module, args, kwargs, Input::Bytes, "O|$OO:is_pdf_compliant_bytes");
}

PyObject* validate_pdf(PyObject* module, PyObject* args, PyObject* kwargs) {
    return run_validation<ValidationMode::Exhaustive>(module, args, kwargs, Input::Path, "O|$OO:validate_pdf");
}

PyObject* validate_pdf_bytes(PyObject* module, PyObject* args, PyObject* kwargs) {
    return run_validation<ValidationMode::Exhaustive>(module, args, kwargs, Input::Bytes, "O|$OO:validate_pdf_bytes");
}

// The profile argument's conversion on its own: the short code of the
// profile a call with this `profile` would validate against, None for None.
PyObject* parse_profile(PyObject* module, PyObject* args, PyObject* kwargs) {
    static char* keywords[] = {const_cast<char*>("profile"), nullptr};
    PyObject* profile = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O:parse_profile", keywords, &profile)) return nullptr;
    ModuleState& state = module_state(module);
    return guarded([&]() -> PyObject* {
        std::optional<ValidationProfile> parsed;
        // None comes back as success with no value, which is why None is returned below.
        if (!convert_profile(state, profile, parsed)) return nullptr;
        if (!parsed) Py_RETURN_NONE;
        return py_text(short_code(*parsed));
    });
}

// The limits argument's type check on its own: None when a call would take
// `limits`, the calls' TypeError otherwise. Callers that take the argument
// for many calls (the batch functions) check it once, up front.
PyObject* check_limits(PyObject* module, PyObject* limits) {
    // METH_O passes the argument in directly; the converted limits are thrown away and only the
    // type check matters.
    SafetyLimits converted;
    if (!convert_limits(module_state(module), limits, converted)) return nullptr;
    Py_RETURN_NONE;
}

// Turns a three-argument keywords function into the PyCFunction type that the method table stores,
// passing through a plain function pointer type between the two signatures; METH_KEYWORDS makes
// Python call it with all three arguments.
template <PyObject* (*F)(PyObject*, PyObject*, PyObject*)>
PyCFunction keywords_function() {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(F));
}

// Each docstring begins with a signature line ended by "--" and a blank line, which Python reads
// as the function's __text_signature__; the table ends with an all-null sentinel.
PyMethodDef module_functions[] = {
    {"is_pdf_compliant", keywords_function<is_pdf_compliant>(), METH_VARARGS | METH_KEYWORDS,
     "is_pdf_compliant(path, *, profile=None, limits=None)\n--\n\n"},
    {"is_pdf_compliant_bytes", keywords_function<is_pdf_compliant_bytes>(), METH_VARARGS | METH_KEYWORDS,
     "is_pdf_compliant_bytes(data, *, profile=None, limits=None)\n--\n\n"},
    {"validate_pdf", keywords_function<validate_pdf>(), METH_VARARGS | METH_KEYWORDS,
     "validate_pdf(path, *, profile=None, limits=None)\n--\n\n"},
    {"validate_pdf_bytes", keywords_function<validate_pdf_bytes>(), METH_VARARGS | METH_KEYWORDS,
     "validate_pdf_bytes(data, *, profile=None, limits=None)\n--\n\n"},
    {"declared_profiles", keywords_function<declared_profiles>(), METH_VARARGS | METH_KEYWORDS,
     "declared_profiles(path, *, limits=None)\n--\n\n"
     "The short codes of the profiles the file's XMP metadata declares, PDF/A first, then PDF/UA\n"
     "([\"2b\", \"ua1\"] for a file that is both); [] when it declares none. Raises what validate_pdf\n"
     "raises for the file: OSError, ParseError, SafetyLimitError, and ProfileError when a declaration\n"
     "does not identify a supported profile."},
    {"declared_profiles_bytes", keywords_function<declared_profiles_bytes>(), METH_VARARGS | METH_KEYWORDS,
     "declared_profiles_bytes(data, *, limits=None)\n--\n\n"
     "declared_profiles for a document held in a bytes object."},
    {"parse_profile", keywords_function<parse_profile>(), METH_VARARGS | METH_KEYWORDS,
     "parse_profile(profile)\n--\n\n"
     "The short code of a profile (\"PDF/A-2b\" gives \"2b\", \"PDF/UA-1\" gives \"ua1\"), spelled as reports\n"
     "spell it; None for None. Takes what the profile argument of the validation functions takes and\n"
     "raises what they raise for it: ValueError for an unknown name, TypeError for other types."},
    {"_check_limits", check_limits, METH_O,
     "_check_limits(limits)\n--\n\n"
     "None if the limits argument of the validation functions takes `limits`; raises their TypeError if not."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// PyModule_AddFunctions returns 0 on success, so a false result leaves the Python error set.
bool add_functions(PyObject* module) { return PyModule_AddFunctions(module, module_functions) == 0; }

}  // namespace orlune::python
