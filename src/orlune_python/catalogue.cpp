/*
 * Publishes the profile table kProfiles and each profile's rule catalogue to Python.
 * `add_catalogue` must run first: it creates the RuleInfo struct sequence type, stores it in the
 * module state and registers `rules` and `_profiles`. `rule_info` fails with a RuntimeError once
 * that type is gone from the state. `_profiles` turns each table entry into a plain tuple. `rules`
 * converts its profile argument as the validation functions do and builds one RuleInfo per
 * catalogue entry, in catalogue order.
 */
#include "orlune_python/catalogue.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "orlune/api/lib.h"
#include "orlune_python/conversion.h"

namespace orlune::python {

namespace {

// A named tuple: unpacks, compares and pickles as a tuple of its fields.
// Its full dotted name lets pickle find the class again.
PyStructSequence_Field rule_info_fields[] = {
    {"id", "the rule's id, as reports under the profile give it"},
    {"clause", "the standard and the clause the rule checks, \"ISO 19005-2:2011, 6.2.11.4.1\""},
    {"category", "the FailureCategory of the rule's failures"},
    {"description", "what the rule requires, in one line"},
    {nullptr, nullptr},
};

// All four fields are visible, so each RuleInfo behaves as a 4-tuple.
PyStructSequence_Desc rule_info_desc = {
    "orlune._orlune.RuleInfo",
    "One rule of a profile's catalogue: (id, clause, category, description).",
    rule_info_fields,
    4,
};

// An empty text maps to None rather than to ''.
PyObject* text_or_none(std::string_view text) {
    if (text.empty()) Py_RETURN_NONE;
    return py_text(text);
}

PyObject* profile_entry(const ProfileDescriptor& d) {
    // A one-character string made from the level, so a level of '\0' gives an empty string and
    // therefore None.
    const char level[] = {d.level, '\0'};
    // N hands each new reference from py_text to the tuple, s copies the family literal and i
    // takes the part, giving eight items in table order.
    return Py_BuildValue("(NNNsiNNN)", py_text(d.member), py_text(d.code), py_text(d.name),
                         d.family == StandardFamily::PdfA ? "PDF/A" : "PDF/UA", static_cast<int>(d.part),
                         text_or_none(level), py_text(d.rule_prefix), py_text(d.standard_name));
}

PyObject* profiles(PyObject*, PyObject*) {
    // Filled slot by slot; PyTuple_SET_ITEM takes over each entry's reference, so freeing the
    // partial tuple on failure also releases the entries already set.
    PyObject* out = PyTuple_New(static_cast<Py_ssize_t>(kProfiles.size()));
    if (out == nullptr) return nullptr;
    for (std::size_t i = 0; i < kProfiles.size(); ++i) {
        PyObject* entry = profile_entry(kProfiles[i]);
        if (entry == nullptr) {
            Py_DECREF(out);
            return nullptr;
        }
        PyTuple_SET_ITEM(out, static_cast<Py_ssize_t>(i), entry);
    }
    return out;
}

PyObject* rule_info(ModuleState& state, const RuleDescription& rule) {
    // Only Metadata maps to "metadata"; every other category is given as "conformance".
    PyObject* category = enum_member(state, EnumClass::FailureCategory,
                                     rule.category == FailureCategory::Metadata ? "metadata" : "conformance");
    if (category == nullptr) return nullptr;
    PyObject* fields[] = {py_text(rule.id), py_text(rule.clause), category, py_text(rule.description)};
    PyObject* info = state.rule_info_type != nullptr ? PyStructSequence_New(state.rule_info_type) : nullptr;
    // category is known to be non-null here, so only the three text fields and the new object need
    // checking.
    if (info == nullptr || fields[0] == nullptr || fields[1] == nullptr || fields[3] == nullptr) {
        // A missing type sets no error of its own, so one is raised here; a failed py_text or
        // PyStructSequence_New has already left its error.
        if (info == nullptr && !PyErr_Occurred())
            PyErr_SetString(PyExc_RuntimeError, "the _orlune module has been cleared");
        for (PyObject* field : fields) Py_XDECREF(field);
        Py_XDECREF(info);
        return nullptr;
    }
    // PyStructSequence_SetItem takes over each reference, so nothing is released on success.
    for (Py_ssize_t i = 0; i < 4; ++i) PyStructSequence_SetItem(info, i, fields[i]);  // steals
    return info;
}

PyObject* rules(PyObject* module, PyObject* args, PyObject* kwargs) {
    static char* keywords[] = {const_cast<char*>("profile"), nullptr};
    PyObject* profile = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O:rules", keywords, &profile)) return nullptr;
    ModuleState& state = module_state(module);
    return guarded([&]() -> PyObject* {
        // None is rejected here because convert_profile accepts it as "no profile", which would
        // leave `parsed` empty when it is dereferenced below.
        if (profile == Py_None) {
            PyErr_SetString(PyExc_TypeError, "profile must be a ValidationProfile or a string, not None");
            return nullptr;
        }
        std::optional<ValidationProfile> parsed;
        if (!convert_profile(state, profile, parsed)) return nullptr;
        const std::vector<RuleDescription> catalogue = rule_catalogue(*parsed);
        PyObject* out = PyList_New(static_cast<Py_ssize_t>(catalogue.size()));
        if (out == nullptr) return nullptr;
        for (std::size_t i = 0; i < catalogue.size(); ++i) {
            PyObject* info = rule_info(state, catalogue[i]);
            if (info == nullptr) {
                Py_DECREF(out);
                return nullptr;
            }
            PyList_SET_ITEM(out, static_cast<Py_ssize_t>(i), info);
        }
        return out;
    });
}

PyMethodDef catalogue_functions[] = {
    {"rules", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(rules)), METH_VARARGS | METH_KEYWORDS,
     "rules(profile)\n--\n\n"
     "The rules a profile runs, in the order it runs them: a list of RuleInfo (id, clause, category,\n"
     "description), ids as reports under the profile give them. Takes a ValidationProfile or any\n"
     "spelling the profile argument of the validation functions takes, and raises what they raise for\n"
     "a bad one: ValueError for an unknown name, TypeError for other types (None included)."},
    {"_profiles", profiles, METH_NOARGS,
     "_profiles()\n--\n\n"
     "The profile table, in its order: a tuple of (member name, code, display name, family, part,\n"
     "level or None, rule id prefix, standard name) per profile."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

bool add_catalogue(PyObject* module, ModuleState& state) {
    // The type reference stays in the module state, where rule_info reads it.
    state.rule_info_type = PyStructSequence_NewType(&rule_info_desc);
    if (state.rule_info_type == nullptr) return false;
    return add_object(module, "RuleInfo", reinterpret_cast<PyObject*>(state.rule_info_type)) &&
           PyModule_AddFunctions(module, catalogue_functions) == 0;
}

}  // namespace orlune::python
