#include "orlune_python/report_types.h"

#include <cstddef>
#include <string>
#include <utility>

#include "orlune_python/conversion.h"

namespace orlune::python {

namespace {

#ifndef Py_TPFLAGS_DISALLOW_INSTANTIATION
// Before 3.10 a heap type without tp_new inherits object's; refuse explicitly.
PyObject* refuse_new(PyTypeObject* type, PyObject*, PyObject*) {
    PyErr_Format(PyExc_TypeError, "cannot create '%s' instances", type->tp_name);
    return nullptr;
}
#define ORLUNE_NO_INSTANCES_FLAG 0
#define ORLUNE_NO_INSTANCES_SLOT {Py_tp_new, reinterpret_cast<void*>(refuse_new)},
#else
#define ORLUNE_NO_INSTANCES_FLAG Py_TPFLAGS_DISALLOW_INSTANTIATION
#define ORLUNE_NO_INSTANCES_SLOT
#endif

std::string decimal(std::uint64_t value) { return std::to_string(value); }

// ---------------------------------------------------------------------------
// PdfObjectId

PyObject* object_id_object_number(PyObject* self, void*) {
    return PyLong_FromUnsignedLong(held<PdfObjectId>(self).object_number);
}

PyObject* object_id_generation(PyObject* self, void*) {
    return PyLong_FromUnsignedLong(held<PdfObjectId>(self).generation);
}

PyObject* object_id_repr(PyObject* self) {
    const auto& id = held<PdfObjectId>(self);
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
    {Py_tp_dealloc, reinterpret_cast<void*>(holder_dealloc<PdfObjectId>)},
    {Py_tp_repr, reinterpret_cast<void*>(object_id_repr)},
    {Py_tp_getset, object_id_getset},
    {0, nullptr},
};

PyType_Spec object_id_spec = {"_orlune.PdfObjectId", sizeof(Holder<PdfObjectId>), 0,
                              Py_TPFLAGS_DEFAULT | ORLUNE_NO_INSTANCES_FLAG, object_id_slots};

// ---------------------------------------------------------------------------
// ValidationFailure

PyObject* failure_rule_id(PyObject* self, void*) { return py_text(held<ValidationFailure>(self).rule_id); }

PyObject* failure_message(PyObject* self, void*) { return py_text(held<ValidationFailure>(self).message); }

PyObject* failure_object_id(PyObject* self, void*) {
    const auto& failure = held<ValidationFailure>(self);
    if (!failure.object_id) Py_RETURN_NONE;
    return wrap(state_of_instance(self).object_id_type, *failure.object_id);
}

PyObject* failure_category(PyObject* self, void*) {
    const bool metadata = held<ValidationFailure>(self).category == FailureCategory::Metadata;
    return enum_member(state_of_instance(self).failure_category, metadata ? "metadata" : "conformance");
}

PyObject* failure_repr(PyObject* self) {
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

PyGetSetDef failure_getset[] = {
    {"rule_id", failure_rule_id, nullptr, nullptr, nullptr},
    {"message", failure_message, nullptr, nullptr, nullptr},
    {"object_id", failure_object_id, nullptr, nullptr, nullptr},
    {"category", failure_category, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot failure_slots[] = {
    ORLUNE_NO_INSTANCES_SLOT
    {Py_tp_dealloc, reinterpret_cast<void*>(holder_dealloc<ValidationFailure>)},
    {Py_tp_repr, reinterpret_cast<void*>(failure_repr)},
    {Py_tp_getset, failure_getset},
    {0, nullptr},
};

PyType_Spec failure_spec = {"_orlune.ValidationFailure", sizeof(Holder<ValidationFailure>), 0,
                            Py_TPFLAGS_DEFAULT | ORLUNE_NO_INSTANCES_FLAG, failure_slots};

// ---------------------------------------------------------------------------
// ValidationCounts and ValidationCheckCounts

PyObject* counts_total(PyObject* self, void*) { return PyLong_FromSize_t(held<ValidationCounts>(self).total); }
PyObject* counts_passed(PyObject* self, void*) { return PyLong_FromSize_t(held<ValidationCounts>(self).passed); }
PyObject* counts_failed(PyObject* self, void*) { return PyLong_FromSize_t(held<ValidationCounts>(self).failed); }

PyObject* counts_repr(PyObject* self) {
    return guarded([&]() -> PyObject* {
        const auto& counts = held<ValidationCounts>(self);
        return py_text("ValidationCounts(total=" + decimal(counts.total) + ", passed=" + decimal(counts.passed) +
                       ", failed=" + decimal(counts.failed) + ")");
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
    {Py_tp_dealloc, reinterpret_cast<void*>(holder_dealloc<ValidationCounts>)},
    {Py_tp_repr, reinterpret_cast<void*>(counts_repr)},
    {Py_tp_getset, counts_getset},
    {0, nullptr},
};

PyType_Spec counts_spec = {"_orlune.ValidationCounts", sizeof(Holder<ValidationCounts>), 0,
                           Py_TPFLAGS_DEFAULT | ORLUNE_NO_INSTANCES_FLAG, counts_slots};

PyObject* check_counts_failed(PyObject* self, void*) {
    return PyLong_FromUnsignedLongLong(held<ValidationCheckCounts>(self).failed);
}

PyObject* check_counts_repr(PyObject* self) {
    return PyUnicode_FromFormat("ValidationCheckCounts(failed=%llu)",
                                static_cast<unsigned long long>(held<ValidationCheckCounts>(self).failed));
}

PyGetSetDef check_counts_getset[] = {
    {"failed", check_counts_failed, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot check_counts_slots[] = {
    ORLUNE_NO_INSTANCES_SLOT
    {Py_tp_dealloc, reinterpret_cast<void*>(holder_dealloc<ValidationCheckCounts>)},
    {Py_tp_repr, reinterpret_cast<void*>(check_counts_repr)},
    {Py_tp_getset, check_counts_getset},
    {0, nullptr},
};

PyType_Spec check_counts_spec = {"_orlune.ValidationCheckCounts", sizeof(Holder<ValidationCheckCounts>), 0,
                                 Py_TPFLAGS_DEFAULT | ORLUNE_NO_INSTANCES_FLAG, check_counts_slots};

// ---------------------------------------------------------------------------
// PdfDocument: the four document facts a report exposes.

PyObject* document_version(PyObject* self, void*) { return py_text(held<DocumentFacts>(self).version); }
PyObject* document_encrypted(PyObject* self, void*) { return PyBool_FromLong(held<DocumentFacts>(self).encrypted); }
PyObject* document_page_count(PyObject* self, void*) {
    return PyLong_FromUnsignedLongLong(held<DocumentFacts>(self).page_count);
}
PyObject* document_object_count(PyObject* self, void*) {
    return PyLong_FromUnsignedLongLong(held<DocumentFacts>(self).object_count);
}

PyObject* document_repr(PyObject* self) {
    return guarded([&]() -> PyObject* {
        const auto& facts = held<DocumentFacts>(self);
        return py_text("PdfDocument(version=" + quoted_text(facts.version) + ", encrypted=" +
                       bool_text(facts.encrypted) + ", page_count=" + decimal(facts.page_count) +
                       ", object_count=" + decimal(facts.object_count) + ")");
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
    {Py_tp_dealloc, reinterpret_cast<void*>(holder_dealloc<DocumentFacts>)},
    {Py_tp_repr, reinterpret_cast<void*>(document_repr)},
    {Py_tp_getset, document_getset},
    {0, nullptr},
};

PyType_Spec document_spec = {"_orlune.PdfDocument", sizeof(Holder<DocumentFacts>), 0,
                             Py_TPFLAGS_DEFAULT | ORLUNE_NO_INSTANCES_FLAG, document_slots};

// ---------------------------------------------------------------------------
// ValidationReport

const ValidationReport& report_of(PyObject* self) { return held<ValidationReport>(self); }

PyObject* report_source(PyObject* self, void*) {
    const auto& report = report_of(self);
    if (!report.source) Py_RETURN_NONE;
    return py_text(*report.source);
}

PyObject* report_profile(PyObject* self, void*) {
    return enum_member(state_of_instance(self).validation_profile, short_code(report_of(self).profile));
}

PyObject* report_is_compliant(PyObject* self, void*) { return PyBool_FromLong(report_of(self).is_compliant); }

PyObject* report_rules(PyObject* self, void*) {
    return wrap(state_of_instance(self).counts_type, report_of(self).rules);
}

PyObject* report_checks(PyObject* self, void*) {
    return wrap(state_of_instance(self).check_counts_type, report_of(self).checks);
}

PyObject* report_document(PyObject* self, void*) {
    return guarded(
        [&]() -> PyObject* { return wrap(state_of_instance(self).document_type, report_of(self).document); });
}

PyObject* report_failures(PyObject* self, void*) {
    return guarded([&]() -> PyObject* {
        PyTypeObject* failure_type = state_of_instance(self).failure_type;
        const auto& failures = report_of(self).failures;
        PyObject* list = PyList_New(static_cast<Py_ssize_t>(failures.size()));
        if (list == nullptr) return nullptr;
        for (std::size_t i = 0; i < failures.size(); ++i) {
            PyObject* item = wrap(failure_type, failures[i]);
            if (item == nullptr) {
                Py_DECREF(list);
                return nullptr;
            }
            PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
        }
        return list;
    });
}

PyObject* report_to_json(PyObject* self, PyObject*) {
    return guarded([&]() -> PyObject* { return py_text(orlune::report_to_json(report_of(self))); });
}

PyObject* report_str(PyObject* self) {
    return guarded([&]() -> PyObject* { return py_text(render_report_text(report_of(self))); });
}

PyObject* report_repr(PyObject* self) {
    return guarded([&]() -> PyObject* {
        const auto& report = report_of(self);
        return py_text("ValidationReport(profile=" + quoted_text(short_code(report.profile)) +
                       ", is_compliant=" + bool_text(report.is_compliant) +
                       ", failures=" + decimal(report.failures.size()) + ")");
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
    {Py_tp_dealloc, reinterpret_cast<void*>(holder_dealloc<ValidationReport>)},
    {Py_tp_repr, reinterpret_cast<void*>(report_repr)},
    {Py_tp_str, reinterpret_cast<void*>(report_str)},
    {Py_tp_getset, report_getset},
    {Py_tp_methods, report_methods},
    {0, nullptr},
};

PyType_Spec report_spec = {"_orlune.ValidationReport", sizeof(Holder<ValidationReport>), 0,
                           Py_TPFLAGS_DEFAULT | ORLUNE_NO_INSTANCES_FLAG, report_slots};

bool add_type(PyObject* module, const char* name, PyType_Spec& spec, PyTypeObject*& slot) {
    PyObject* type = PyType_FromModuleAndSpec(module, &spec, nullptr);
    if (type == nullptr) return false;
    slot = reinterpret_cast<PyTypeObject*>(type);
    return add_object(module, name, type);
}

}  // namespace

bool add_report_types(PyObject* module, ModuleState& state) {
    return add_type(module, "PdfObjectId", object_id_spec, state.object_id_type) &&
           add_type(module, "ValidationFailure", failure_spec, state.failure_type) &&
           add_type(module, "ValidationCounts", counts_spec, state.counts_type) &&
           add_type(module, "ValidationCheckCounts", check_counts_spec, state.check_counts_type) &&
           add_type(module, "PdfDocument", document_spec, state.document_type) &&
           add_type(module, "ValidationReport", report_spec, state.report_type);
}

PyObject* new_report(const ModuleState& state, ValidationReport report) {
    return wrap(state.report_type, std::move(report));
}

}  // namespace orlune::python
