import json
import os
import stat
from pathlib import Path

import pytest

from rig import files
from rig.commands import KESTRO, run_kestro
from rig.terminal import CTRL_C, Terminal

BACKUPS = Path("/usr/local/etc/kestro/vinto-disk-config-backup")
RULE = Path("/etc/udev/rules.d/60-kestro-disk-sda.rules")
FIRST = ("bfq", 0, 60, 128)
LISTING = "[1] Detectando todos os discos...\n\tsda (hdd) - ST2000\n"


def fix(answers="s\n"):
    return run_kestro("doctor", "--disk_fix", stdin=answers)


def restore(answers="1\n"):
    return run_kestro("doctor", "--disk_restore", stdin=answers)


def shown(scheduler, nomerges, nr_requests, read_ahead_kb):
    return (
        f"      scheduler:     {scheduler}\n      nomerges:      {nomerges}\n"
        f"      nr_requests:   {nr_requests}\n      read_ahead_kb: {read_ahead_kb}\n"
    )


@pytest.fixture
def backup():
    config = {"scheduler": "none", "nomerges": 1, "nr_requests": 8, "read_ahead_kb": 4}
    document = {"metadata": {"disk_name": "sda", "timestamp": "then"}, "config": config}
    return files.write(BACKUPS / "sda_backup_1.json", json.dumps(document))


def test_a_repair_and_a_restore_return_the_disk_to_its_first_settings(disk, sda, tools):
    configuration = files.write("/etc/sysctl.conf", "fs.file-max=9\nvm.dirty_ratio=20\n")
    tuned = ("mq-deadline", 2, 32, 8192)
    repaired = fix(" S \n")
    (backup,) = BACKUPS.iterdir()
    assert repaired == (
        0,
        f"{LISTING}\n[2] Coletando informacoes detalhadas de 'sda'...\n"
        "\n[3] Configurações Sugeridas:\n"
        "   scheduler: auto (baseado no tipo de disco)\n"
        "   nomerges: 2\n"
        "   nr_requests: sera calculado baseado no hardware (metade do maximo)\n"
        "   read_ahead_kb: 8192\n"
        "   dirty_background_ratio: 5\n"
        "   dirty_ratio: 10\n"
        "\nDeseja aplicar as configuracoes recomendadas? (s/N): "
        "\n[4] Aplicando configuracoes recomendadas para 'sda'...\n"
        f"\t- Backup criado: {backup}\n"
        f"\t- Configuracao persistida: {RULE}\n"
        f"\n[5] Configuracao final:\n{shown(*tuned)}"
        "      vm.dirty_background_ratio: 5\n"
        "      vm.dirty_ratio: 10\n"
        "\nConfigurações ajustadas com sucesso.\n",
        "",
    )
    assert sda.settings == tuple(disk.check_persisted_disk_config("sda").values()) == tuned
    assert configuration.read_text() == "fs.file-max=9\n\nvm.dirty_background_ratio=5\nvm.dirty_ratio=10\n"

    sda.offer_schedulers()
    assert restore() == (
        0,
        f"{LISTING}\n[2] Configuracao atual de 'sda':\n{shown(*tuned)}"
        "\n[3] Backups disponiveis para 'sda':\n"
        f"\n\t[1] {backup.name}\n"
        f"\t    Data: {json.loads(backup.read_text())['metadata']['timestamp']}\n"
        "\t    scheduler=bfq, nomerges=0, nr_requests=60, read_ahead_kb=128\n"
        "\nDigite o numero do backup para restaurar (1-1) ou 0 para cancelar: "
        f"\n[4] Restaurando backup: {backup.name}\n"
        "\tBackup restaurado com sucesso!\n"
        f"\n[5] Configuracao restaurada:\n{shown(*FIRST)}",
        "",
    )
    assert sda.settings == tuple(disk.check_persisted_disk_config("sda").values()) == FIRST
    assert tools.udevadm.calls == [["control", "--reload-rules"]] * 2


def test_the_operator_chooses_among_several_disks(block):
    disks = {"sda": block(), "nvme0n1": block("nvme0n1", model=None)}
    rows = {"sda": "sda        - hdd    - 1863.02 GB - ST2000"}
    rows["nvme0n1"] = "nvme0n1    - nvme   - 1863.02 GB - Modelo desconhecido"
    first, second = os.listdir("/sys/block")
    prompt = "\nEscolha o numero do disco que deseja ajustar: "
    assert (
        f"\nForam encontrados 2 discos:\n\n  1. {rows[first]}\n  2. {rows[second]}\n"
        f"{prompt}Entrada invalida. Digite um numero.\n"
        f"{prompt}Opcao invalida. Digite um numero entre 1 e 2.\n"
        f"{prompt}\nDisco selecionado: {second}\n\n"
    ) in fix("abc\n3\n +2 \ns\n").stdout
    assert disks[first].settings == FIRST != disks[second].settings


def test_answers_that_change_nothing(block, backup):
    assert fix() == restore() == (0, "[1] Detectando todos os discos...\n\nNenhum disco encontrado no sistema\n", "")
    sda = block()
    for flow, answer, last_line in [
        (fix, "sim", "    Configuracoes NAO foram aplicadas."),
        (restore, " 0 ", "Operacao cancelada."),
        (restore, "", "Entrada invalida. Digite um numero."),
        (restore, "-1", "Opcao invalida. Digite um numero entre 1 e 1."),
    ]:
        result = flow(answer + "\n")
        assert (result.status, result.stdout.splitlines()[-1]) == (0, last_line)
    backup.unlink()
    assert restore().stdout.endswith("\tNenhum backup encontrado.\n")
    assert sda.settings == FIRST and not RULE.exists()


def test_errors_end_with_status_1(sda, tools, backup):
    def last_line(result):
        assert result.status == 1
        return result.output.splitlines()[-1]

    backup.write_text("{")
    result = restore()
    assert f"\t[1] {backup.name} (erro ao ler)\n" in result.stdout
    assert last_line(result).startswith("\tErro ao restaurar backup: Failed to read backup file")
    tools.sysctl.answer("-w", status=1)
    assert last_line(fix()).startswith("    Erro ao aplicar configuracoes: Failed to set dirty ratios: ")
    sda.set(scheduler="none")
    assert "Scheduler 'mq-deadline' not available" in last_line(fix())
    files.remove(sda.path / "queue/nomerges")
    assert last_line(fix()) == last_line(restore()) == "   Erro: Attribute 'queue/nomerges' not found for disk 'sda'"


def test_a_rule_that_fails_and_a_setting_that_does_not_hold_are_reported(sda, tools):
    tools.udevadm.answer(status=1, script=f"echo 1 > {sda.path}/queue/nomerges")
    repaired = fix().stdout
    assert "\n   Aviso: Nao foi possivel persistir configuracao: Failed to reload udev rules: " in repaired
    assert repaired.endswith(
        "\n    Algumas configuracoes ainda podem ser melhoradas:\n"
        "        - Nomerges configurado como 1 (apenas simple merges)\n"
        "        - Alterar nomerges para 2 (merge desabilitado)\n"
    )
    sda.offer_schedulers()
    restored = restore().stdout
    assert "sucesso!\n\tAviso: Nao foi possivel persistir: Failed to reload udev rules: " in restored
    assert restored.endswith(shown("bfq", 1, 60, 128))


def test_a_model_is_shown_without_its_control_characters(block):
    forged = "\x1b[2K\x1b[1G  2. sdb        - hdd    - 1863.02 GB - ST2000\nX"
    block(model="ST" + forged)
    block("sdb")
    model = "ST" + forged.replace("\x1b", " ").replace("\n", " ")
    for flow in (fix, restore):
        shown = flow("1\nn\n").stdout
        assert f"\tsda (hdd) - {model}\n" in shown and f". sda        - hdd    - 1863.02 GB - {model}\n" in shown
        assert "\x1b" not in shown


def test_a_rule_masked_by_a_link_to_a_device_keeps_its_device(sda, tools):
    device = Path("/root/null")
    os.mknod(device, stat.S_IFCHR | 0o666, os.makedev(1, 3))
    RULE.parent.mkdir(parents=True, exist_ok=True)
    RULE.symlink_to(device)
    warning = f"Failed to write udev rule to '{RULE}': [Errno 22] Not a regular file: '{RULE}' -> '{device}'"
    fixed = fix()
    assert fixed.status == 0 and f"\n   Aviso: Nao foi possivel persistir configuracao: {warning}\n" in fixed.stdout
    sda.offer_schedulers()
    restored = restore()
    assert restored.status == 0 and f"sucesso!\n\tAviso: Nao foi possivel persistir: {warning}\n" in restored.stdout
    assert RULE.is_symlink() and stat.S_ISCHR(device.stat().st_mode) and not tools.udevadm.calls
    assert sda.settings == FIRST


@pytest.mark.timeout(30)
def test_a_backup_that_is_no_regular_file_is_never_opened(disk, sda, backup, fails):
    fifo = BACKUPS / "sda_backup_zz.json"
    os.mkfifo(fifo)
    os.utime(fifo, (4e9, 4e9))
    error = f"Failed to read backup file '{fifo}': [Errno 22] Not a regular file: '{fifo}'"
    result = restore()
    listing = f"\n[3] Backups disponiveis para 'sda':\n\t[1] {fifo.name} (erro ao ler)\n\n\t[2] {backup.name}\n"
    assert listing in result.stdout
    assert (result.status, result.output.splitlines()[-1]) == (1, f"\tErro ao restaurar backup: {error}")
    with fails(error):
        disk.restore_latest_backup("sda")
    assert sda.settings == FIRST


@pytest.mark.parametrize(
    "option, names, prompt, status",
    [
        ("--disk_fix", ["sda", "sdb"], "deseja ajustar:", 0),
        ("--disk_fix", ["sda"], "(s/N):", 130),
        ("--disk_restore", ["sda"], "para cancelar:", 0),
    ],
)
def test_ctrl_c_at_a_prompt(block, backup, option, names, prompt, status):
    disks = [block(name) for name in names]
    terminal = Terminal(KESTRO, "doctor", option).wait_for(prompt).type(CTRL_C)
    assert terminal.finish() == status
    assert ("Operacao cancelada pelo usuario." in terminal.screen) == (status == 0)
    assert {each.settings for each in disks} == {FIRST}
