import argparse
import json

import pytest

from rig import files, programs
from rig.commands import run_kestro
from rig.programs import Program

CUDA = "/usr/local/cuda/version.json"
CPU_SCRIPT, GPU_SCRIPT = "/usr/local/etc/kestro/fep-cpu.sh", "/usr/local/etc/kestro/fep-gpu.sh"
PACKAGES = ["accelkit", "accelkit-srs", "accelkit-sentinel"]
NO_CUDA = "Erro ao instalar accelkit GPU, não foi detectada nenhuma versão do CUDA.\n"
NO_TOOLKIT = "The GPU variant needs a CUDA toolkit, and none was found"


@pytest.fixture
def front_end(apt):
    for name in [*PACKAGES, "nvtop"]:
        apt.publish(name, "1.0")
    apt.update()
    files.write("/etc/apt/apt.conf.d/yes", 'APT::Get::Assume-Yes "true";\n')
    files.write(CUDA, json.dumps({"cuda": {"version": "12.4.1"}}))
    Program(CPU_SCRIPT)
    Program(GPU_SCRIPT)


def test_the_gpu_variant_is_asked_for_until_the_answer_is_exact(front_end, apt):
    result = run_kestro("install", "accelkit", stdin="cpu \n\nGpu\n")
    assert result.status == 0
    assert result.stdout.startswith("Instalar CPU ou GPU? (CPU/GPU)Opção inválida, escolha entre CPU ou GPU.\n" * 2)
    assert all(apt.installed(name) for name in [*PACKAGES, "nvtop"])
    assert programs.calls() == [[GPU_SCRIPT, "12.4"]]


def test_the_cpu_option_wins_and_its_script_decides_the_status(front_end, apt):
    assert run_kestro("install", "accelkit", "--cpu", "--gpu").status == 0
    assert programs.calls() == [[CPU_SCRIPT]]
    assert all(map(apt.installed, PACKAGES)) and not apt.installed("nvtop")
    Program(CPU_SCRIPT, status=3)
    assert run_kestro("install", "accelkit", "--cpu").status == 1


@pytest.mark.parametrize("broken, option", [("accelkit-srs", "--cpu"), ("accelkit-srs", "--gpu"), ("nvtop", "--gpu")])
def test_no_script_runs_after_a_failed_installation(front_end, apt, broken, option):
    apt.publish(broken, "1.1", postinst="exit 1")
    apt.update()
    assert run_kestro("install", "accelkit", option).status == 1
    assert programs.calls() == []


def test_without_cuda_nothing_is_installed(front_end, apt):
    files.remove(CUDA)
    assert run_kestro("install", "accelkit", "--gpu") == (1, NO_CUDA, f"kestro: RuntimeError: {NO_TOOLKIT}\n")
    assert not apt.installed("accelkit") and programs.calls() == []


def test_without_cuda_a_host_gets_an_error_and_goes_on(kestro, front_end, apt, capsys):
    files.write(CUDA, '{"cuda": {}}')
    with pytest.raises(RuntimeError, match=NO_TOOLKIT):
        kestro.accelkit.Accelkit.install(argparse.Namespace(cpu=False, gpu=True))
    assert capsys.readouterr().out == "Error on reading cuda version\n" + NO_CUDA
    assert not apt.installed("accelkit") and programs.calls() == []


def test_the_cuda_version_is_its_first_two_numbers(kestro, capsys):
    for version, expected in [("11.8", "11.8"), ("12", "12"), ("", "")]:
        files.write(CUDA, json.dumps({"cuda": {"version": version}}))
        assert kestro.accelkit.Accelkit.get_cuda_version() == expected
    assert capsys.readouterr().out == ""
    for content in ["{", "[]", '{"cuda": {}}', '{"cuda": {"version": 12.4}}', b"\xff"]:
        files.write(CUDA, content)
        assert kestro.accelkit.Accelkit.get_cuda_version() == ""
        assert capsys.readouterr().out == "Error on reading cuda version\n"
