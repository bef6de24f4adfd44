"""Generated outside text for the validators and the parsers: an error of the documented kind is fine, a crash,
a hang or any other exception is not."""

import base64
import binascii
import json
from pathlib import Path
from unittest.mock import ANY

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
def test_a_validator_answers_any_text(kestro, name):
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

    check_text()


# The checks that refuse any value that is not text: their refusal, and the line they write before the error's own.
REFUSING = {
    "validate_isp_name": ("", []),
    "validate_secret_key": ("", []),
    "validate_user_gitlab": ("", []),
    "validate_pass_gitlab": ("", []),
    "validate_organization": ("", []),
    "validate_pin": ("", []),
    "validate_color": ("", []),
    "validate_ssl": (False, []),
    "validate_ip": ("", ["IP must be a valid IP address"]),
    "validate_network": ("", ["Must be a valid network, ex: 10.70.0.0/16"]),
    "validate_domain": ("", ["Domain must be a valid domain! ex: 'example.com', 'http://example.com'"]),
}


def reading(read, value):
    """What `read` makes of the value, and whether it could."""
    try:
        return read(value), True
    except (TypeError, ValueError, OverflowError, binascii.Error):
        return None, False


def answer_to_a_value_that_is_not_text(name, value):
    """The result and the lines written, or the errors that the check leaves to its caller, with the result that
    it may give instead."""
    if name in REFUSING:
        refusal, lines = REFUSING[name]
        return refusal, [*lines, ERROR]
    if name == "validate_uuid":
        # The number reading takes numbers too; the value itself is the answer.
        _, readable = reading(int, value)
        return (value, []) if readable else ("", ["UUID must be an integer", ERROR])
    if name == "validate_mtu":
        number, readable = reading(int, value)
        return (number if 0 <= number <= 1500 else 0, []) if readable else (0, [ERROR])
    if name == "validate_pass_key":
        key, readable = reading(base64.urlsafe_b64decode, value) if isinstance(value, bytes) else (None, False)
        return (key, []) if readable else ("", [ERROR])
    if name == "validate_number_of_organizations_and_domains":
        return (value.isdigit() and int(value) > 0, []) if isinstance(value, bytes) else Raises(AttributeError)
    if name == "validate_ip_in_machine_interfaces":
        return False, []
    if name == "has_forbidden_root":
        return Raises((AttributeError, TypeError))
    # No value, or an empty one, is no host name; another that is not text is refused, or not understood.
    return (False, []) if not value else Raises((AttributeError, TypeError), False)


class Raises:
    def __init__(self, errors, *instead):
        self.errors, self.instead = errors, instead


ERROR = object()  # stands for the line that holds the error's own text


def test_a_validator_answers_a_value_that_is_not_text_as_it_says(kestro, capsys):
    checkers = kestro.checkers

    @EXAMPLES
    @given(OTHER_VALUES | strategies.booleans())
    def check(value):
        for name in VALIDATORS:
            expected = answer_to_a_value_that_is_not_text(name, value)
            if isinstance(expected, Raises):
                try:
                    result = getattr(checkers, name)(value)
                except expected.errors:
                    result = Raises
                assert any(result is allowed for allowed in (Raises, *expected.instead)), (name, result)
                assert capsys.readouterr().out == "", name
                continue
            result, lines = getattr(checkers, name)(value), capsys.readouterr().out.splitlines()
            wanted, lines_wanted = expected
            # NaN is not equal to itself.
            assert (type(result), result) == (type(wanted), wanted) or (result != result and wanted != wanted), name
            assert [ERROR if want is ERROR else line for line, want in zip(lines, lines_wanted)] == lines_wanted
            assert len(lines) == len(lines_wanted) and all(lines), (name, lines)

    check()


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
    domain = strategies.from_regex(r"[a-z0-9]([a-z0-9.-]{0,30}[a-z0-9])?", fullmatch=True)
    organization = OUTPUT.filter(lambda name: '"' not in name and "\n" not in name and name.strip())

    @EXAMPLES
    @given(strategies.lists(strategies.tuples(domain, organization, LINES), max_size=3))
    def check(sites):
        for path in directory.glob("*.conf"):
            path.unlink()
        for number, (host, org, rest) in enumerate(sites):
            # As the edge writes a server file: its cache zones first, its directives after.
            frame = f"proxy_cache_path /etc/nginx/conf.d/cache_site{number}/ levels=1:2 keys_zone=zone:10m;\n"
            directives = f'server {{\n    server_name {host};\n    proxy_set_header X-org "{org}";\n'
            files.write(directory / f"site{number}.conf", frame + directives + rest)
        assert outpost.get_domain_and_org_list() == (
            [host for host, _, _ in sites],
            [org.strip() for _, org, _ in sites],
        )

    check()


@pytest.mark.parametrize(
    "program, call",
    [
        ("tracepath", lambda kestro: kestro.toolbelt.Toolbelt.test_mtu("central.example.org")),
        ("ip", lambda kestro: kestro.toolbelt.Toolbelt.get_current_mtu_values()),
        ("iptables", lambda kestro: kestro.gateprobe.Gateprobe.count_kestro_comment_rules()),
        ("iptables", lambda kestro: kestro.gateprobe.Gateprobe.get_iptables_rules_count()),
    ],
)
def test_a_probe_takes_any_output_of_its_program(kestro, configured, program, call):
    @EXAMPLES
    @given(LINES, strategies.sampled_from([0, 1]))
    def check(output, status):
        Program(program, stdout=output, status=status)
        call(kestro)

    check()


# Lines of "iptables -S", well formed or not, and anything else.
IPTABLES_LINE = strategies.builds(
    lambda marker, words, gap: gap.join([marker, *words]),
    strategies.sampled_from(["-P", "-A", "-N", "-PX", " -P", "P"]),
    strategies.lists(strategies.text("ACDEINOPRTUFW-!é", min_size=1, max_size=8), max_size=4),
    strategies.sampled_from([" ", "  ", "\t", "\u2003"]),
)
LISTING = strategies.lists(IPTABLES_LINE | OUTPUT, max_size=12).map("\n".join)


def policies_of(listing):
    """The chains' policies that the listing holds; None for a policy line that is not three words."""
    policies = {}
    for line in listing.strip().split("\n"):
        if line.startswith("-P"):
            words = line.split()
            if len(words) != 3:
                return None
            policies[words[1]] = words[2]
    return policies


def test_the_policies_of_any_listing_are_read_or_refused(kestro, configured):
    probe = kestro.gateprobe.Gateprobe

    @EXAMPLES
    @given(LISTING, strategies.sampled_from([0, 1]))
    def check(listing, status):
        Program("iptables", stdout=listing, status=status)
        policies = policies_of(listing)
        if status:
            assert probe.get_iptables_policy() == (None, "Erro ao rodar iptables -S: ")
            assert probe.diagnose(server_mode="edge")["Policy"] == {}
        elif policies is None:
            for call in (probe.get_iptables_policy, lambda: probe.diagnose(server_mode="edge")):
                with pytest.raises(ValueError):
                    call()
        else:
            assert probe.get_iptables_policy() == (policies, None)
            assert list(probe.diagnose(server_mode="edge")["Policy"].items()) == [
                (chain, {"Expected": ANY, "Current": policy, "Match": ANY}) for chain, policy in policies.items()
            ]

    check()


def test_the_fstab_reader_takes_any_file(kestro):
    probe = kestro.mountprobe

    @EXAMPLES
    @given(LINES, OUTPUT)
    def check(fstab, point):
        files.write("/etc/fstab", fstab)
        assert probe.check_etc_fstab_entry(point) in (True, False)

    check()


def kernel_number(text):
    """The number that an attribute holds, or None; the kernel's numbers fit in 64 bits."""
    try:
        number = int(text)
    except ValueError:
        return None
    return number if -(2**63) <= number < 2**63 else None


def test_a_disk_reads_any_sysfs_file(kestro):
    disk = kestro.disk
    queue = Path("/sys/block/sda/queue")
    files.write("/sys/block/sda/size", "2048\n")
    files.write("/sys/block/sda/queue/rotational", "0\n")
    files.write(queue / "nomerges", "2\n")
    files.write(queue / "read_ahead_kb", "128\n")
    exceptions = kestro.exceptions
    errors = (exceptions.DiskNotFoundError, exceptions.DiskDetectionError, exceptions.DiskConfigurationError)
    number = strategies.integers(-(2**64), 2**64).map(str) | OUTPUT
    padded = strategies.builds(str.__add__, number, strategies.sampled_from(["", " ", "\n", "\t "]))

    @EXAMPLES
    @given(OUTPUT, padded, padded)
    def check(scheduler, requests, most):
        files.write(queue / "scheduler", scheduler)
        files.write(queue / "nr_requests", requests)
        files.write(queue / "nr_requests_max", most)
        for read in (disk._get_current_scheduler, disk._get_available_schedulers):
            try:
                read("sda")
            except errors:
                pass
        current, limit = kernel_number(requests), kernel_number(most)
        limits = (1, 2048 if limit is None else limit)
        assert disk._get_nr_requests_limits("sda") == limits
        if current is None:
            with pytest.raises(exceptions.DiskConfigurationError, match="^Failed to get nr_requests info for 'sda': "):
                disk.get_nr_requests_info("sda")
        else:
            assert disk.get_nr_requests_info("sda") == {"current": current, "min": limits[0], "max": limits[1]}
        files.write(queue / "scheduler", "none [mq-deadline]\n")
        if current is None or current <= 0:
            with pytest.raises(
                exceptions.DiskConfigurationError, match="^Failed to parse configuration values for 'sda': "
            ):
                disk.get_current_config("sda")
        else:
            assert disk.get_current_config("sda").nr_requests == current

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
