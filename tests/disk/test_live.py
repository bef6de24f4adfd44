import resource
import signal

import pytest

from rig import files, linux, programs
from rig.commands import run_python


def test_only_whole_disks_that_can_be_examined_are_listed(disk, block, tools):
    for name in ("sdb", "loop0", "dm-0", "sda1", "nvme0n1p1", "sr0", "nvme0n1", "sdc"):
        block(name)
    block("vda", model=None, rotational=0)
    block("hda", model="")
    files.write("/sys/block/sdc/size", "many")
    tools.lsblk.answer("-dno", "MODEL", "/dev/hda", stdout="Old one \n").answer(
        "-dno", "MODEL", "/dev/vda", stdout="x", status=1
    )

    disks = disk.detect_all_disks()
    assert {info.name: (info.disk_type, info.model, info.is_rotational) for info in disks} == {
        "sdb": ("hdd", "ST2000", True),
        "nvme0n1": ("nvme", "ST2000", True),
        "vda": ("ssd", None, False),
        "hda": ("hdd", "Old one", True),
    }
    assert {info.size_bytes for info in disks} == {2000398934016}
    assert sorted(call[0] for call in tools.pvdisplay.calls) == [
        f"/dev/{n}" for n in ("hda", "nvme0n1", "sdb", "sr0", "vda")
    ]


def test_detection_says_what_it_could_not_read(disk, sda, fails):
    files.remove(sda.path / "queue/rotational")
    assert disk.detect_disk_type("sda") is disk.DiskType.UNKNOWN
    cause = "Failed to check if disk is rotational: Attribute 'queue/rotational' not found for disk 'sda'"
    with fails(f"Failed to detect disk info for 'sda': {cause}", "DiskDetectionError"):
        disk.detect_disk_info("sda")


def test_a_name_that_is_no_entry_of_the_tree_is_no_disk(disk, sda, fails):
    for name in ("sdz", "", ".", "..", "sda/", "../block/sda", "sd*"):
        for operation in (disk.detect_disk_info, disk.get_current_config, disk.apply_recommended_config):
            with fails(f"Disk '{name}' not found", "DiskNotFoundError"):
                operation(name)
        with fails(f"Attribute 'queue/nomerges' not found for disk '{name}'"):
            disk._write_sysfs_value(name, "queue/nomerges", "1")
    assert sda.settings == ("bfq", 0, 60, 128)


def test_layers(disk, sda, tools, capsys):
    for holder in ("md127", "md0", "bcache0"):
        files.write(sda.path / "holders" / holder)
    tools.cryptsetup.answer(stdout="/dev/sda is inactive.\n")
    assert disk._detect_intermediate_layers("sda") == ["raid"]
    tools.pvdisplay.answer("/dev/sda")
    tools.cryptsetup.answer("status", "/dev/sda", stdout="/dev/sda is active and is in use.\n")
    assert disk._detect_intermediate_layers("sda") == ["raid", "lvm", "dm-crypt"]
    assert capsys.readouterr() == ("", "")

    programs.hide("pvdisplay", "cryptsetup")
    files.write(programs.DIRECTORY / "cryptsetup", "no program", 0o755)
    assert disk.detect_disk_info("sda").intermediate_layers == ["raid"]
    missing, broken = capsys.readouterr().err.splitlines()
    assert missing == "Error: pvdisplay not found (lvm2 package missing)"
    assert broken.startswith("Warning: dm-crypt detection failed for sda: ")


def test_reading_the_queue(disk, sda, fails):
    settings = disk.get_current_config("sda")
    assert list(settings.model_dump().values()) == ["bfq", ["none", "mq-deadline", "bfq"], 0, 60, 128]
    sda.set(scheduler="none")
    assert disk.get_current_config("sda").scheduler == "none"
    for change, message in [
        ({"nomerges": 7}, "Failed to parse configuration values for 'sda': ...nomerges..."),
        ({"nr_requests": "x"}, "Failed to parse configuration values for 'sda': ...'x'"),
        ({"scheduler": "none bfq"}, "Could not parse current scheduler from: none bfq"),
    ]:
        sda.set(**change)
        with fails(message):
            disk.get_current_config("sda")


def test_setters_check_first_and_write_in_place(disk, sda, fails):
    for setter, value, message in [
        (disk.set_nomerges, 3, "Invalid nomerges value: 3. Must be 0, 1, or 2"),
        (disk.set_nr_requests, 0, "Invalid nr_requests value: 0. Must be greater than 0"),
        (disk.set_nr_requests, 2049, "Invalid nr_requests value: 2049. Must be between 1 and 2048"),
        (disk.set_read_ahead_kb, -1, "Invalid read_ahead_kb value: -1. Must be >= 0"),
    ]:
        with fails(message):
            setter("sda", value)
    with fails("Scheduler 'kyber' not available. Available: none, mq-deadline, bfq", "SchedulerNotAvailableError"):
        disk.set_scheduler("sda", disk.Scheduler.KYBER)
    assert sda.settings == ("bfq", 0, 60, 128)

    with open(sda.path / "queue/nr_requests") as attribute:
        disk.set_nr_requests("sda", 2048)
        assert attribute.read() == "2048"
    linux.mount("/dev/full", sda.path / "queue/nomerges", flags=linux.BIND)
    with fails("Failed to write 'queue/nomerges' for disk 'sda': ..."):
        disk.set_nomerges("sda", 1)


def test_limits_and_estimates(disk, sda, block):
    assert disk.estimate_max_nr_requests("sda") == 64
    sda.set(nr_requests_max=4096, nr_requests_min=4)
    assert disk.get_nr_requests_info("sda") == {"current": 60, "min": 4, "max": 4096}
    sda.set(nr_requests_min="few")
    assert (disk._get_nr_requests_limits("sda"), disk.estimate_max_nr_requests("sda")) == ((1, 2048), 4096)

    block("nvme0n1")
    linux.mount("tmpfs", "/sys/module", "tmpfs")
    assert disk.estimate_max_nr_requests("nvme0n1") == 64
    for depth, estimate in [("1024\n", 1024), ("deep", 256)]:
        files.write("/sys/module/nvme/parameters/io_queue_depth", depth)
        assert disk.estimate_max_nr_requests("nvme0n1") == estimate


def test_the_probe_finds_the_largest_value_that_is_accepted(disk, block):
    sda = block(depth=None)
    assert disk.find_max_nr_requests("sda") == 256
    unlimited = resource.getrlimit(resource.RLIMIT_FSIZE)
    resource.setrlimit(resource.RLIMIT_FSIZE, (2, unlimited[1]))  # the kernel now refuses a third digit
    try:
        found = disk.find_max_nr_requests("sda")
    finally:
        resource.setrlimit(resource.RLIMIT_FSIZE, unlimited)
    assert (found, sda.settings) == (99, ("bfq", 0, 60, 128))


@pytest.mark.timeout(30)
def test_numbers_that_no_kernel_gives_are_unreadable(disk, block, fails):
    sda = block(depth=2**63 - 1)
    assert (disk.find_max_nr_requests("sda"), sda.settings) == (256, ("bfq", 0, 60, 128))
    for depth, estimate in [(2**32, 256), (-1, 256), (2**32 - 1, 2**32 - 1)]:
        files.write(sda.path / "device/queue_depth", f"{depth}\n")
        assert disk.estimate_max_nr_requests("sda") == estimate

    files.write(sda.path / "device/queue_depth", "64")
    sda.set(nr_requests=2**63 - 1, nr_requests_max=-(2**63))
    assert disk.diagnose_disk("sda").ideal_nr_requests == 32
    files.write(sda.path / "size", f"{2**54 - 1}\n")
    assert disk.detect_disk_info("sda").size_bytes == 2**63 - 512
    files.write(sda.path / "size", f"{2**55}\n")
    with fails("Failed to get disk size: ...", "DiskDetectionError"):
        disk._get_disk_size("sda")


@pytest.mark.parametrize("ending", [signal.SIGINT, signal.SIGTERM, signal.SIGHUP])
def test_a_probe_that_is_cut_short_writes_the_old_value_back(sda, ending):
    # The kernel sends the signal at the probe's first write.
    result = run_python(f"""
        import fcntl, os, signal
        from kestro import disk
        signal.signal(signal.SIGINT, signal.default_int_handler)
        signal.signal(signal.SIGHUP, signal.SIG_DFL)
        queue = os.open("/sys/block/sda/queue", os.O_RDONLY)
        fcntl.fcntl(queue, fcntl.F_SETSIG, {int(ending)})
        fcntl.fcntl(queue, fcntl.F_NOTIFY, fcntl.DN_MODIFY)
        disk.find_max_nr_requests("sda")
    """)
    assert (result.status, sda.settings) == (-ending, ("bfq", 0, 60, 128))


def test_dirty_ratios(disk, tools, fails):
    disk.set_dirty_ratios(dirty_ratio=15)
    assert disk.get_current_dirty_ratios() == {"dirty_background_ratio": 5, "dirty_ratio": 15}
    tools.sysctl.answer("-w", "vm.dirty_background_ratio=101", status=255)
    with fails("Failed to set dirty ratios: ...vm.dirty_background_ratio=101...255."):
        disk.set_dirty_ratios(101, 30)
    assert disk.get_current_dirty_ratios()["dirty_ratio"] == 15
    for answer, message in [
        ({"status": 1}, "Failed to read dirty ratios via sysctl"),
        ({"stdout": ""}, "Failed to get dirty ratios: ..."),
        ({"script": "exec sleep 600"}, "Failed to get dirty ratios: ...timed out..."),
    ]:
        tools.sysctl.answer("-n", "vm.dirty_ratio", **answer)
        with fails(message):
            disk.get_current_dirty_ratios()
