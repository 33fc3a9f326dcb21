/*
 * Exposes the core's SafetyLimits to Python as the SafetyLimits class, driven by the single table
 * kLimits. Each row ties a Python name and a DEFAULT_* class attribute to a pointer-to-member of
 * SafetyLimits. The constructor, the attribute getters and setters, repr and the DEFAULT_*
 * attributes all walk or index that table. Because of this, table order, the constructor's keyword
 * list and the getset entries must stay aligned by index. add_safety_limits_type builds the class
 * from limits_spec, then attaches the hand-bound unlimited static method and the twelve DEFAULT_*
 * constants before adding it to the module.
 */
#include "orlune_python/safety_limits.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "orlune_python/conversion.h"

namespace orlune::python {

namespace {

using LimitField = std::uint64_t SafetyLimits::*;

// One row per limit: `name` is both the constructor keyword and the attribute name, `default_name`
// is the class attribute holding `default_value`, and `field` selects the member read or written
// through `.*`.
struct LimitDescriptor {
    const char* name;
    const char* default_name;
    LimitField field;
    std::uint64_t default_value;
};

// Index i here must match keywords[i] in limits_new and ORLUNE_LIMIT(i) in limits_getset, because
// parsed values and getset closures are matched to rows by position alone.
constexpr LimitDescriptor kLimits[] = {
    {"max_input_size", "DEFAULT_MAX_INPUT_SIZE", &SafetyLimits::max_input_size,
     SafetyLimits::DEFAULT_MAX_INPUT_SIZE},
    {"max_decoded_stream_size", "DEFAULT_MAX_DECODED_STREAM_SIZE", &SafetyLimits::max_decoded_stream_size,
     SafetyLimits::DEFAULT_MAX_DECODED_STREAM_SIZE},
    {"max_total_decoded_content_size", "DEFAULT_MAX_TOTAL_DECODED_CONTENT_SIZE",
     &SafetyLimits::max_total_decoded_content_size, SafetyLimits::DEFAULT_MAX_TOTAL_DECODED_CONTENT_SIZE},
    {"max_form_invocations", "DEFAULT_MAX_FORM_INVOCATIONS", &SafetyLimits::max_form_invocations,
     SafetyLimits::DEFAULT_MAX_FORM_INVOCATIONS},
    {"max_object_count", "DEFAULT_MAX_OBJECT_COUNT", &SafetyLimits::max_object_count,
     SafetyLimits::DEFAULT_MAX_OBJECT_COUNT},
    {"max_reference_depth", "DEFAULT_MAX_REFERENCE_DEPTH", &SafetyLimits::max_reference_depth,
     SafetyLimits::DEFAULT_MAX_REFERENCE_DEPTH},
    {"max_xref_revisions", "DEFAULT_MAX_XREF_REVISIONS", &SafetyLimits::max_xref_revisions,
     SafetyLimits::DEFAULT_MAX_XREF_REVISIONS},
    {"max_table_span", "DEFAULT_MAX_TABLE_SPAN", &SafetyLimits::max_table_span,
     SafetyLimits::DEFAULT_MAX_TABLE_SPAN},
    {"max_table_grid_rows", "DEFAULT_MAX_TABLE_GRID_ROWS", &SafetyLimits::max_table_grid_rows,
     SafetyLimits::DEFAULT_MAX_TABLE_GRID_ROWS},
    {"max_table_grid_columns", "DEFAULT_MAX_TABLE_GRID_COLUMNS", &SafetyLimits::max_table_grid_columns,
     SafetyLimits::DEFAULT_MAX_TABLE_GRID_COLUMNS},
    {"max_table_grid_cells", "DEFAULT_MAX_TABLE_GRID_CELLS", &SafetyLimits::max_table_grid_cells,
     SafetyLimits::DEFAULT_MAX_TABLE_GRID_CELLS},
    {"max_unicode_cmap_mappings", "DEFAULT_MAX_UNICODE_CMAP_MAPPINGS", &SafetyLimits::max_unicode_cmap_mappings,
     SafetyLimits::DEFAULT_MAX_UNICODE_CMAP_MAPPINGS},
};
constexpr std::size_t kLimitCount = sizeof(kLimits) / sizeof(kLimits[0]);
// Pins the row count to the twelve "O" units in the parse format and the twelve getset entries, so
// adding a row without updating those fails to compile.
static_assert(kLimitCount == 12);

// "|$" makes every argument optional and keyword-only, so positional arguments are rejected by the
// parser.
PyObject* limits_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static char* keywords[] = {
        const_cast<char*>("max_input_size"),          const_cast<char*>("max_decoded_stream_size"),
        const_cast<char*>("max_total_decoded_content_size"), const_cast<char*>("max_form_invocations"),
        const_cast<char*>("max_object_count"),        const_cast<char*>("max_reference_depth"),
        const_cast<char*>("max_xref_revisions"),      const_cast<char*>("max_table_span"),
        const_cast<char*>("max_table_grid_rows"),     const_cast<char*>("max_table_grid_columns"),
        const_cast<char*>("max_table_grid_cells"),    const_cast<char*>("max_unicode_cmap_mappings"),
        nullptr};
    // Zero-initialised so that keywords the caller omitted stay nullptr, which the loop below
    // treats like None.
    PyObject* values[kLimitCount] = {};
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|$OOOOOOOOOOOO:SafetyLimits", keywords, &values[0], &values[1],
                                     &values[2], &values[3], &values[4], &values[5], &values[6], &values[7],
                                     &values[8], &values[9], &values[10], &values[11])) {
        return nullptr;
    }
    // Starts from a default-constructed SafetyLimits; only fields given a non-None value are
    // overwritten.
    SafetyLimits limits;
    for (std::size_t i = 0; i < kLimitCount; ++i) {
        if (values[i] == nullptr || values[i] == Py_None) continue;
        // A failed conversion returns nullptr at once, so the object is never created with some
        // fields set.
        if (!to_u64(values[i], "argument", kLimits[i].name, limits.*kLimits[i].field)) return nullptr;
    }
    return wrap(type, limits);
}

PyObject* limits_get(PyObject* self, void* closure) {
    // The closure is the kLimits row that ORLUNE_LIMIT stored in this attribute's getset entry.
    auto* descriptor = static_cast<const LimitDescriptor*>(closure);
    return PyLong_FromUnsignedLongLong(held<SafetyLimits>(self).*descriptor->field);
}

int limits_set(PyObject* self, PyObject* value, void* closure) {
    auto* descriptor = static_cast<const LimitDescriptor*>(closure);
    // A null value means `del obj.attr`; limits cannot be removed, only replaced.
    if (value == nullptr) {
        PyErr_Format(PyExc_AttributeError, "cannot delete attribute '%s'", descriptor->name);
        return -1;
    }
    std::uint64_t converted = 0;
    // Converting into a local first leaves the held field untouched when to_u64 fails.
    if (!to_u64(value, "attribute", descriptor->name, converted)) return -1;
    held<SafetyLimits>(self).*descriptor->field = converted;
    return 0;
}

PyObject* limits_repr(PyObject* self) {
    return guarded([&]() -> PyObject* {
        const auto& limits = held<SafetyLimits>(self);
        std::string text = "SafetyLimits(";
        // Prints every field in table order, e.g. "SafetyLimits(max_input_size=100,
        // max_decoded_stream_size=...)", with ", " only between entries.
        for (std::size_t i = 0; i < kLimitCount; ++i) {
            if (i) text.append(", ");
            text.append(kLimits[i].name).append("=").append(std::to_string(limits.*kLimits[i].field));
        }
        text.push_back(')');
        return py_text(text);
    });
}

// A static method whose function is bound to the class by hand (see
// add_safety_limits_type), which arrives here as `cls`.
PyObject* limits_unlimited(PyObject* cls, PyObject*) {
    // `cls` is the type object that add_safety_limits_type bound as this function's self, so the
    // result is an instance of that class.
    return wrap(reinterpret_cast<PyTypeObject*>(cls), SafetyLimits::unlimited());
}

// Kept at namespace scope because the function object made from it points at this definition for
// as long as it lives; the "--" line gives Python the signature unlimited().
PyMethodDef limits_unlimited_def = {
    "unlimited", limits_unlimited, METH_NOARGS,
    "unlimited()\n--\n\nDisable all configurable safety limits. Use only with trusted files."};

// The const_cast only satisfies the void* closure slot; limits_get and limits_set read the row but
// never write through it.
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
    {Py_tp_dealloc, reinterpret_cast<void*>(holder_dealloc<SafetyLimits>)},
    {Py_tp_repr, reinterpret_cast<void*>(limits_repr)},
    {Py_tp_getset, limits_getset},
    {Py_tp_doc, const_cast<char*>(
                    "SafetyLimits(*, max_input_size=None, max_decoded_stream_size=None, "
                    "max_total_decoded_content_size=None, max_form_invocations=None, max_object_count=None, "
                    "max_reference_depth=None, max_xref_revisions=None, max_table_span=None, "
                    "max_table_grid_rows=None, max_table_grid_columns=None, max_table_grid_cells=None, "
                    "max_unicode_cmap_mappings=None)\n--\n\n")},
    {0, nullptr},
};

// The instance size is that of Holder<SafetyLimits>, which held<SafetyLimits> reads and
// holder_dealloc destroys; without Py_TPFLAGS_BASETYPE the class cannot be subclassed.
PyType_Spec limits_spec = {"_orlune.SafetyLimits", sizeof(Holder<SafetyLimits>), 0, Py_TPFLAGS_DEFAULT,
                           limits_slots};

}  // namespace

bool add_safety_limits_type(PyObject* module, ModuleState& state) {
    PyObject* type = PyType_FromModuleAndSpec(module, &limits_spec, nullptr);
    if (type == nullptr) return false;
    // Recorded in the module state before the extra attributes are set, so other code finds the
    // class through `state`.
    state.safety_limits_type = reinterpret_cast<PyTypeObject*>(type);

    // A METH_STATIC entry of tp_methods gets no `self` at all, and `unlimited`
    // needs the class it creates an instance of: its function is made here,
    // bound to the class, and stored as a static method.
    PyObject* function = PyCFunction_NewEx(&limits_unlimited_def, type, module);
    if (function == nullptr) return false;
    PyObject* method = PyStaticMethod_New(function);
    // The static method now holds its own reference, so the local one is dropped on success and on
    // failure alike.
    Py_DECREF(function);
    if (method == nullptr) return false;
    int added = PyObject_SetAttrString(type, "unlimited", method);
    // Setting the attribute takes its own reference, so the local one is released whether or not
    // it succeeded.
    Py_DECREF(method);
    if (added < 0) return false;

    // Exposes each row's default as a class attribute, e.g. SafetyLimits.DEFAULT_MAX_INPUT_SIZE.
    for (const auto& limit : kLimits) {
        PyObject* value = PyLong_FromUnsignedLongLong(limit.default_value);
        if (value == nullptr) return false;
        int set = PyObject_SetAttrString(type, limit.default_name, value);
        Py_DECREF(value);
        if (set < 0) return false;
    }
    return add_object(module, "SafetyLimits", type);
}

}  // namespace orlune::python
