import copy
import dataclasses
import json
import pickle
from pathlib import Path

import pydantic
import pytest

INFO = {"name": "sda", "device_path": "/dev/sda", "disk_type": "hdd", "size_bytes": 0, "is_rotational": True}
QUEUE = {"scheduler": "bfq", "available_schedulers": ["bfq"], "nomerges": 2, "nr_requests": 1, "read_ahead_kb": 0}


def test_the_enumerations_are_texts_and_the_template_is_a_dataclass(disk):
    assert disk.DiskType("nvme") is disk.DiskType.NVME == "nvme"
    assert [layer.name for layer in disk.IntermediateLayer] == ["LVM", "RAID", "DM_CRYPT", "DEVICE_MAPPER"]
    assert dataclasses.astuple(disk.DEFAULT_TEMPLATE) == (None, 2, 512, 8192, 5, 10, True)
    assert disk.DiskConfigTemplate("bfq", 1) == dataclasses.replace(disk.DEFAULT_TEMPLATE, scheduler="bfq", nomerges=1)


def test_a_diagnosis_dumps_as_plain_values_and_comes_back(disk):
    info = disk.DiskInfo(**INFO, intermediate_layers=["dm-crypt", disk.IntermediateLayer.LVM])
    assert (info.device_path, info.disk_type.name) == (Path("/dev/sda"), "HDD")
    diagnosis = disk.DiskDiagnosis(disk_info=info, current_settings=disk.QueueSettings(**QUEUE))
    expected = {
        "disk_info": {
            "name": "sda",
            "device_path": "/dev/sda",
            "disk_type": "hdd",
            "size_bytes": 0,
            "model": None,
            "intermediate_layers": ["dm-crypt", "lvm"],
            "is_rotational": True,
        },
        "current_settings": QUEUE,
        "warnings": [],
        "recommendations": [],
        "is_optimal": False,
        "estimated_max_nr_requests": None,
        "ideal_nr_requests": None,
    }
    assert repr(diagnosis.model_dump()) == repr(json.loads(diagnosis.model_dump_json())) == repr(expected)
    assert info.ser_model() == expected["disk_info"]
    assert disk.DiskDiagnosis.model_validate(expected) == diagnosis
    values = [diagnosis, disk.DEFAULT_TEMPLATE]
    assert pickle.loads(pickle.dumps(values)) == copy.deepcopy(values) == values
    assert disk.DiskInfo.model_json_schema()["properties"]["device_path"]["description"] == "Path completo (/dev/sda)"


def test_values_out_of_bounds_are_named_together(disk):
    wrong_info = {"device_path": None, "disk_type": "tape", "size_bytes": -1}
    wrong_queue = {"nomerges": 3, "nr_requests": 0, "read_ahead_kb": -1}
    for record, fields, wrong in [(disk.DiskInfo, INFO, wrong_info), (disk.QueueSettings, QUEUE, wrong_queue)]:
        with pytest.raises(pydantic.ValidationError) as failure:
            record(**{**fields, **wrong})
        assert [error["loc"][0] for error in failure.value.errors()] == list(wrong)


def test_the_records_own_checks_raise_disk_errors(disk, fails):
    for name, message in [("", "Disk name cannot be empty"), ("xvda", "Invalid disk name format: xvda")]:
        with fails(message, "InvalidDiskNameError"):
            disk.DiskInfo(**{**INFO, "name": name, "size_bytes": -1})
    with fails("Scheduler 'bfq' not in available schedulers: ['none', 'kyber']", "SchedulerNotAvailableError"):
        disk.QueueSettings(**{**QUEUE, "available_schedulers": ["none", "kyber"]})
    assert disk.QueueSettings(**{**QUEUE, "available_schedulers": []}).scheduler == "bfq"


def test_recommendations_follow_the_kind_of_disk(disk):
    infos = [disk.DiskInfo(**{**INFO, "disk_type": kind}) for kind in disk.DiskType]
    assert [info.get_recommended_scheduler() for info in infos] == ["mq-deadline", "none", "none", "mq-deadline"]
    assert {info.get_recommended_nomerges() for info in infos} == {2}
