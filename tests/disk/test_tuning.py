from pathlib import Path

import pytest

from rig import files

RULE = Path("/etc/udev/rules.d/60-kestro-disk-sda.rules")


def test_a_diagnosis_names_every_deviation(disk, block, tools):
    block(rotational=0)
    files.write("/sys/block/sda/holders/dm-0")
    tools.pvdisplay.answer(status=0)
    diagnosis = disk.diagnose_disk("sda")
    assert diagnosis.warnings == [
        "Scheduler atual 'bfq' nao e ideal para SSD",
        "Nomerges configurado como 0 (full merge habilitado)",
        "Nr_requests esta em 60, ideal seria ~32 (estimado baseado em queue depth)",
        "Read_ahead_kb esta em 128 KB, abaixo do recomendado",
        "Disco possui camadas intermediarias: device-mapper, lvm. "
        "Considere tambem otimizar as configuracoes dessas camadas.",
    ]
    assert diagnosis.recommendations == [
        "Alterar scheduler para 'none' (recomendado pela documentacao para SSD)",
        "Alterar nomerges para 2 (merge desabilitado)",
        "Ajustar nr_requests para ~32 (valor equilibrado entre performance e latencia)",
        "Aumentar read_ahead_kb para 8192 KB para otimizar leituras sequenciais",
    ]
    assert (diagnosis.is_optimal, diagnosis.estimated_max_nr_requests, diagnosis.ideal_nr_requests) == (False, 64, 32)


def test_a_tenth_more_or_fewer_requests_a_longer_read_ahead_and_layers_are_no_fault(disk, sda, tools):
    tools.pvdisplay.answer(status=0)
    template = disk.DiskConfigTemplate("bfq", 0, 128, 64, use_disk_type_scheduler=False)
    for requests, optimal in [(115, False), (116, True), (140, True), (141, False)]:
        sda.set(nr_requests=requests)
        diagnosis = disk.diagnose_disk("sda", template)
        assert (diagnosis.is_optimal, diagnosis.estimated_max_nr_requests) == (optimal, 256)


def test_the_recommendation_stays_within_the_disks_limits(disk, block):
    for depth, limits, expected in [(1, {}, 1), (8192, {}, 2048), (64, {"nr_requests_min": 40}, 40)]:
        sda = block(depth=depth, **limits)
        assert disk.apply_recommended_config("sda", f"/root/{depth}").is_optimal
        assert sda.settings == ("mq-deadline", 2, expected, 8192)
    base = disk.DiskConfigTemplate(nomerges=1)
    assert disk.build_template_for_disk("sda", base) == disk.DiskConfigTemplate(nomerges=1, nr_requests=40) != base


@pytest.mark.parametrize("system, persist", [(True, False), (False, True)])
def test_the_ratios_and_the_rule_are_each_optional(disk, sda, tools, system, persist):
    configuration = files.write("/etc/sysctl.conf")
    template = disk.DiskConfigTemplate("none", dirty_ratio=33)
    disk.apply_config_from_template("sda", template, apply_system_settings=system, persist=persist)
    assert sda.settings == ("mq-deadline", 2, 512, 8192)
    assert bool(tools.sysctl.calls) == ("vm.dirty_ratio=33" in configuration.read_text()) == system
    assert RULE.exists() == persist


def test_a_faulty_template_is_refused_before_the_backup(disk, sda, fails):
    for fields, message in [
        ({"use_disk_type_scheduler": False}, "Template has use_disk_type_scheduler=False but scheduler is None"),
        ({"dirty_ratio": "10\nkernel.x=1"}, "Invalid template: dirty_ratio must be a whole number"),
    ]:
        for operation in (disk.apply_config_from_template, disk.diagnose_disk):
            with fails(message):
                operation("sda", disk.DiskConfigTemplate(**fields))
    assert (sda.settings, disk.list_backups("sda")) == (("bfq", 0, 60, 128), [])


def test_the_backup_is_the_way_back_from_a_half_applied_template(disk, sda, fails):
    with fails("Invalid nr_requests value: 5000. Must be between 1 and 2048"):
        disk.apply_config_from_template("sda", disk.DiskConfigTemplate(nr_requests=5000))
    assert sda.settings == ("mq-deadline", 2, 60, 128) and not RULE.exists()
    sda.offer_schedulers()
    disk.restore_latest_backup("sda")
    assert sda.settings == ("bfq", 0, 60, 128)
