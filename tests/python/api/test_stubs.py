"""The type stub of the extension module, checked against the module: every
public name, function signature and class member of one is in the other."""

import ast
import inspect
import pathlib

import pytest

import orlune
from orlune import _orlune

PACKAGE = pathlib.Path(orlune.__file__).parent
STUB = ast.parse((PACKAGE / "_orlune.pyi").read_text(encoding="utf-8"))


def stub_definitions(body):
    """Public definitions of a module or class body by name (imports and
    private aliases left out)."""
    found = {}
    for node in body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            found[node.name] = node
        elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
            found[node.target.id] = node
        elif isinstance(node, ast.Assign):
            found.update((target.id, node) for target in node.targets if isinstance(target, ast.Name))
    return {name: node for name, node in found.items() if not name.startswith("_") or name == "__init__"}


STUB_NAMES = stub_definitions(STUB.body)
MODULE_NAMES = {name: value for name, value in vars(_orlune).items() if not name.startswith("_")}
FUNCTIONS = sorted(name for name, value in MODULE_NAMES.items() if inspect.isbuiltin(value))
CLASSES = sorted(name for name, value in MODULE_NAMES.items() if isinstance(value, type))


def stub_parameters(function: ast.FunctionDef, skip_self=False):
    """(name, kind, default) per parameter, as inspect.Parameter spells them."""
    a = function.args
    positional = [(arg, inspect.Parameter.POSITIONAL_ONLY) for arg in a.posonlyargs]
    positional += [(arg, inspect.Parameter.POSITIONAL_OR_KEYWORD) for arg in a.args]
    defaults = [inspect.Parameter.empty] * (len(positional) - len(a.defaults)) + [
        ast.literal_eval(d) for d in a.defaults
    ]
    out = [(arg.arg, kind, default) for (arg, kind), default in zip(positional, defaults)]
    if a.vararg:
        out.append((a.vararg.arg, inspect.Parameter.VAR_POSITIONAL, inspect.Parameter.empty))
    for arg, default in zip(a.kwonlyargs, a.kw_defaults):
        value = inspect.Parameter.empty if default is None else ast.literal_eval(default)
        out.append((arg.arg, inspect.Parameter.KEYWORD_ONLY, value))
    if a.kwarg:
        out.append((a.kwarg.arg, inspect.Parameter.VAR_KEYWORD, inspect.Parameter.empty))
    return out[1:] if skip_self else out


def runtime_parameters(obj):
    return [(p.name, p.kind, p.default) for p in inspect.signature(obj).parameters.values()]


def decorators(node):
    return {d.id for d in getattr(node, "decorator_list", []) if isinstance(d, ast.Name)}


def stub_member_kind(node):
    if isinstance(node, ast.FunctionDef):
        return "attribute" if "property" in decorators(node) else "method"
    annotation = ast.unparse(node.annotation) if isinstance(node, ast.AnnAssign) else ""
    return "constant" if annotation.startswith("ClassVar") else "attribute"


def runtime_member_kind(cls, name):
    raw = vars(cls)[name]
    if inspect.isdatadescriptor(raw):
        return "attribute"
    if callable(getattr(cls, name)):
        return "method"
    return "constant"


def test_stub_and_module_have_the_same_public_names():
    assert set(STUB_NAMES) == set(MODULE_NAMES)
    assert (PACKAGE / "py.typed").is_file()


@pytest.mark.parametrize("name", FUNCTIONS)
def test_function_signatures(name):
    assert isinstance(STUB_NAMES[name], ast.FunctionDef)
    assert stub_parameters(STUB_NAMES[name]) == runtime_parameters(MODULE_NAMES[name])


@pytest.mark.parametrize("name", CLASSES)
def test_class_members(name):
    cls, node = MODULE_NAMES[name], STUB_NAMES[name]
    assert isinstance(node, ast.ClassDef)
    assert [ast.unparse(base) for base in node.bases] == [
        base.__name__ for base in cls.__bases__ if base is not object
    ]

    members = stub_definitions(node.body)
    stub_init = members.pop("__init__", None)
    runtime = [member for member in vars(cls) if not member.startswith("_")]
    assert {m: stub_member_kind(members[m]) for m in members} == {m: runtime_member_kind(cls, m) for m in runtime}

    for member, kind in ((m, stub_member_kind(members[m])) for m in members):
        if kind == "method":
            static = "staticmethod" in decorators(members[member])
            assert static == isinstance(vars(cls)[member], staticmethod)
            assert stub_parameters(members[member]) == runtime_parameters(getattr(cls, member))

    # Only the classes Python code may create declare a constructor.
    assert (stub_init is not None) == (cls.__text_signature__ is not None)
    if stub_init is not None:
        assert stub_parameters(stub_init, skip_self=True) == runtime_parameters(cls)


def test_enum_stub_lists_the_profile_table():
    # ValidationProfile is built from the extension's table at import; its
    # stub lists the members for type checkers and must follow the table.
    stub = ast.parse((PACKAGE / "_enums.pyi").read_text(encoding="utf-8"))
    (cls,) = [node for node in stub.body if isinstance(node, ast.ClassDef) and node.name == "ValidationProfile"]
    members = [(node.targets[0].id, ast.literal_eval(node.value)) for node in cls.body if isinstance(node, ast.Assign)]
    assert members == [row[:2] for row in _orlune._profiles()]
