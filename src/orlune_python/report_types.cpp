/*
 * Defines six read-only classes that wrap core report values: PdfObjectId, ValidationFailure,
 * ValidationCounts, ValidationCheckCounts, PdfDocument and ValidationReport. Each is a heap type
 * created with its module and holds one core value in a Holder, which getters read through
 * held<T>. Getters that return nested objects take the class from state_of_instance, so a report's
 * failures, counts and document come from the same module instance as the report. For pickling,
 * each __reduce__ flattens the value into a tuple of plain fields with a *_fields builder, and the
 * module's _rebuild function checks that tuple with the matching read_* function and wraps the
 * result. add_report_types must run during module execution before new_report or any getter uses
 * the stored classes.
 */
#include "orlune_python/report_types.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <string>
#include <utility>

#include "orlune_python/conversion.h"

namespace orlune::python {

namespace {

#ifndef Py_TPFLAGS_DISALLOW_INSTANTIATION
// Before 3.10 a heap type without tp_new inherits object's; refuse explicitly.
PyObject* refuse_new(PyTypeObject* type, PyObject*, PyObject*) {
    // Installed as tp_new on older Pythons, so calling the class raises TypeError with the class
    // name instead of making an empty holder.
    PyErr_Format(PyExc_TypeError, "cannot create '%s' instances", type->tp_name);
    return nullptr;
}
// Without the 3.10 flag, the class is made uninstantiable by the refuse_new tp_new slot that
// ORLUNE_NO_INSTANCES_SLOT inserts into each slot table.
#define ORLUNE_NO_INSTANCES_FLAG 0
#define ORLUNE_NO_INSTANCES_SLOT {Py_tp_new, reinterpret_cast<void*>(refuse_new)},
#else
// From 3.10 the type flag alone blocks instantiation, so the slot macro expands to nothing.
#define ORLUNE_NO_INSTANCES_FLAG Py_TPFLAGS_DISALLOW_INSTANTIATION
#define ORLUNE_NO_INSTANCES_SLOT
#endif

// Size values convert implicitly to 64 bits here, so counts of any size print in full decimal, for
// example 4294967296 prints as "4294967296".
std::string decimal(std::uint64_t value) { return std::to_string(value); }

// ---------------------------------------------------------------------------
// Pickling. Every class reduces to the module's `_rebuild` function applied
// to its name and a tuple of its fields, so that an object rebuilt in another
// process holds the very value it was made from: texts travel as their bytes
// (a path or a message echoing a file may hold bytes that are not UTF-8),
// numbers as ints, the profile as its short code and a failure's category as
// its value.

constexpr const char* kRebuild = "_rebuild";

// Copies the bytes as they are, with no decoding, so text that is not valid UTF-8 survives a
// pickle round trip unchanged.
PyObject* py_bytes(std::string_view text) {
    return PyBytes_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

// Every category other than Metadata becomes "conformance"; read_failure accepts exactly these two
// strings and maps them back.
std::string_view category_value(FailureCategory category) {
    return category == FailureCategory::Metadata ? "metadata" : "conformance";
}

// (rebuild function, (class name, fields)) for __reduce__; steals `fields`.
PyObject* reduction(PyObject* self, const char* name, PyObject* fields) {
    // A null here means the *_fields builder already failed and set a Python error, which is
    // passed on unchanged.
    if (fields == nullptr) return nullptr;
    // _rebuild is fetched from the module the class was created with, so the pickle refers to that
    // instance's function.
    PyObject* rebuild = PyObject_GetAttrString(PyType_GetModule(Py_TYPE(self)), kRebuild);
    if (rebuild == nullptr) {
        Py_DECREF(fields);
        return nullptr;
    }
    // "N" hands both rebuild and fields over to the result without extra references; for object 12
    // generation 0 the result is (_rebuild, ("PdfObjectId", (12, 0))).
    PyObject* result = Py_BuildValue("(N(sN))", rebuild, name, fields);
    return result;
}

// Both numbers travel as unsigned longs; read_object_id later checks them against the 32-bit and
// 16-bit ranges.
PyObject* object_id_fields(const PdfObjectId& id) {
    return Py_BuildValue("(kk)", static_cast<unsigned long>(id.object_number), static_cast<unsigned long>(id.generation));
}

PyObject* failure_fields(const ValidationFailure& failure) {
    // None stands for a failure with no object; it gets its own reference because the "N" below
    // consumes one.
    PyObject* where = failure.object_id ? object_id_fields(*failure.object_id) : (Py_INCREF(Py_None), Py_None);
    if (where == nullptr) return nullptr;
    const std::string_view category = category_value(failure.category);
    // The rule id and message become bytes, the object id is a nested tuple or None, and the
    // category is a str, for example (b"6.1", b"...", (12, 0), "metadata").
    return Py_BuildValue("(y#y#Ns#)", failure.rule_id.data(), static_cast<Py_ssize_t>(failure.rule_id.size()),
                         failure.message.data(), static_cast<Py_ssize_t>(failure.message.size()), where,
                         category.data(), static_cast<Py_ssize_t>(category.size()));
}

// Counts travel as Py_ssize_t, so read_counts can reject negative values sent in a crafted tuple.
PyObject* counts_fields(const ValidationCounts& counts) {
    return Py_BuildValue("(nnn)", static_cast<Py_ssize_t>(counts.total), static_cast<Py_ssize_t>(counts.passed),
                         static_cast<Py_ssize_t>(counts.failed));
}

PyObject* check_counts_fields(const ValidationCheckCounts& counts) {
    // A one-element tuple holding the failed count as an unsigned 64-bit int.
    return Py_BuildValue("(K)", static_cast<unsigned long long>(counts.failed));
}

PyObject* document_fields(const DocumentFacts& facts) {
    // The version becomes bytes, encrypted a new bool consumed by "N", and the page and object
    // counts unsigned 64-bit ints.
    return Py_BuildValue("(y#NKK)", facts.version.data(), static_cast<Py_ssize_t>(facts.version.size()),
                         PyBool_FromLong(facts.encrypted), static_cast<unsigned long long>(facts.page_count),
                         static_cast<unsigned long long>(facts.object_count));
}

PyObject* report_fields(const ValidationReport& report) {
    // The failures become a tuple of failure_fields tuples, in the report's order.
    PyObject* failures = PyTuple_New(static_cast<Py_ssize_t>(report.failures.size()));
    if (failures == nullptr) return nullptr;
    for (std::size_t i = 0; i < report.failures.size(); ++i) {
        PyObject* item = failure_fields(report.failures[i]);
        if (item == nullptr) {
            // Freeing the tuple also frees the items already placed in it; the slots not yet
            // filled are still null.
            Py_DECREF(failures);
            return nullptr;
        }
        // PyTuple_SET_ITEM takes over the item's reference, so nothing more is released on
        // success.
        PyTuple_SET_ITEM(failures, static_cast<Py_ssize_t>(i), item);
    }
    // A report without a source sends None; otherwise the source is sent as raw bytes.
    PyObject* source = report.source ? py_bytes(*report.source) : (Py_INCREF(Py_None), Py_None);
    if (source == nullptr) {
        Py_DECREF(failures);
        return nullptr;
    }
    // The profile travels as its short code, which read_report turns back with
    // parse_validation_profile.
    const std::string_view profile = short_code(report.profile);
    // Each nested builder's result is consumed by "N", in the order read_report expects: document,
    // failures, source, rules, checks, compliant flag, profile.
    return Py_BuildValue("(NNNNNNs#)", document_fields(report.document), failures, source,
                         counts_fields(report.rules), check_counts_fields(report.checks),
                         PyBool_FromLong(report.is_compliant), profile.data(),
                         static_cast<Py_ssize_t>(profile.size()));
}

// The reverse: each reader checks the shape of its tuple and raises
// TypeError or ValueError for anything the functions above do not make.

bool expect_tuple(PyObject* object, const char* what) {
    // Only real tuples are accepted, so a list with the same items is rejected; the type name in
    // the message is cut at 200 characters.
    if (PyTuple_Check(object)) return true;
    PyErr_Format(PyExc_TypeError, "%s fields must be a tuple, not %.200s", what, Py_TYPE(object)->tp_name);
    return false;
}

// to_u64 converts each field to an unsigned 64-bit value, and the range check then narrows it.
bool read_object_id(PyObject* fields, PdfObjectId& out) {
    PyObject *number_field = nullptr, *generation_field = nullptr;
    std::uint64_t number = 0, generation = 0;
    if (!expect_tuple(fields, "PdfObjectId") ||
        !PyArg_ParseTuple(fields, "OO:PdfObjectId", &number_field, &generation_field) ||
        !to_u64(number_field, "field", "object_number", number) ||
        !to_u64(generation_field, "field", "generation", generation))
        return false;
    // For example an object number of 4294967296 or a generation of 65536 raises OverflowError, so
    // the casts below cannot drop bits.
    if (number > UINT32_MAX || generation > UINT16_MAX) {
        PyErr_SetString(PyExc_OverflowError, "object number or generation out of range");
        return false;
    }
    out = PdfObjectId{static_cast<std::uint32_t>(number), static_cast<std::uint16_t>(generation)};
    return true;
}

// "y#" requires bytes for the rule id and message, and "s" requires a str for the category.
bool read_failure(PyObject* fields, ValidationFailure& out) {
    const char *rule_id = nullptr, *message = nullptr, *category = nullptr;
    Py_ssize_t rule_id_size = 0, message_size = 0;
    PyObject* where = nullptr;
    if (!expect_tuple(fields, "ValidationFailure") ||
        !PyArg_ParseTuple(fields, "y#y#Os:ValidationFailure", &rule_id, &rule_id_size, &message, &message_size,
                          &where, &category))
        return false;
    const std::string_view value(category);
    // Any category string other than the two that category_value produces is refused, and the
    // message quotes the original tuple item.
    if (value != "metadata" && value != "conformance") {
        PyErr_Format(PyExc_ValueError, "unknown failure category %R", PyTuple_GET_ITEM(fields, 3));
        return false;
    }
    out.rule_id.assign(rule_id, static_cast<std::size_t>(rule_id_size));
    out.message.assign(message, static_cast<std::size_t>(message_size));
    out.category = value == "metadata" ? FailureCategory::Metadata : FailureCategory::Conformance;
    // None means the failure has no object; out.object_id is left as it was, and rebuilt starts
    // from a default value.
    if (where == Py_None) return true;
    PdfObjectId id;
    // A present object id is a nested PdfObjectId tuple and goes through the same checks as a
    // pickled PdfObjectId.
    if (!read_object_id(where, id)) return false;
    out.object_id = id;
    return true;
}

bool read_counts(PyObject* fields, ValidationCounts& out) {
    Py_ssize_t total = 0, passed = 0, failed = 0;
    // "n" accepts only ints that fit Py_ssize_t; values too large raise before the sign check.
    if (!expect_tuple(fields, "ValidationCounts") ||
        !PyArg_ParseTuple(fields, "nnn:ValidationCounts", &total, &passed, &failed))
        return false;
    // The builder always sends non-negative sizes, so a negative value can only come from a tuple
    // made by hand.
    if (total < 0 || passed < 0 || failed < 0) {
        PyErr_SetString(PyExc_ValueError, "counts cannot be negative");
        return false;
    }
    out = ValidationCounts{static_cast<std::size_t>(total), static_cast<std::size_t>(passed),
                           static_cast<std::size_t>(failed)};
    return true;
}

// failed is written straight into out through to_u64, which also checks that it is a non-negative
// integer.
bool read_check_counts(PyObject* fields, ValidationCheckCounts& out) {
    PyObject* failed = nullptr;
    return expect_tuple(fields, "ValidationCheckCounts") &&
           PyArg_ParseTuple(fields, "O:ValidationCheckCounts", &failed) &&
           to_u64(failed, "field", "failed", out.failed);
}

bool read_document(PyObject* fields, DocumentFacts& out) {
    const char* version = nullptr;
    Py_ssize_t version_size = 0;
    int encrypted = 0;
    PyObject *pages = nullptr, *objects = nullptr;
    // "p" takes the truth value of any object for encrypted, while version must be bytes.
    if (!expect_tuple(fields, "PdfDocument") ||
        !PyArg_ParseTuple(fields, "y#pOO:PdfDocument", &version, &version_size, &encrypted, &pages, &objects) ||
        !to_u64(pages, "field", "page_count", out.page_count) ||
        !to_u64(objects, "field", "object_count", out.object_count))
        return false;
    out.version.assign(version, static_cast<std::size_t>(version_size));
    out.encrypted = encrypted != 0;
    return true;
}

bool read_report(PyObject* fields, ValidationReport& out) {
    PyObject *document = nullptr, *failures = nullptr, *source = nullptr, *rules = nullptr, *checks = nullptr;
    int compliant = 0;
    const char* profile = nullptr;
    // The outer shape is checked first, then the document, rule counts and check counts are read,
    // and the failures are only checked to be a tuple; the items are read last.
    if (!expect_tuple(fields, "ValidationReport") ||
        !PyArg_ParseTuple(fields, "OOOOOps:ValidationReport", &document, &failures, &source, &rules, &checks,
                          &compliant, &profile) ||
        !read_document(document, out.document) || !read_counts(rules, out.rules) ||
        !read_check_counts(checks, out.checks) || !expect_tuple(failures, "failure list"))
        return false;
    // An unknown short code raises ValueError quoting the original profile item of the tuple.
    const auto parsed = parse_validation_profile(profile);
    if (!parsed) {
        PyErr_Format(PyExc_ValueError, "unknown profile %R", PyTuple_GET_ITEM(fields, 6));
        return false;
    }
    out.profile = *parsed;
    out.is_compliant = compliant != 0;
    // Only None or bytes are accepted as the source; bytes are copied with their exact length, so
    // embedded null bytes are kept.
    if (source != Py_None) {
        if (!PyBytes_Check(source)) {
            PyErr_Format(PyExc_TypeError, "source must be bytes or None, not %.200s", Py_TYPE(source)->tp_name);
            return false;
        }
        out.source.emplace(PyBytes_AS_STRING(source), static_cast<std::size_t>(PyBytes_GET_SIZE(source)));
    }
    // The vector is sized first and each failure is read in place; on the first bad item the
    // function stops and rebuilt throws away the partly filled report.
    const Py_ssize_t count = PyTuple_GET_SIZE(failures);
    out.failures.resize(static_cast<std::size_t>(count));
    for (Py_ssize_t i = 0; i < count; ++i) {
        if (!read_failure(PyTuple_GET_ITEM(failures, i), out.failures[static_cast<std::size_t>(i)])) return false;
    }
    return true;
}

// Default-constructs the value, fills it with the reader and moves it into a new instance of the
// given class; if the reader fails, no object is made and the reader's error is returned.
template <class T>
PyObject* rebuilt(PyTypeObject* type, PyObject* fields, bool (*read)(PyObject*, T&)) {
    T value;
    if (!read(fields, value)) return nullptr;
    return wrap(type, std::move(value));
}

// ---------------------------------------------------------------------------
// PdfObjectId

PyObject* object_id_object_number(PyObject* self, void*) {
    // Both numbers come back as Python ints; there are no setters, so instances cannot be changed.
    return PyLong_FromUnsignedLong(held<PdfObjectId>(self).object_number);
}

PyObject* object_id_generation(PyObject* self, void*) {
    return PyLong_FromUnsignedLong(held<PdfObjectId>(self).generation);
}

// For example object 12 generation 0 prints as PdfObjectId(12, 0).
PyObject* object_id_repr(PyObject* self) {
    const auto& id = held<PdfObjectId>(self);
    return PyUnicode_FromFormat("PdfObjectId(%lu, %lu)", static_cast<unsigned long>(id.object_number),
                                static_cast<unsigned long>(id.generation));
}

// Every __reduce__ goes through guarded and reduction, so each class pickles as a call to this
// module's _rebuild.
PyObject* object_id_reduce(PyObject* self, PyObject*) {
    return guarded([&]() -> PyObject* { return reduction(self, "PdfObjectId", object_id_fields(held<PdfObjectId>(self))); });
}

PyGetSetDef object_id_getset[] = {
    {"object_number", object_id_object_number, nullptr, nullptr, nullptr},
    {"generation", object_id_generation, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef object_id_methods[] = {
    {"__reduce__", object_id_reduce, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// On older Pythons the macro adds a tp_new entry at the head of the table; the table must still
// end with the {0, nullptr} entry.
PyType_Slot object_id_slots[] = {
    ORLUNE_NO_INSTANCES_SLOT
    {Py_tp_dealloc, reinterpret_cast<void*>(holder_dealloc<PdfObjectId>)},
    {Py_tp_repr, reinterpret_cast<void*>(object_id_repr)},
    {Py_tp_getset, object_id_getset},
    {Py_tp_methods, object_id_methods},
    {0, nullptr},
};

// The instance size is that of Holder<T>, and without Py_TPFLAGS_BASETYPE the class cannot be
// subclassed, which state_of_instance relies on.
PyType_Spec object_id_spec = {"_orlune.PdfObjectId", sizeof(Holder<PdfObjectId>), 0,
                              Py_TPFLAGS_DEFAULT | ORLUNE_NO_INSTANCES_FLAG, object_id_slots};

// ---------------------------------------------------------------------------
// ValidationFailure

PyObject* failure_rule_id(PyObject* self, void*) { return py_text(held<ValidationFailure>(self).rule_id); }

PyObject* failure_message(PyObject* self, void*) { return py_text(held<ValidationFailure>(self).message); }

// Each access wraps a copy of the stored id in a new PdfObjectId of this module's class, or
// returns None when the failure has none.
PyObject* failure_object_id(PyObject* self, void*) {
    const auto& failure = held<ValidationFailure>(self);
    if (!failure.object_id) Py_RETURN_NONE;
    return wrap(state_of_instance(self).object_id_type, *failure.object_id);
}

PyObject* failure_category(PyObject* self, void*) {
    // The category is returned as a member of this module's FailureCategory enumeration, looked up
    // by the same value strings that pickling uses.
    const bool metadata = held<ValidationFailure>(self).category == FailureCategory::Metadata;
    return enum_member(state_of_instance(self), EnumClass::FailureCategory, metadata ? "metadata" : "conformance");
}

PyObject* failure_repr(PyObject* self) {
    // The repr shows the rule id, category and message, and leaves out the object id.
    return guarded([&]() -> PyObject* {
        const auto& failure = held<ValidationFailure>(self);
        std::string text = "ValidationFailure(rule_id=";
        text.append(quoted_text(failure.rule_id))
            .append(", category=")
            .append(category_display(failure.category))
            .append(", message=")
            .append(quoted_text(failure.message))
            .append(")");
        return py_text(text);
    });
}

PyObject* failure_reduce(PyObject* self, PyObject*) {
    return guarded([&]() -> PyObject* { return reduction(self, "ValidationFailure", failure_fields(held<ValidationFailure>(self))); });
}

PyGetSetDef failure_getset[] = {
    {"rule_id", failure_rule_id, nullptr, nullptr, nullptr},
    {"message", failure_message, nullptr, nullptr, nullptr},
    {"object_id", failure_object_id, nullptr, nullptr, nullptr},
    {"category", failure_category, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef failure_methods[] = {
    {"__reduce__", failure_reduce, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot failure_slots[] = {
    ORLUNE_NO_INSTANCES_SLOT
    {Py_tp_dealloc, reinterpret_cast<void*>(holder_dealloc<ValidationFailure>)},
    {Py_tp_repr, reinterpret_cast<void*>(failure_repr)},
    {Py_tp_getset, failure_getset},
    {Py_tp_methods, failure_methods},
    {0, nullptr},
};

PyType_Spec failure_spec = {"_orlune.ValidationFailure", sizeof(Holder<ValidationFailure>), 0,
                            Py_TPFLAGS_DEFAULT | ORLUNE_NO_INSTANCES_FLAG, failure_slots};

// ---------------------------------------------------------------------------
// ValidationCounts and ValidationCheckCounts

PyObject* counts_total(PyObject* self, void*) { return PyLong_FromSize_t(held<ValidationCounts>(self).total); }
// Counts are size_t and come back as Python ints through PyLong_FromSize_t, so no value is cut
// short.
PyObject* counts_passed(PyObject* self, void*) { return PyLong_FromSize_t(held<ValidationCounts>(self).passed); }
PyObject* counts_failed(PyObject* self, void*) { return PyLong_FromSize_t(held<ValidationCounts>(self).failed); }

PyObject* counts_repr(PyObject* self) {
    // For example total 10 with 8 passed gives ValidationCounts(total=10, passed=8, failed=2).
    return guarded([&]() -> PyObject* {
        const auto& counts = held<ValidationCounts>(self);
        return py_text("ValidationCounts(total=" + decimal(counts.total) + ", passed=" + decimal(counts.passed) +
                       ", failed=" + decimal(counts.failed) + ")");
    });
}

PyObject* counts_reduce(PyObject* self, PyObject*) {
    return guarded([&]() -> PyObject* { return reduction(self, "ValidationCounts", counts_fields(held<ValidationCounts>(self))); });
}

PyGetSetDef counts_getset[] = {
    {"total", counts_total, nullptr, nullptr, nullptr},
    {"passed", counts_passed, nullptr, nullptr, nullptr},
    {"failed", counts_failed, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef counts_methods[] = {
    {"__reduce__", counts_reduce, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot counts_slots[] = {
    ORLUNE_NO_INSTANCES_SLOT
    {Py_tp_dealloc, reinterpret_cast<void*>(holder_dealloc<ValidationCounts>)},
    {Py_tp_repr, reinterpret_cast<void*>(counts_repr)},
    {Py_tp_getset, counts_getset},
    {Py_tp_methods, counts_methods},
    {0, nullptr},
};

PyType_Spec counts_spec = {"_orlune.ValidationCounts", sizeof(Holder<ValidationCounts>), 0,
                           Py_TPFLAGS_DEFAULT | ORLUNE_NO_INSTANCES_FLAG, counts_slots};

PyObject* check_counts_failed(PyObject* self, void*) {
    // The failed count is 64-bit unsigned, matching the "K" format its pickle uses.
    return PyLong_FromUnsignedLongLong(held<ValidationCheckCounts>(self).failed);
}

PyObject* check_counts_repr(PyObject* self) {
    return PyUnicode_FromFormat("ValidationCheckCounts(failed=%llu)",
                                static_cast<unsigned long long>(held<ValidationCheckCounts>(self).failed));
}

PyObject* check_counts_reduce(PyObject* self, PyObject*) {
    return guarded([&]() -> PyObject* { return reduction(self, "ValidationCheckCounts", check_counts_fields(held<ValidationCheckCounts>(self))); });
}

PyGetSetDef check_counts_getset[] = {
    {"failed", check_counts_failed, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef check_counts_methods[] = {
    {"__reduce__", check_counts_reduce, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot check_counts_slots[] = {
    ORLUNE_NO_INSTANCES_SLOT
    {Py_tp_dealloc, reinterpret_cast<void*>(holder_dealloc<ValidationCheckCounts>)},
    {Py_tp_repr, reinterpret_cast<void*>(check_counts_repr)},
    {Py_tp_getset, check_counts_getset},
    {Py_tp_methods, check_counts_methods},
    {0, nullptr},
};

PyType_Spec check_counts_spec = {"_orlune.ValidationCheckCounts", sizeof(Holder<ValidationCheckCounts>), 0,
                                 Py_TPFLAGS_DEFAULT | ORLUNE_NO_INSTANCES_FLAG, check_counts_slots};

// ---------------------------------------------------------------------------
// PdfDocument: the four document facts a report exposes.

PyObject* document_version(PyObject* self, void*) { return py_text(held<DocumentFacts>(self).version); }
// Returns a Python bool made from the stored flag.
PyObject* document_encrypted(PyObject* self, void*) { return PyBool_FromLong(held<DocumentFacts>(self).encrypted); }
PyObject* document_page_count(PyObject* self, void*) {
    return PyLong_FromUnsignedLongLong(held<DocumentFacts>(self).page_count);
}
PyObject* document_object_count(PyObject* self, void*) {
    return PyLong_FromUnsignedLongLong(held<DocumentFacts>(self).object_count);
}

PyObject* document_repr(PyObject* self) {
    return guarded([&]() -> PyObject* {
        // The repr lists all four facts, with the version quoted and the counts in decimal.
        const auto& facts = held<DocumentFacts>(self);
        return py_text("PdfDocument(version=" + quoted_text(facts.version) + ", encrypted=" +
                       bool_text(facts.encrypted) + ", page_count=" + decimal(facts.page_count) +
                       ", object_count=" + decimal(facts.object_count) + ")");
    });
}

PyObject* document_reduce(PyObject* self, PyObject*) {
    return guarded([&]() -> PyObject* { return reduction(self, "PdfDocument", document_fields(held<DocumentFacts>(self))); });
}

PyGetSetDef document_getset[] = {
    {"version", document_version, nullptr, nullptr, nullptr},
    {"encrypted", document_encrypted, nullptr, nullptr, nullptr},
    {"page_count", document_page_count, nullptr, nullptr, nullptr},
    {"object_count", document_object_count, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef document_methods[] = {
    {"__reduce__", document_reduce, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot document_slots[] = {
    ORLUNE_NO_INSTANCES_SLOT
    {Py_tp_dealloc, reinterpret_cast<void*>(holder_dealloc<DocumentFacts>)},
    {Py_tp_repr, reinterpret_cast<void*>(document_repr)},
    {Py_tp_getset, document_getset},
    {Py_tp_methods, document_methods},
    {0, nullptr},
};

PyType_Spec document_spec = {"_orlune.PdfDocument", sizeof(Holder<DocumentFacts>), 0,
                             Py_TPFLAGS_DEFAULT | ORLUNE_NO_INSTANCES_FLAG, document_slots};

// ---------------------------------------------------------------------------
// ValidationReport

const ValidationReport& report_of(PyObject* self) { return held<ValidationReport>(self); }

// The getter gives the source as text through py_text, while pickling carries it as bytes.
PyObject* report_source(PyObject* self, void*) {
    const auto& report = report_of(self);
    if (!report.source) Py_RETURN_NONE;
    return py_text(*report.source);
}

PyObject* report_profile(PyObject* self, void*) {
    // The profile is returned as a member of this module's ValidationProfile enumeration, found by
    // its short code.
    return enum_member(state_of_instance(self), EnumClass::ValidationProfile, short_code(report_of(self).profile));
}

PyObject* report_is_compliant(PyObject* self, void*) { return PyBool_FromLong(report_of(self).is_compliant); }

PyObject* report_rules(PyObject* self, void*) {
    // Each access makes a new ValidationCounts holding a copy, so the report's own counts cannot
    // be changed through it.
    return wrap(state_of_instance(self).counts_type, report_of(self).rules);
}

PyObject* report_checks(PyObject* self, void*) {
    return wrap(state_of_instance(self).check_counts_type, report_of(self).checks);
}

PyObject* report_document(PyObject* self, void*) {
    return guarded(
        [&]() -> PyObject* { return wrap(state_of_instance(self).document_type, report_of(self).document); });
}

// Each access builds a new list of new ValidationFailure objects, so changing the list has no
// effect on the report.
PyObject* report_failures(PyObject* self, void*) {
    return guarded([&]() -> PyObject* {
        PyTypeObject* failure_type = state_of_instance(self).failure_type;
        const auto& failures = report_of(self).failures;
        PyObject* list = PyList_New(static_cast<Py_ssize_t>(failures.size()));
        if (list == nullptr) return nullptr;
        for (std::size_t i = 0; i < failures.size(); ++i) {
            PyObject* item = wrap(failure_type, failures[i]);
            if (item == nullptr) {
                // Dropping the list also drops the items already placed; the entries not yet set
                // are still null.
                Py_DECREF(list);
                return nullptr;
            }
            PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
        }
        return list;
    });
}

PyObject* report_to_json(PyObject* self, PyObject*) {
    // The fully qualified name picks the core function, not this wrapper, whose name is the same
    // inside orlune::python.
    return guarded([&]() -> PyObject* { return py_text(orlune::report_to_json(report_of(self))); });
}

PyObject* report_str(PyObject* self) {
    // str() gives the core's text rendering of the report, while repr() gives the short summary
    // below.
    return guarded([&]() -> PyObject* { return py_text(render_report_text(report_of(self))); });
}

PyObject* report_repr(PyObject* self) {
    return guarded([&]() -> PyObject* {
        // The repr shows the profile code, the compliance flag and only the number of failures.
        const auto& report = report_of(self);
        return py_text("ValidationReport(profile=" + quoted_text(short_code(report.profile)) +
                       ", is_compliant=" + bool_text(report.is_compliant) +
                       ", failures=" + decimal(report.failures.size()) + ")");
    });
}

PyObject* report_reduce(PyObject* self, PyObject*) {
    return guarded([&]() -> PyObject* { return reduction(self, "ValidationReport", report_fields(held<ValidationReport>(self))); });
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

// The "$self" line before "--" gives Python a text signature for to_json.
PyMethodDef report_methods[] = {
    {"to_json", report_to_json, METH_NOARGS, "to_json($self)\n--\n\n"},
    {"__reduce__", report_reduce, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// Unlike the other classes, ValidationReport also fills tp_str.
PyType_Slot report_slots[] = {
    ORLUNE_NO_INSTANCES_SLOT
    {Py_tp_dealloc, reinterpret_cast<void*>(holder_dealloc<ValidationReport>)},
    {Py_tp_repr, reinterpret_cast<void*>(report_repr)},
    {Py_tp_str, reinterpret_cast<void*>(report_str)},
    {Py_tp_getset, report_getset},
    {Py_tp_methods, report_methods},
    {0, nullptr},
};

PyType_Spec report_spec = {"_orlune.ValidationReport", sizeof(Holder<ValidationReport>), 0,
                           Py_TPFLAGS_DEFAULT | ORLUNE_NO_INSTANCES_FLAG, report_slots};

// _rebuild(name, fields): the object of class `name` that __reduce__ took
// apart into `fields`.
PyObject* rebuild(PyObject* module, PyObject* args) {
    const char* name = nullptr;
    PyObject* fields = nullptr;
    // "s" requires the class name as a str; fields may be any object, and the matching reader
    // checks its shape.
    if (!PyArg_ParseTuple(args, "sO:_rebuild", &name, &fields)) return nullptr;
    // _rebuild is a module function, so its first argument is the module object, and the rebuilt
    // object uses that module's classes.
    const ModuleState& state = module_state(module);
    return guarded([&]() -> PyObject* {
        // The names match the strings each __reduce__ passes; for example "PdfObjectId" with (12,
        // 0) goes to read_object_id and returns a new PdfObjectId.
        const std::string_view kind(name);
        if (kind == "ValidationReport") return rebuilt<ValidationReport>(state.report_type, fields, read_report);
        if (kind == "ValidationFailure") return rebuilt<ValidationFailure>(state.failure_type, fields, read_failure);
        if (kind == "PdfDocument") return rebuilt<DocumentFacts>(state.document_type, fields, read_document);
        if (kind == "ValidationCounts") return rebuilt<ValidationCounts>(state.counts_type, fields, read_counts);
        if (kind == "ValidationCheckCounts")
            return rebuilt<ValidationCheckCounts>(state.check_counts_type, fields, read_check_counts);
        if (kind == "PdfObjectId") return rebuilt<PdfObjectId>(state.object_id_type, fields, read_object_id);
        // Any other name raises ValueError that quotes the name as it was passed.
        PyErr_Format(PyExc_ValueError, "no report class named %R", PyTuple_GET_ITEM(args, 0));
        return nullptr;
    });
}

PyMethodDef rebuild_functions[] = {
    {kRebuild, rebuild, METH_VARARGS, "_rebuild(name, fields)\n--\n\nA report object from what its __reduce__ gave."},
    {nullptr, nullptr, 0, nullptr},
};

bool add_type(PyObject* module, const char* name, PyType_Spec& spec, PyTypeObject*& slot) {
    // Creating the class with its module is what lets PyType_GetModule, and so state_of_instance
    // and reduction, find this module from an instance.
    PyObject* type = PyType_FromModuleAndSpec(module, &spec, nullptr);
    if (type == nullptr) return false;
    // The class's reference is stored in the state before it is added to the module, so if adding
    // fails the state still owns it and module_clear releases it.
    slot = reinterpret_cast<PyTypeObject*>(type);
    return add_object(module, name, type);
}

}  // namespace

// Classes are created in this fixed order and the chain stops at the first failure, leaving its
// Python error set; _rebuild is registered last.
bool add_report_types(PyObject* module, ModuleState& state) {
    return add_type(module, "PdfObjectId", object_id_spec, state.object_id_type) &&
           add_type(module, "ValidationFailure", failure_spec, state.failure_type) &&
           add_type(module, "ValidationCounts", counts_spec, state.counts_type) &&
           add_type(module, "ValidationCheckCounts", check_counts_spec, state.check_counts_type) &&
           add_type(module, "PdfDocument", document_spec, state.document_type) &&
           add_type(module, "ValidationReport", report_spec, state.report_type) &&
           PyModule_AddFunctions(module, rebuild_functions) == 0;
}

PyObject* new_report(const ModuleState& state, ValidationReport report) {
    // Moves the report into a new ValidationReport of this state's class; state.report_type must
    // already be set by add_report_types.
    return wrap(state.report_type, std::move(report));
}

}  // namespace orlune::python
