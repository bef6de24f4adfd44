"""The installed package: its modules, and how they find their settings."""

import ast
import importlib
import pydoc
import re
from pathlib import Path

import pytest

from rig import files, settings
from rig.commands import run_python, tool

MODULES = """accelkit casebook checkers collector decorators dirlogin disk doctor dov exceptions firewall functions
gateprobe harvester hostprobe mountprobe node outpost reelprobe shellkit toolbelt vinto""".split()
SECOND_BUILDS = {"collector": "harvester", "firewall": "gateprobe", "vinto": "hostprobe"}


def test_each_module_exports_its_entry_point_and_nothing_else():
    libraries = Path(importlib.import_module("kestro").__file__).parent.glob("*.so")
    exported = {path.name.partition(".")[0]: tool("nm", "-Dj", "--defined-only", path).split() for path in libraries}
    assert {name: exported.get(name) for name in MODULES} == {name: [f"PyInit_{name}"] for name in MODULES}


@pytest.mark.parametrize("order", [MODULES, MODULES[::-1]], ids=["forwards", "backwards"])
def test_all_modules_load_in_one_process_with_nothing_set_and_leave_quietly(order):
    result = run_python(f"""
        import importlib, warnings
        warnings.filterwarnings("ignore", "Python 3.8 is no longer supported")
        for name in {order}:
            importlib.import_module("kestro." + name)
    """)
    assert result == (0, "", "")


@pytest.mark.parametrize(
    "installer, source, name",
    [
        ("dov", "functions", "update_hostname"),
        ("dov", "checkers", "validate_color"),
        ("outpost", "functions", "generate_ssl"),
        ("outpost", "checkers", "validate_pin"),
    ],
)
def test_an_installer_does_not_load_beside_a_helper_module_that_lacks_a_name(installer, source, name):
    result = run_python(f"""
        import importlib, sys, types
        original = importlib.import_module("kestro.{source}")
        platform = types.ModuleType(original.__name__)
        vars(platform).update(item for item in vars(original).items() if item[0] != "{name}")
        sys.modules[original.__name__] = platform
        import kestro.{installer}
    """)
    assert result.status == 1
    assert f"ImportError: cannot import name '{name}' from 'kestro.{source}'" in result.stderr


def test_the_environment_beats_the_settings_file_which_beats_the_defaults():
    def key(**environment):
        return run_python("from kestro.dov import Dov; print(Dov.jwt_key())", env=environment).stdout.strip()

    files.write("/etc/kestro/node.uuid", "7")
    assert len(key()) == 12 + len("7")
    files.write(settings.FILE, '# KESTRO_RECORD_KEY_PREFIX=comment\nKESTRO_RECORD_KEY_PREFIX = "from=file"\n')
    assert key() == "from=file7"
    assert key(KESTRO_RECORD_KEY_PREFIX="from-shell") == "from-shell7"


def test_a_missing_setting_is_named_with_its_file(kestro):
    with pytest.raises(RuntimeError, match="KESTRO_BASE_DOMAIN.*/etc/kestro/settings.env"):
        kestro.shellkit.server2336()


def test_the_errors_can_be_caught_apart(kestro):
    classes = [value for value in vars(kestro.exceptions).values() if isinstance(value, type)]
    assert kestro.exceptions.CentralError in classes
    for error in classes:
        assert (error.__bases__, error.__module__, str(error("why"))) == ((Exception,), "kestro.exceptions", "why")


def operations_of(owner, module):
    """The public functions and methods that `module` defines in `owner`, by their dotted names."""
    for name, member in vars(owner).items():
        if name.startswith("_") and name != "__init__" or getattr(member, "__module__", None) != module.__name__:
            continue
        if isinstance(member, type):
            yield from ((f"{member.__name__}.{inner}", function) for inner, function in operations_of(member, module))
        elif type(member).__module__ == "nanobind":
            yield name, member


def parameters_of(definition):
    return [parameter.arg for parameter in definition.args.args], len(definition.args.defaults)


def declared_in(statements, prefix=""):
    for statement in statements:
        if isinstance(statement, ast.ClassDef) and not statement.bases:
            yield from declared_in(statement.body, statement.name + ".")
        elif isinstance(statement, ast.FunctionDef):
            yield prefix + statement.name, parameters_of(statement)


def test_help_and_the_type_stubs_show_each_operation_as_it_is():
    for name in MODULES:
        module = importlib.import_module(f"kestro.{name}")
        signatures = {path: function.__doc__.splitlines()[0] for path, function in operations_of(module, module)}
        shown = pydoc.render_doc(module, renderer=pydoc.plaintext)
        assert [signature for signature in signatures.values() if signature not in shown] == []

        # A default that can't be written as Python, such as a module, is shown between angle brackets.
        definitions = {
            path: re.sub("<.*>", "...", signature.rpartition(" -> ")[0]) for path, signature in signatures.items()
        }
        actual = {path: parameters_of(ast.parse(f"def {text}: ...").body[0]) for path, text in definitions.items()}
        stub = Path(module.__file__).with_name(f"{SECOND_BUILDS.get(name, name)}.pyi")
        assert dict(declared_in(ast.parse(stub.read_text()).body)) == actual, name
        assert stub.with_name(f"{name}.pyi").exists() and (actual or name == "exceptions")


def test_help_shows_no_token_and_the_attribute_is_still_the_token(kestro, configured):
    defaults = Path(importlib.import_module("kestro").__file__).with_name("defaults.env").read_text()
    mail_token = next(line for line in defaults.splitlines() if line.startswith("KESTRO_MAILSERVER_API_TOKEN="))
    types = set()
    for owner, name, token in [
        (kestro.dov.Dov, "gitlab_token", settings.PLATFORM["GITLAB_TOKEN"]),
        (kestro.outpost.Outpost, "gitlab_token", settings.PLATFORM["GITLAB_TOKEN"]),
        (kestro.toolbelt, "MAILSERVER_API_TOKEN", mail_token.partition("=")[2].strip()),
    ]:
        assert token and token not in pydoc.render_doc(owner, renderer=pydoc.plaintext)
        value = getattr(owner, name)
        assert value == token and isinstance(value, str)
        assert f"{value}" == token and token not in repr(value)
        types.add(type(value))
    # One class, found where its name says.
    (secret,) = types
    assert secret.__module__.partition(".")[0] == "kestro"
    assert getattr(importlib.import_module(secret.__module__), secret.__qualname__) is secret
