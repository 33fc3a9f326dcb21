// The _orlune extension module: the four entry functions, the exception
// classes, argument conversion, and the read-only classes that expose a
// finished report to Python. Written against the CPython C API directly.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "orlune/api/lib.h"
#include "orlune/base/text_format.h"

namespace {

// ---------------------------------------------------------------------------
// Type objects, created on the first execution of the module and kept for the
// life of the process. Nothing else in this file holds state between calls.

PyObject* g_validation_error = nullptr;
PyObject* g_parse_error = nullptr;
PyObject* g_safety_limit_error = nullptr;
PyObject* g_profile_error = nullptr;

// Each type slot is filled once by module_exec. The getters that build child objects
// (failure_object_id, report_rules, report_failures and others) read these slots, so they rely on
// the module having been executed.
PyTypeObject* g_safety_limits_type = nullptr;
PyTypeObject* g_object_id_type = nullptr;
PyTypeObject* g_failure_type = nullptr;
PyTypeObject* g_counts_type = nullptr;
PyTypeObject* g_check_counts_type = nullptr;
PyTypeObject* g_document_type = nullptr;
PyTypeObject* g_report_type = nullptr;

// Imported again on each use. After the first import, Python serves it from sys.modules.
constexpr const char* kEnumsModule = "orlune._enums";

// ---------------------------------------------------------------------------
// Small helpers.

// Text produced by the core is UTF-8; anything that is not (bytes echoed from
// a hostile file) is shown with replacement characters rather than failing.
PyObject* py_text(std::string_view text) {
    // The size is cast to Py_ssize_t because the decoder takes a signed length.
    return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

const char* bool_text(bool value) { return value ? "true" : "false"; }

// Runs `body` and turns a C++ exception escaping from it into a Python error,
// so nothing but a Python exception ever leaves a C entry point.
template <class F>
PyObject* guarded(F&& body) {
    try {
        return body();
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
// attribute being converted, keeping the exception type.
void name_pending_error(const char* prefix, const char* name) {
#if PY_VERSION_HEX >= 0x030C0000
    // From 3.12 the pending exception is a single normalized object, and its type is taken as a
    // new reference so that both branches end up owning `type` and `value`.
    PyObject* value = PyErr_GetRaisedException();
    PyObject* type = value ? Py_NewRef(reinterpret_cast<PyObject*>(Py_TYPE(value))) : nullptr;
#else
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    // Normalizing turns a lazily set error (type plus raw value) into an instance, so that
    // PyObject_Str gives the real message. The traceback is dropped.
    PyErr_NormalizeException(&type, &value, &traceback);
    Py_XDECREF(traceback);
#endif
    PyObject* text = value ? PyObject_Str(value) : nullptr;
    // Either nothing was pending or str() of the exception failed. The fallback keeps the original
    // type, or TypeError when there was none, and reports only the name.
    if (text == nullptr) {
        PyErr_Clear();
        PyErr_Format(type ? type : PyExc_TypeError, "%s '%s': conversion failed", prefix, name);
    } else {
        // PyErr_Format replaces the pending error, so the original exception object is released
        // below. Example: a TypeError "an integer is required" for argument 'limits' becomes
        // TypeError "argument 'limits': an integer is required".
        PyErr_Format(type, "%s '%s': %U", prefix, name, text);
        Py_DECREF(text);
    }
    Py_XDECREF(type);
    Py_XDECREF(value);
}

// An unsigned 64-bit value from any object with __index__; OverflowError for
// negative numbers or numbers of 2**64 and above, TypeError for non-integers.
bool to_u64(PyObject* object, const char* prefix, const char* name, std::uint64_t& out) {
    // PyNumber_Index accepts int and any object with __index__ and raises TypeError for everything
    // else, including float.
    PyObject* index = PyNumber_Index(object);
    if (index == nullptr) {
        name_pending_error(prefix, name);
        return false;
    }
    // Negative values and values of 2**64 or more raise OverflowError here.
    unsigned long long value = PyLong_AsUnsignedLongLong(index);
    Py_DECREF(index);
    // An all-ones result is also the valid value 2**64-1, so PyErr_Occurred decides whether it
    // signals an error. Example: 18446744073709551615 converts without error.
    if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        name_pending_error(prefix, name);
        return false;
    }
    out = static_cast<std::uint64_t>(value);
    return true;
}

bool add_object(PyObject* module, const char* name, PyObject* object) {
    // PyModule_AddObject steals the reference only on success. The extra reference taken here is
    // given back on failure, so the caller's own reference, such as a global slot, survives either
    // way.
    Py_INCREF(object);
    if (PyModule_AddObject(module, name, object) < 0) {
        Py_DECREF(object);
        return false;
    }
    return true;
}

// Python objects holding one C++ value. `tp_alloc` zero-fills the memory; the
// value is constructed in place and destroyed in tp_dealloc.
template <class T>
struct Holder {
    PyObject_HEAD
    T value;
};

template <class T>
PyObject* wrap(PyTypeObject* type, T value) {
    // tp_alloc returns zero-filled memory with a reference to the type already taken for heap
    // types. The value is then constructed in place, because zeroed bytes are not a valid T.
    PyObject* self = type->tp_alloc(type, 0);
    if (self == nullptr) return nullptr;
    // If T's copy or move constructor throws here, the allocated object is left behind. Callers
    // that copy strings or vectors therefore run inside guarded.
    new (&reinterpret_cast<Holder<T>*>(self)->value) T(std::move(value));
    return self;
}

template <class T>
T& held(PyObject* self) {
    // Precondition: `self` must be an instance of a type whose spec was sized with Holder<T> for
    // this same T.
    return reinterpret_cast<Holder<T>*>(self)->value;
}

template <class T>
void holder_dealloc(PyObject* self) {
    // The type is read before tp_free, because the object's memory is gone afterwards. Instances
    // of heap types own a reference to their type, which is released last.
    PyTypeObject* type = Py_TYPE(self);
    held<T>(self).~T();
    type->tp_free(self);
    Py_DECREF(type);
}

#ifndef Py_TPFLAGS_DISALLOW_INSTANTIATION
// Before 3.10 a heap type without tp_new inherits object's; refuse explicitly.
PyObject* refuse_new(PyTypeObject* type, PyObject*, PyObject*) {
    // Used as tp_new on the interpreters that lack the no-instantiation flag, so that Python code
    // cannot create uninitialised holders.
    PyErr_Format(PyExc_TypeError, "cannot create '%s' instances", type->tp_name);
    return nullptr;
}
// The two macros let each type spec below be written once. One variant adds the refusing slot, the
// other adds the type flag.
#define ORLUNE_NO_INSTANCES_FLAG 0
#define ORLUNE_NO_INSTANCES_SLOT {Py_tp_new, reinterpret_cast<void*>(refuse_new)},
#else
#define ORLUNE_NO_INSTANCES_FLAG Py_TPFLAGS_DISALLOW_INSTANTIATION
#define ORLUNE_NO_INSTANCES_SLOT
#endif

// The enumeration member of orlune._enums.<enum_name> whose value is `value`.
PyObject* python_enum_value(const char* enum_name, std::string_view value) {
    // Each lookup imports the module and fetches the class again. The result is a new reference to
    // the member, or null with the error set.
    PyObject* module = PyImport_ImportModule(kEnumsModule);
    if (module == nullptr) return nullptr;
    PyObject* enum_class = PyObject_GetAttrString(module, enum_name);
    Py_DECREF(module);
    if (enum_class == nullptr) return nullptr;
    PyObject* text = py_text(value);
    if (text == nullptr) {
        Py_DECREF(enum_class);
        return nullptr;
    }
    // Calling an Enum class with a value returns the matching member or raises ValueError, so a
    // text unknown to the Python enumeration becomes an exception at attribute access.
    PyObject* member = PyObject_CallOneArg(enum_class, text);
    Py_DECREF(text);
    Py_DECREF(enum_class);
    return member;
}

std::string_view category_value(orlune::FailureCategory category) {
    // Every category other than Metadata maps to "conformance".
    return category == orlune::FailureCategory::Metadata ? "metadata" : "conformance";
}

// ---------------------------------------------------------------------------
// SafetyLimits

using LimitsObject = Holder<orlune::SafetyLimits>;
using LimitField = std::uint64_t orlune::SafetyLimits::*;

// One row per limit. `field` is a pointer to the SafetyLimits member, which lets the constructor,
// getters, setters, repr and class defaults share one table.
struct LimitDescriptor {
    const char* name;
    const char* default_name;
    LimitField field;
    std::uint64_t default_value;
};

// The row order must match the keyword list in limits_new, the twelve O's of its format string and
// the twelve ORLUNE_LIMIT entries, because all of them index this table by position.
constexpr LimitDescriptor kLimits[] = {
    {"max_input_size", "DEFAULT_MAX_INPUT_SIZE", &orlune::SafetyLimits::max_input_size,
     orlune::SafetyLimits::DEFAULT_MAX_INPUT_SIZE},
    {"max_decoded_stream_size", "DEFAULT_MAX_DECODED_STREAM_SIZE", &orlune::SafetyLimits::max_decoded_stream_size,
     orlune::SafetyLimits::DEFAULT_MAX_DECODED_STREAM_SIZE},
    {"max_total_decoded_content_size", "DEFAULT_MAX_TOTAL_DECODED_CONTENT_SIZE",
     &orlune::SafetyLimits::max_total_decoded_content_size,
     orlune::SafetyLimits::DEFAULT_MAX_TOTAL_DECODED_CONTENT_SIZE},
    {"max_form_invocations", "DEFAULT_MAX_FORM_INVOCATIONS", &orlune::SafetyLimits::max_form_invocations,
     orlune::SafetyLimits::DEFAULT_MAX_FORM_INVOCATIONS},
    {"max_object_count", "DEFAULT_MAX_OBJECT_COUNT", &orlune::SafetyLimits::max_object_count,
     orlune::SafetyLimits::DEFAULT_MAX_OBJECT_COUNT},
    {"max_reference_depth", "DEFAULT_MAX_REFERENCE_DEPTH", &orlune::SafetyLimits::max_reference_depth,
     orlune::SafetyLimits::DEFAULT_MAX_REFERENCE_DEPTH},
    {"max_xref_revisions", "DEFAULT_MAX_XREF_REVISIONS", &orlune::SafetyLimits::max_xref_revisions,
     orlune::SafetyLimits::DEFAULT_MAX_XREF_REVISIONS},
    {"max_table_span", "DEFAULT_MAX_TABLE_SPAN", &orlune::SafetyLimits::max_table_span,
     orlune::SafetyLimits::DEFAULT_MAX_TABLE_SPAN},
    {"max_table_grid_rows", "DEFAULT_MAX_TABLE_GRID_ROWS", &orlune::SafetyLimits::max_table_grid_rows,
     orlune::SafetyLimits::DEFAULT_MAX_TABLE_GRID_ROWS},
    {"max_table_grid_columns", "DEFAULT_MAX_TABLE_GRID_COLUMNS", &orlune::SafetyLimits::max_table_grid_columns,
     orlune::SafetyLimits::DEFAULT_MAX_TABLE_GRID_COLUMNS},
    {"max_table_grid_cells", "DEFAULT_MAX_TABLE_GRID_CELLS", &orlune::SafetyLimits::max_table_grid_cells,
     orlune::SafetyLimits::DEFAULT_MAX_TABLE_GRID_CELLS},
    {"max_unicode_cmap_mappings", "DEFAULT_MAX_UNICODE_CMAP_MAPPINGS",
     &orlune::SafetyLimits::max_unicode_cmap_mappings, orlune::SafetyLimits::DEFAULT_MAX_UNICODE_CMAP_MAPPINGS},
};
constexpr std::size_t kLimitCount = sizeof(kLimits) / sizeof(kLimits[0]);
// Ties the table length to the fixed-width format string and getset list, which cannot follow it
// by themselves.
static_assert(kLimitCount == 12);

PyObject* limits_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    // Same order as kLimits: values[i] is converted into kLimits[i].field.
    static char* keywords[] = {
        const_cast<char*>("max_input_size"),          const_cast<char*>("max_decoded_stream_size"),
        const_cast<char*>("max_total_decoded_content_size"), const_cast<char*>("max_form_invocations"),
        const_cast<char*>("max_object_count"),        const_cast<char*>("max_reference_depth"),
        const_cast<char*>("max_xref_revisions"),      const_cast<char*>("max_table_span"),
        const_cast<char*>("max_table_grid_rows"),     const_cast<char*>("max_table_grid_columns"),
        const_cast<char*>("max_table_grid_cells"),    const_cast<char*>("max_unicode_cmap_mappings"),
        nullptr};
    PyObject* values[kLimitCount] = {};
    // "|$" makes every limit optional and keyword-only. Omitted ones stay null in `values`.
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|$OOOOOOOOOOOO:SafetyLimits", keywords, &values[0], &values[1],
                                     &values[2], &values[3], &values[4], &values[5], &values[6], &values[7],
                                     &values[8], &values[9], &values[10], &values[11])) {
        return nullptr;
    }
    // Starts from a default-constructed SafetyLimits, so an omitted limit or one passed as None
    // keeps its default.
    orlune::SafetyLimits limits;
    for (std::size_t i = 0; i < kLimitCount; ++i) {
        if (values[i] == nullptr || values[i] == Py_None) continue;
        // The first bad value stops construction. Its error is prefixed with the keyword, for
        // example "argument 'max_object_count': ...".
        if (!to_u64(values[i], "argument", kLimits[i].name, limits.*kLimits[i].field)) return nullptr;
    }
    // Passed by value, so wrap copies the limits into the new object.
    return wrap(type, limits);
}

PyObject* limits_get(PyObject* self, void* closure) {
    // The closure is the kLimits row that the getset entry was built with.
    auto* descriptor = static_cast<const LimitDescriptor*>(closure);
    return PyLong_FromUnsignedLongLong(held<orlune::SafetyLimits>(self).*descriptor->field);
}

int limits_set(PyObject* self, PyObject* value, void* closure) {
    auto* descriptor = static_cast<const LimitDescriptor*>(closure);
    // A null value means `del obj.attr`, which is refused so that every field always holds a
    // number.
    if (value == nullptr) {
        PyErr_Format(PyExc_AttributeError, "cannot delete attribute '%s'", descriptor->name);
        return -1;
    }
    std::uint64_t converted = 0;
    // The field is written only after a successful conversion, so a failed assignment leaves the
    // old value.
    if (!to_u64(value, "attribute", descriptor->name, converted)) return -1;
    held<orlune::SafetyLimits>(self).*descriptor->field = converted;
    return 0;
}

PyObject* limits_repr(PyObject* self) {
    // Wrapped in guarded because the string building can throw std::bad_alloc.
    return guarded([&]() -> PyObject* {
        const auto& limits = held<orlune::SafetyLimits>(self);
        std::string text = "SafetyLimits(";
        for (std::size_t i = 0; i < kLimitCount; ++i) {
            if (i) text.append(", ");
            text.append(kLimits[i].name).append("=").append(std::to_string(limits.*kLimits[i].field));
        }
        text.push_back(')');
        return py_text(text);
    });
}

PyObject* limits_unlimited(PyObject*, PyObject*) {
    // Uses the global type rather than the class it was called on. The type has no subclass flag,
    // so the two are the same.
    return wrap(g_safety_limits_type, orlune::SafetyLimits::unlimited());
}

PyMethodDef limits_methods[] = {
    {"unlimited", limits_unlimited, METH_NOARGS | METH_STATIC,
     "unlimited()\n--\n\nDisable all configurable safety limits. Use only with trusted files."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef limits_getset[] = {
#define ORLUNE_LIMIT(i) \
    {kLimits[i].name, limits_get, limits_set, nullptr, const_cast<LimitDescriptor*>(&kLimits[i])}
    ORLUNE_LIMIT(0), ORLUNE_LIMIT(1), ORLUNE_LIMIT(2),  ORLUNE_LIMIT(3),
    ORLUNE_LIMIT(4), ORLUNE_LIMIT(5), ORLUNE_LIMIT(6),  ORLUNE_LIMIT(7),
    ORLUNE_LIMIT(8), ORLUNE_LIMIT(9), ORLUNE_LIMIT(10), ORLUNE_LIMIT(11),
#undef ORLUNE_LIMIT
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot limits_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(limits_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(holder_dealloc<orlune::SafetyLimits>)},
    {Py_tp_repr, reinterpret_cast<void*>(limits_repr)},
    {Py_tp_getset, limits_getset},
    {Py_tp_methods, limits_methods},
    {Py_tp_doc, const_cast<char*>(
                    "SafetyLimits(*, max_input_size=None, max_decoded_stream_size=None, "
                    "max_total_decoded_content_size=None, max_form_invocations=None, max_object_count=None, "
                    "max_reference_depth=None, max_xref_revisions=None, max_table_span=None, "
                    "max_table_grid_rows=None, max_table_grid_columns=None, max_table_grid_cells=None, "
                    "max_unicode_cmap_mappings=None)\n--\n\n")},
    {0, nullptr},
};

// Without Py_TPFLAGS_BASETYPE the class cannot be subclassed. It is the only class here that
// Python code can instantiate.
PyType_Spec limits_spec = {"_orlune.SafetyLimits", sizeof(LimitsObject), 0, Py_TPFLAGS_DEFAULT, limits_slots};

// ---------------------------------------------------------------------------
// PdfObjectId

PyObject* object_id_object_number(PyObject* self, void*) {
    return PyLong_FromUnsignedLong(held<orlune::PdfObjectId>(self).object_number);
}

PyObject* object_id_generation(PyObject* self, void*) {
    return PyLong_FromUnsignedLong(held<orlune::PdfObjectId>(self).generation);
}

PyObject* object_id_repr(PyObject* self) {
    const auto& id = held<orlune::PdfObjectId>(self);
    // The fields are cast to unsigned long to match the %lu specifier of PyUnicode_FromFormat.
    return PyUnicode_FromFormat("PdfObjectId(%lu, %lu)", static_cast<unsigned long>(id.object_number),
                                static_cast<unsigned long>(id.generation));
}

PyGetSetDef object_id_getset[] = {
    {"object_number", object_id_object_number, nullptr, nullptr, nullptr},
    {"generation", object_id_generation, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot object_id_slots[] = {
    ORLUNE_NO_INSTANCES_SLOT
    {Py_tp_dealloc, reinterpret_cast<void*>(holder_dealloc<orlune::PdfObjectId>)},
    {Py_tp_repr, reinterpret_cast<void*>(object_id_repr)},
    {Py_tp_getset, object_id_getset},
    {0, nullptr},
};

PyType_Spec object_id_spec = {"_orlune.PdfObjectId", sizeof(Holder<orlune::PdfObjectId>), 0,
                              Py_TPFLAGS_DEFAULT | ORLUNE_NO_INSTANCES_FLAG, object_id_slots};

// ---------------------------------------------------------------------------
// ValidationFailure

PyObject* failure_rule_id(PyObject* self, void*) { return py_text(held<orlune::ValidationFailure>(self).rule_id); }

PyObject* failure_message(PyObject* self, void*) { return py_text(held<orlune::ValidationFailure>(self).message); }

PyObject* failure_object_id(PyObject* self, void*) {
    const auto& failure = held<orlune::ValidationFailure>(self);
    if (!failure.object_id) Py_RETURN_NONE;
    // Each access builds a new PdfObjectId holding a copy, so two reads give equal but distinct
    // objects.
    return wrap(g_object_id_type, *failure.object_id);
}

PyObject* failure_category(PyObject* self, void*) {
    // Imports orlune._enums and looks up the member on every access. Import or lookup errors reach
    // the caller as the attribute's exception.
    return python_enum_value("FailureCategory", category_value(held<orlune::ValidationFailure>(self).category));
}

PyObject* failure_repr(PyObject* self) {
    return guarded([&]() -> PyObject* {
        const auto& failure = held<orlune::ValidationFailure>(self);
        // Uses category_display, not category_value, so the repr text need not match the enum
        // value.
        return py_text(orlune::format_text("ValidationFailure(rule_id={}, category={}, message={})",
                                           orlune::debug_quoted(failure.rule_id),
                                           orlune::category_display(failure.category),
                                           orlune::debug_quoted(failure.message)));
    });
}

PyGetSetDef failure_getset[] = {
    {"rule_id", failure_rule_id, nullptr, nullptr, nullptr},
    {"message", failure_message, nullptr, nullptr, nullptr},
    {"object_id", failure_object_id, nullptr, nullptr, nullptr},
    {"category", failure_category, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot failure_slots[] = {
    ORLUNE_NO_INSTANCES_SLOT
    {Py_tp_dealloc, reinterpret_cast<void*>(holder_dealloc<orlune::ValidationFailure>)},
    {Py_tp_repr, reinterpret_cast<void*>(failure_repr)},
    {Py_tp_getset, failure_getset},
    {0, nullptr},
};

PyType_Spec failure_spec = {"_orlune.ValidationFailure", sizeof(Holder<orlune::ValidationFailure>), 0,
                            Py_TPFLAGS_DEFAULT | ORLUNE_NO_INSTANCES_FLAG, failure_slots};

// ---------------------------------------------------------------------------
// ValidationCounts and ValidationCheckCounts

PyObject* counts_total(PyObject* self, void*) {
    // Counts are returned as Python ints built from size_t.
    return PyLong_FromSize_t(held<orlune::ValidationCounts>(self).total);
}
PyObject* counts_passed(PyObject* self, void*) {
    return PyLong_FromSize_t(held<orlune::ValidationCounts>(self).passed);
}
PyObject* counts_failed(PyObject* self, void*) {
    return PyLong_FromSize_t(held<orlune::ValidationCounts>(self).failed);
}

PyObject* counts_repr(PyObject* self) {
    return guarded([&]() -> PyObject* {
        const auto& counts = held<orlune::ValidationCounts>(self);
        return py_text(orlune::format_text("ValidationCounts(total={}, passed={}, failed={})", counts.total,
                                           counts.passed, counts.failed));
    });
}

PyGetSetDef counts_getset[] = {
    {"total", counts_total, nullptr, nullptr, nullptr},
    {"passed", counts_passed, nullptr, nullptr, nullptr},
    {"failed", counts_failed, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot counts_slots[] = {
    ORLUNE_NO_INSTANCES_SLOT
    {Py_tp_dealloc, reinterpret_cast<void*>(holder_dealloc<orlune::ValidationCounts>)},
    {Py_tp_repr, reinterpret_cast<void*>(counts_repr)},
    {Py_tp_getset, counts_getset},
    {0, nullptr},
};

PyType_Spec counts_spec = {"_orlune.ValidationCounts", sizeof(Holder<orlune::ValidationCounts>), 0,
                           Py_TPFLAGS_DEFAULT | ORLUNE_NO_INSTANCES_FLAG, counts_slots};

PyObject* check_counts_failed(PyObject* self, void*) {
    return PyLong_FromUnsignedLongLong(held<orlune::ValidationCheckCounts>(self).failed);
}

PyObject* check_counts_repr(PyObject* self) {
    // The cast matches %llu whatever integer type `failed` is declared with.
    return PyUnicode_FromFormat("ValidationCheckCounts(failed=%llu)",
                                static_cast<unsigned long long>(held<orlune::ValidationCheckCounts>(self).failed));
}

PyGetSetDef check_counts_getset[] = {
    {"failed", check_counts_failed, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot check_counts_slots[] = {
    ORLUNE_NO_INSTANCES_SLOT
    {Py_tp_dealloc, reinterpret_cast<void*>(holder_dealloc<orlune::ValidationCheckCounts>)},
    {Py_tp_repr, reinterpret_cast<void*>(check_counts_repr)},
    {Py_tp_getset, check_counts_getset},
    {0, nullptr},
};

PyType_Spec check_counts_spec = {"_orlune.ValidationCheckCounts", sizeof(Holder<orlune::ValidationCheckCounts>), 0,
                                 Py_TPFLAGS_DEFAULT | ORLUNE_NO_INSTANCES_FLAG, check_counts_slots};

// ---------------------------------------------------------------------------
// PdfDocument: the four document facts a report exposes.


PyObject* document_version(PyObject* self, void*) { return py_text(held<orlune::DocumentFacts>(self).version); }
// PyBool_FromLong returns the shared True or False object.
PyObject* document_encrypted(PyObject* self, void*) { return PyBool_FromLong(held<orlune::DocumentFacts>(self).encrypted); }
PyObject* document_page_count(PyObject* self, void*) {
    return PyLong_FromUnsignedLongLong(held<orlune::DocumentFacts>(self).page_count);
}
PyObject* document_object_count(PyObject* self, void*) {
    return PyLong_FromUnsignedLongLong(held<orlune::DocumentFacts>(self).object_count);
}

PyObject* document_repr(PyObject* self) {
    return guarded([&]() -> PyObject* {
        const auto& facts = held<orlune::DocumentFacts>(self);
        // bool_text gives lowercase true and false, not Python's True and False.
        return py_text(orlune::format_text("PdfDocument(version={}, encrypted={}, page_count={}, object_count={})",
                                           orlune::debug_quoted(facts.version), bool_text(facts.encrypted),
                                           facts.page_count, facts.object_count));
    });
}

PyGetSetDef document_getset[] = {
    {"version", document_version, nullptr, nullptr, nullptr},
    {"encrypted", document_encrypted, nullptr, nullptr, nullptr},
    {"page_count", document_page_count, nullptr, nullptr, nullptr},
    {"object_count", document_object_count, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot document_slots[] = {
    ORLUNE_NO_INSTANCES_SLOT
    {Py_tp_dealloc, reinterpret_cast<void*>(holder_dealloc<orlune::DocumentFacts>)},
    {Py_tp_repr, reinterpret_cast<void*>(document_repr)},
    {Py_tp_getset, document_getset},
    {0, nullptr},
};

PyType_Spec document_spec = {"_orlune.PdfDocument", sizeof(Holder<orlune::DocumentFacts>), 0,
                             Py_TPFLAGS_DEFAULT | ORLUNE_NO_INSTANCES_FLAG, document_slots};

// ---------------------------------------------------------------------------
// ValidationReport

const orlune::ValidationReport& report_of(PyObject* self) { return held<orlune::ValidationReport>(self); }

PyObject* report_source(PyObject* self, void*) {
    const auto& report = report_of(self);
    // Only path inputs set `source` (see run_validation), so reports from bytes give None.
    if (!report.source) Py_RETURN_NONE;
    return py_text(*report.source);
}

PyObject* report_profile(PyObject* self, void*) {
    // short_code gives the profile's text, which the Python ValidationProfile enum is called with
    // to get the member.
    return python_enum_value("ValidationProfile", orlune::short_code(report_of(self).profile));
}

PyObject* report_is_compliant(PyObject* self, void*) { return PyBool_FromLong(report_of(self).is_compliant); }

// A new ValidationCounts copy on each access.
PyObject* report_rules(PyObject* self, void*) { return wrap(g_counts_type, report_of(self).rules); }

PyObject* report_checks(PyObject* self, void*) { return wrap(g_check_counts_type, report_of(self).checks); }

PyObject* report_document(PyObject* self, void*) {
    return guarded([&]() -> PyObject* {
        // Guarded because copying the facts copies the version string, which can throw.
        return wrap(g_document_type, report_of(self).document);
    });
}

PyObject* report_failures(PyObject* self, void*) {
    return guarded([&]() -> PyObject* {
        const auto& failures = report_of(self).failures;
        // PyList_New leaves every slot null. If a later item fails, the partly filled list can
        // still be released, since null slots are skipped.
        PyObject* list = PyList_New(static_cast<Py_ssize_t>(failures.size()));
        if (list == nullptr) return nullptr;
        for (std::size_t i = 0; i < failures.size(); ++i) {
            PyObject* item = wrap(g_failure_type, failures[i]);
            if (item == nullptr) {
                Py_DECREF(list);
                return nullptr;
            }
            // PyList_SET_ITEM steals the item's reference, so the item is not released here.
            PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
        }
        return list;
    });
}

PyObject* report_to_json(PyObject* self, PyObject*) {
    // The JSON and text renderings both come from the core, so Python output matches the core's
    // own formats.
    return guarded([&]() -> PyObject* { return py_text(orlune::report_to_json(report_of(self))); });
}

PyObject* report_str(PyObject* self) {
    return guarded([&]() -> PyObject* { return py_text(orlune::render_report_text(report_of(self))); });
}

PyObject* report_repr(PyObject* self) {
    return guarded([&]() -> PyObject* {
        const auto& report = report_of(self);
        // Only the number of failures is shown, not their contents, which keeps the repr short for
        // large reports.
        return py_text(orlune::format_text("ValidationReport(profile={}, is_compliant={}, failures={})",
                                           orlune::debug_quoted(orlune::short_code(report.profile)),
                                           bool_text(report.is_compliant), report.failures.size()));
    });
}

PyGetSetDef report_getset[] = {
    {"source", report_source, nullptr, nullptr, nullptr},
    {"profile", report_profile, nullptr, nullptr, nullptr},
    {"is_compliant", report_is_compliant, nullptr, nullptr, nullptr},
    {"rules", report_rules, nullptr, nullptr, nullptr},
    {"checks", report_checks, nullptr, nullptr, nullptr},
    {"document", report_document, nullptr, nullptr, nullptr},
    {"failures", report_failures, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef report_methods[] = {
    {"to_json", report_to_json, METH_NOARGS, "to_json($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot report_slots[] = {
    ORLUNE_NO_INSTANCES_SLOT
    {Py_tp_dealloc, reinterpret_cast<void*>(holder_dealloc<orlune::ValidationReport>)},
    {Py_tp_repr, reinterpret_cast<void*>(report_repr)},
    {Py_tp_str, reinterpret_cast<void*>(report_str)},
    {Py_tp_getset, report_getset},
    {Py_tp_methods, report_methods},
    {0, nullptr},
};

// Instances come only from run_validation through wrap, because the no-instances flag or slot
// blocks construction from Python.
PyType_Spec report_spec = {"_orlune.ValidationReport", sizeof(Holder<orlune::ValidationReport>), 0,
                           Py_TPFLAGS_DEFAULT | ORLUNE_NO_INSTANCES_FLAG, report_slots};

// ---------------------------------------------------------------------------
// Errors

void python_validation_error(const orlune::ValidationError& error) {
    PyObject* type = nullptr;
    std::string message;
    // Each error kind picks an exception class and a message. The module's exception classes are
    // process-wide globals filled by module_exec.
    switch (error.classify()) {
        case orlune::ValidationErrorKind::InputIo:
            type = error.is_not_found() ? PyExc_FileNotFoundError : PyExc_OSError;
            // Input errors keep the operating system's raw text in `text`. The other kinds use the
            // formatted message.
            message = error.text;
            break;
        case orlune::ValidationErrorKind::Profile:
            type = g_profile_error;
            message = error.message();
            break;
        case orlune::ValidationErrorKind::Parser:
            type = g_parse_error;
            message = error.message();
            break;
        case orlune::ValidationErrorKind::SafetyLimit:
            type = g_safety_limit_error;
            message = error.message();
            break;
    }
    PyObject* text = py_text(message);
    // If decoding fails, its own exception stays pending instead of the validation error.
    if (text == nullptr) return;
    PyErr_SetObject(type, text);
    Py_DECREF(text);
}

// ---------------------------------------------------------------------------
// The entry functions

enum class Input { Path, Bytes };

// The arguments of one call, converted while the interpreter lock is held.
struct CallArguments {
    // Released in the destructor. In run_validation that runs when the guarded lambda returns,
    // after the interpreter lock has been taken back.
    PyObject* path_bytes = nullptr;  // owned: the native path from PyUnicode_FSConverter
    PyObject* data = nullptr;        // borrowed: the caller's bytes object
    orlune::ValidationOptions options;

    ~CallArguments() { Py_XDECREF(path_bytes); }
};

bool convert_path(PyObject* object, CallArguments& out) {
    // PyUnicode_FSConverter accepts str, bytes and os.PathLike objects and produces bytes in the
    // file system encoding.
    if (!PyUnicode_FSConverter(object, &out.path_bytes)) {
        // Reset so that the destructor never releases a reference the converter did not hand over.
        out.path_bytes = nullptr;
        name_pending_error("argument", "path");
        return false;
    }
    return true;
}

bool convert_data(PyObject* object, CallArguments& out) {
    // PyBytes_Check also accepts subclasses. bytearray and memoryview are rejected, because their
    // contents could change while the lock is released.
    if (!PyBytes_Check(object)) {
        PyErr_Format(PyExc_TypeError, "argument 'data': expected bytes, not %.200s", Py_TYPE(object)->tp_name);
        return false;
    }
    out.data = object;
    return true;
}

bool convert_limits(PyObject* object, orlune::SafetyLimits& out) {
    // A null object means the keyword was not passed. The options then keep their
    // default-constructed limits.
    if (object == nullptr || object == Py_None) return true;
    if (!PyObject_TypeCheck(object, g_safety_limits_type)) {
        PyErr_Format(PyExc_TypeError, "argument 'limits': expected SafetyLimits, not %.200s",
                     Py_TYPE(object)->tp_name);
        return false;
    }
    // Copied, so assigning to the caller's SafetyLimits during a run does not affect that run.
    out = held<orlune::SafetyLimits>(object);
    return true;
}

bool convert_profile(PyObject* object, std::optional<orlune::ValidationProfile>& out) {
    if (object == nullptr || object == Py_None) return true;
    // The enumeration module is imported even for text profiles, so a broken
    // installation shows up on every call that names a profile.
    PyObject* module = PyImport_ImportModule(kEnumsModule);
    if (module == nullptr) return false;
    PyObject* enum_class = PyObject_GetAttrString(module, "ValidationProfile");
    Py_DECREF(module);
    if (enum_class == nullptr) return false;

    PyObject* text = nullptr;  // owned
    // A str or str subclass is used directly and takes an extra reference, so both branches end up
    // owning `text`.
    if (PyUnicode_Check(object)) {
        Py_INCREF(object);
        text = object;
    } else {
        // -1 means isinstance itself raised, for example from a custom __instancecheck__. Its
        // error is passed on.
        int is_member = PyObject_IsInstance(object, enum_class);
        if (is_member < 0) {
            Py_DECREF(enum_class);
            return false;
        }
        if (!is_member) {
            Py_DECREF(enum_class);
            PyErr_SetString(PyExc_TypeError, "profile must be a ValidationProfile, a string, or None");
            return false;
        }
        // The member's value is read through normal attribute lookup and must be a str.
        text = PyObject_GetAttrString(object, "value");
        if (text == nullptr) {
            Py_DECREF(enum_class);
            return false;
        }
        if (!PyUnicode_Check(text)) {
            PyErr_Format(PyExc_TypeError, "profile value must be a string, not %.200s", Py_TYPE(text)->tp_name);
            Py_DECREF(text);
            Py_DECREF(enum_class);
            return false;
        }
    }
    Py_DECREF(enum_class);

    Py_ssize_t size = 0;
    // Fails with the encoder's error for strings that cannot be encoded as UTF-8, such as those
    // with lone surrogates.
    const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size);
    if (utf8 == nullptr) {
        Py_DECREF(text);
        return false;
    }
    // An unknown text leaves `out` empty and raises ValueError naming the original text.
    out = orlune::parse_validation_profile(std::string_view(utf8, static_cast<std::size_t>(size)));
    if (!out) PyErr_Format(PyExc_ValueError, "unknown validation profile: %U", text);
    Py_DECREF(text);
    return out.has_value();
}

template <orlune::ValidationMode Mode>
PyObject* run_validation(PyObject* args, PyObject* kwargs, Input input, const char* format) {
    // The two keyword lists differ only in the first name, so errors and keyword calls use "path"
    // or "data" to match the function.
    static char* path_keywords[] = {const_cast<char*>("path"), const_cast<char*>("profile"),
                                    const_cast<char*>("limits"), nullptr};
    static char* data_keywords[] = {const_cast<char*>("data"), const_cast<char*>("profile"),
                                    const_cast<char*>("limits"), nullptr};
    PyObject* source = nullptr;
    PyObject* profile = nullptr;
    PyObject* limits = nullptr;
    // `format` is "O|$OO:<name>": one positional-or-keyword source, then profile and limits as
    // optional keyword-only arguments. The part after the colon names the function in argument
    // errors.
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, format, input == Input::Path ? path_keywords : data_keywords,
                                     &source, &profile, &limits)) {
        return nullptr;
    }

    // Conversion and the run happen inside guarded, so any C++ exception thrown while the lock is
    // held becomes a Python error.
    return guarded([&]() -> PyObject* {
        CallArguments call;
        // The source is converted first, then limits, then profile, so with several bad arguments
        // the source's error is the one reported.
        if (input == Input::Path ? !convert_path(source, call) : !convert_data(source, call)) return nullptr;
        if (!convert_limits(limits, call.options.limits)) return nullptr;
        if (!convert_profile(profile, call.options.profile)) return nullptr;

        std::string path_text;
        std::span<const std::uint8_t> bytes;
        if (input == Input::Path) {
            // The path is copied into a std::string before the lock is released. It is also used
            // afterwards as the report's source.
            path_text.assign(PyBytes_AS_STRING(call.path_bytes),
                             static_cast<std::size_t>(PyBytes_GET_SIZE(call.path_bytes)));
        } else {
            bytes = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(call.data)),
                                                  static_cast<std::size_t>(PyBytes_GET_SIZE(call.data)));
        }

        using Outcome = std::conditional_t<Mode == orlune::ValidationMode::Lazy, orlune::ComplianceResult,
                                           orlune::ValidationReport>;
        // Left empty if the run throws, which the check after the block reports as an internal
        // error.
        std::optional<orlune::Result<Outcome, orlune::ValidationError>> result;
        bool out_of_memory = false;
        bool failed = false;

        // No Python object is touched below: `bytes` points into an immutable
        // bytes object that the caller's argument tuple keeps alive.
        Py_BEGIN_ALLOW_THREADS
        try {
            // Holds the file's contents for paths. `bytes` is pointed into it, and it lives until
            // the validation calls in this same block have finished.
            std::optional<std::vector<std::uint8_t>> file;
            std::optional<orlune::ValidationError> read_error;
            if (input == Input::Path) {
                // The limits are passed to the read as well, so reading the file is bounded by the
                // same limits.
                auto read = orlune::read_file(std::filesystem::path(path_text), call.options.limits);
                if (read.ok()) {
                    file = std::move(read).value();
                    bytes = std::span<const std::uint8_t>(file->data(), file->size());
                } else {
                    read_error = std::move(read).error();
                }
            }
            if (read_error) {
                result.emplace(std::move(*read_error));
            } else if constexpr (Mode == orlune::ValidationMode::Lazy) {
                result.emplace(orlune::validate_bytes_lazy(bytes, call.options.profile, call.options.limits));
            } else {
                result.emplace(orlune::validate_bytes_with_mode(bytes, call.options.profile, call.options.limits,
                                                                orlune::ValidationMode::Exhaustive));
            }
        } catch (const std::bad_alloc&) {
            // Exceptions are caught inside the block because leaving it by a throw would skip
            // Py_END_ALLOW_THREADS and return without the interpreter lock. Only flags are set
            // here, and they are turned into Python errors once the lock is back.
            out_of_memory = true;
        } catch (...) {
            failed = true;
        }
        Py_END_ALLOW_THREADS

        if (out_of_memory) return PyErr_NoMemory();
        // `failed` covers any non-allocation exception from the core.
        if (failed || !result) {
            PyErr_SetString(PyExc_RuntimeError, "unexpected internal error during validation");
            return nullptr;
        }
        if (!result->ok()) {
            python_validation_error(result->error());
            return nullptr;
        }
        if constexpr (Mode == orlune::ValidationMode::Lazy) {
            // Lazy runs return only a bool. Exhaustive runs return a full ValidationReport object.
            return PyBool_FromLong(result->value().is_compliant);
        } else {
            orlune::ValidationReport report = std::move(*result).value();
            // Reports from bytes keep whatever source the core set.
            if (input == Input::Path) report.source = std::move(path_text);
            // The report is moved into the new Python object.
            return wrap(g_report_type, std::move(report));
        }
    });
}

PyObject* is_pdf_compliant(PyObject*, PyObject* args, PyObject* kwargs) {
    // The name after the colon in the format string is the one shown in argument errors.
    return run_validation<orlune::ValidationMode::Lazy>(args, kwargs, Input::Path, "O|$OO:is_pdf_compliant");
}

PyObject* is_pdf_compliant_bytes(PyObject*, PyObject* args, PyObject* kwargs) {
    return run_validation<orlune::ValidationMode::Lazy>(args, kwargs, Input::Bytes, "O|$OO:is_pdf_compliant_bytes");
}

PyObject* validate_pdf(PyObject*, PyObject* args, PyObject* kwargs) {
    return run_validation<orlune::ValidationMode::Exhaustive>(args, kwargs, Input::Path, "O|$OO:validate_pdf");
}

PyObject* validate_pdf_bytes(PyObject*, PyObject* args, PyObject* kwargs) {
    return run_validation<orlune::ValidationMode::Exhaustive>(args, kwargs, Input::Bytes, "O|$OO:validate_pdf_bytes");
}

PyMethodDef module_functions[] = {
    {"is_pdf_compliant", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(is_pdf_compliant)),
     METH_VARARGS | METH_KEYWORDS, "is_pdf_compliant(path, *, profile=None, limits=None)\n--\n\n"},
    {"is_pdf_compliant_bytes", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(is_pdf_compliant_bytes)),
     METH_VARARGS | METH_KEYWORDS, "is_pdf_compliant_bytes(data, *, profile=None, limits=None)\n--\n\n"},
    {"validate_pdf", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(validate_pdf)),
     METH_VARARGS | METH_KEYWORDS, "validate_pdf(path, *, profile=None, limits=None)\n--\n\n"},
    {"validate_pdf_bytes", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(validate_pdf_bytes)),
     METH_VARARGS | METH_KEYWORDS, "validate_pdf_bytes(data, *, profile=None, limits=None)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

// ---------------------------------------------------------------------------
// Module initialisation

bool create_exception(PyObject*& slot, const char* name, PyObject* base) {
    // A slot that is already filled is reused, so running the module again in the same process
    // gives the same exception classes.
    if (slot != nullptr) return true;
    slot = PyErr_NewException(name, base, nullptr);
    if (slot == nullptr) {
        // The original error from PyErr_NewException is replaced by a RuntimeError with a fixed
        // message.
        PyErr_Clear();
        PyErr_SetString(PyExc_RuntimeError, "Failed to initialize new exception type.");
        return false;
    }
    return true;
}

bool create_type(PyTypeObject*& slot, PyType_Spec& spec) {
    // As with the exceptions, a type created on an earlier run of module_exec is kept.
    if (slot != nullptr) return true;
    slot = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
    return slot != nullptr;
}

bool create_safety_limits_type() {
    if (g_safety_limits_type != nullptr) return true;
    // Created separately so that the DEFAULT_* class attributes can be set before the type is
    // published.
    PyTypeObject* type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&limits_spec));
    if (type == nullptr) return false;
    for (const auto& limit : kLimits) {
        PyObject* value = PyLong_FromUnsignedLongLong(limit.default_value);
        // Each kLimits row adds one integer class attribute. Example:
        // SafetyLimits.DEFAULT_MAX_OBJECT_COUNT holds SafetyLimits::DEFAULT_MAX_OBJECT_COUNT.
        if (value == nullptr || PyObject_SetAttrString(reinterpret_cast<PyObject*>(type), limit.default_name, value) < 0) {
            Py_XDECREF(value);
            // On failure the half-built type is released and the global stays null, so a later run
            // of module_exec starts over.
            Py_DECREF(type);
            return false;
        }
        Py_DECREF(value);
    }
    // Published only after every default has been set.
    g_safety_limits_type = type;
    return true;
}

int module_exec(PyObject* module) {
    // The base ValidationError must exist before the three classes derived from it, so the order
    // of these calls matters.
    if (!create_exception(g_validation_error, "_orlune.ValidationError", PyExc_Exception) ||
        !create_exception(g_parse_error, "_orlune.ParseError", g_validation_error) ||
        !create_exception(g_safety_limit_error, "_orlune.SafetyLimitError", g_validation_error) ||
        !create_exception(g_profile_error, "_orlune.ProfileError", g_validation_error)) {
        return -1;
    }
    if (!add_object(module, "ValidationError", g_validation_error) ||
        !add_object(module, "ParseError", g_parse_error) ||
        !add_object(module, "SafetyLimitError", g_safety_limit_error) ||
        !add_object(module, "ProfileError", g_profile_error)) {
        return -1;
    }

    struct TypeEntry {
        const char* name;
        // A reference to the global slot, so that create_type fills the global itself.
        PyTypeObject*& slot;
        PyType_Spec* spec;
    };
    TypeEntry types[] = {
        {"SafetyLimits", g_safety_limits_type, nullptr},
        {"PdfObjectId", g_object_id_type, &object_id_spec},
        {"ValidationFailure", g_failure_type, &failure_spec},
        {"ValidationCounts", g_counts_type, &counts_spec},
        {"ValidationCheckCounts", g_check_counts_type, &check_counts_spec},
        {"PdfDocument", g_document_type, &document_spec},
        {"ValidationReport", g_report_type, &report_spec},
    };
    for (auto& entry : types) {
        // A failed creation or add returns -1 with the error set. Types created earlier in the
        // loop stay in their globals.
        bool created = entry.spec == nullptr ? create_safety_limits_type() : create_type(entry.slot, *entry.spec);
        if (!created || !add_object(module, entry.name, reinterpret_cast<PyObject*>(entry.slot))) return -1;
    }

    // Returns 0 on success or -1 with the error set, which is what Py_mod_exec expects.
    return PyModule_AddFunctions(module, module_functions);
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
#ifdef Py_mod_multiple_interpreters
    // The type objects are process-wide, so the module lives in one interpreter.
    {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
#endif
    {0, nullptr},
};

// m_size 0 gives no per-module state. All state is in the process-wide globals above.
PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "_orlune",
    nullptr,
    0,
    nullptr,
    module_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

// Multi-phase initialisation: only the definition is returned here, and Python then calls
// module_exec on the new module.
PyMODINIT_FUNC PyInit__orlune(void) { return PyModuleDef_Init(&module_def); }
