"""Generated outside text for the validators and the parsers: an error of the documented kind is fine, a crash,
a hang or any other exception is not."""

import json
from pathlib import Path

import pytest
from hypothesis import given, settings, strategies

from rig import files
from rig.programs import Program
from rig.stacks import EDGE, ORIGIN

# What a peer, an operator or a program may send: any text, with the characters that parsers trip over weighted up.
TEXT = strategies.text(strategies.characters(blacklist_categories=["Cs"]), max_size=300) | strategies.text(
    "=#:;/\\\"' \t\n\r[]{}()-_.,0123456789abcdefxyzABZé\u2003\x7f", max_size=300
)
# Program output and file contents can't hold NUL through the stand-ins' shell.
OUTPUT = TEXT.map(lambda text: text.replace("\0", ""))
LINES = strategies.lists(OUTPUT, max_size=12).map("\n".join)
OTHER_VALUES = strategies.none() | strategies.integers() | strategies.floats() | strategies.binary(max_size=40)
EXAMPLES = settings(max_examples=150)

VALIDATORS = [
    "validate_isp_name",
    "validate_secret_key",
    "validate_user_gitlab",
    "validate_pass_gitlab",
    "validate_organization",
    "validate_pin",
    "validate_uuid",
    "validate_pass_key",
    "validate_color",
    "validate_mtu",
    "validate_ssl",
    "validate_number_of_organizations_and_domains",
    "validate_ip",
    "validate_network",
    "validate_domain",
    "validate_ip_in_machine_interfaces",
    "is_valid_hostname",
    "has_forbidden_root",
    "validate_hostname",
]


@pytest.mark.parametrize("name", VALIDATORS)
def test_a_validator_answers_any_text_and_refuses_other_values_with_an_error(kestro, name):
    validate = getattr(kestro.checkers, name)

    # This one leaves its errors to the caller, as a superscript digit, which passes the digit test, raises.
    raises = (ValueError,) if name == "validate_number_of_organizations_and_domains" else ()

    @EXAMPLES
    @given(TEXT)
    def check_text(value):
        try:
            validate(value)
        except raises:
            pass

    @EXAMPLES
    @given(OTHER_VALUES)
    def check_other(value):
        try:
            validate(value)
        except (TypeError, AttributeError, ValueError):
            pass

    check_text()
    check_other()


def test_a_validated_domain_or_organisation_is_safe_in_a_configuration_file(kestro):
    checkers = kestro.checkers

    @EXAMPLES
    @given(TEXT)
    def check(text):
        domain = checkers.validate_domain(text)
        if domain:
            host = domain.split("://", 1)[1]
            assert not set(host) & set(" \t\n\r/\\;{}\"'$#=") and not host.startswith("-"), domain
        organization = checkers.validate_organization(text)
        if organization:
            assert not set(organization) & set('"\\$\n\r\0'), organization

    check()


def test_the_stacks_environment_readers_take_any_file(kestro, configured):
    dov = kestro.dov.Dov

    @EXAMPLES
    @given(LINES, strategies.sampled_from(["SECRET_KEY", "PASS_KEY", "DOCKER_MTU", "UUID"]))
    def check(content, key):
        files.write(ORIGIN / ".env", content)
        value = dov.get_env_variable_value(key)
        assert value is None or isinstance(value, str)
        assert "\n" not in (value or "")

    check()


def test_the_edge_reads_any_server_file_back(kestro, configured):
    outpost = kestro.outpost.Outpost
    directory = EDGE / "nginx"

    @EXAMPLES
    @given(strategies.lists(LINES, max_size=3))
    def check(contents):
        for path in directory.glob("*.conf"):
            path.unlink()
        for number, content in enumerate(contents):
            files.write(directory / f"site{number}.conf", content)
        domains, organizations = outpost.get_domain_and_org_list()
        assert len(domains) == len(organizations) <= len(contents)

    check()


@pytest.mark.parametrize(
    "program, call",
    [
        ("tracepath", lambda kestro: kestro.toolbelt.Toolbelt.test_mtu("central.example.org")),
        ("ip", lambda kestro: kestro.toolbelt.Toolbelt.get_current_mtu_values()),
        ("iptables", lambda kestro: kestro.gateprobe.Gateprobe.get_iptables_policy()),
        ("iptables", lambda kestro: kestro.gateprobe.Gateprobe.count_kestro_comment_rules()),
        ("iptables", lambda kestro: kestro.gateprobe.Gateprobe.get_iptables_rules_count()),
        ("iptables", lambda kestro: kestro.gateprobe.Gateprobe.diagnose(server_mode="edge")),
    ],
)
def test_a_probe_takes_any_output_of_its_program(kestro, configured, program, call):
    @EXAMPLES
    @given(LINES, strategies.sampled_from([0, 1]))
    def check(output, status):
        Program(program, stdout=output, status=status)
        call(kestro)

    check()


def test_the_fstab_reader_takes_any_file(kestro):
    probe = kestro.mountprobe

    @EXAMPLES
    @given(LINES, OUTPUT)
    def check(fstab, point):
        files.write("/etc/fstab", fstab)
        assert probe.check_etc_fstab_entry(point) in (True, False)

    check()


def test_a_disk_reads_any_sysfs_file(kestro):
    disk = kestro.disk
    queue = Path("/sys/block/sda/queue")
    files.write("/sys/block/sda/size", "2048\n")
    files.write("/sys/block/sda/queue/rotational", "0\n")
    exceptions = kestro.exceptions
    errors = (exceptions.DiskNotFoundError, exceptions.DiskDetectionError, exceptions.DiskConfigurationError)

    @EXAMPLES
    @given(OUTPUT, OUTPUT)
    def check(scheduler, limit):
        files.write(queue / "scheduler", scheduler)
        files.write(queue / "nr_requests", limit)
        for read in (disk._get_current_scheduler, disk._get_available_schedulers, disk._get_nr_requests_limits):
            try:
                read("sda")
            except errors:
                pass

    check()


def test_a_disk_template_of_any_content_loads_or_is_refused(kestro):
    disk = kestro.disk
    path = Path("/root/template.json")
    json_like = strategies.recursive(
        strategies.none() | strategies.booleans() | strategies.integers() | strategies.floats() | TEXT,
        lambda children: (
            strategies.lists(children, max_size=4)
            | strategies.dictionaries(
                strategies.sampled_from(["scheduler", "nr_requests", "read_ahead_kb", "nomerges", "dirty_ratio"])
                | TEXT,
                children,
                max_size=6,
            )
        ),
        max_leaves=12,
    )

    @EXAMPLES
    @given(json_like.map(json.dumps) | OUTPUT)
    def check(content):
        files.write(path, content)
        try:
            disk.load_template_from_file(path)
        except kestro.exceptions.DiskConfigurationError:
            pass

    check()


def test_a_date_of_any_form_is_formatted_or_refused(kestro):
    belt = kestro.toolbelt.Toolbelt

    @EXAMPLES
    @given(TEXT)
    def check(text):
        formatted = belt.friendly_date_format(text)
        assert formatted is None or isinstance(formatted, str)

    check()
