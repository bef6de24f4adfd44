"""The installed package: its modules, and how they find their settings."""

import importlib
from pathlib import Path

import pytest

from rig import files, settings
from rig.commands import run_python, tool

MODULES = """accelkit casebook checkers collector decorators dirlogin disk doctor dov exceptions firewall functions
gateprobe harvester hostprobe mountprobe node outpost reelprobe shellkit toolbelt vinto""".split()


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
