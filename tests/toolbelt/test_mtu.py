import pytest

from rig import network, programs, settings
from rig.commands import tool
from rig.programs import Program


def ip(*commands, outside=False):
    tool(*(network.OUTSIDE if outside else ()), "ip", "-batch", "-", stdin="\n".join(commands))


def add_bridges(**mtus):
    ip(*(f"link add {name} mtu {mtu} type bridge" for name, mtu in mtus.items()))


def bridge_mtus(belt):
    """Without the tunnel devices that some kernels give every network namespace."""
    return {name: mtu for name, mtu in belt.get_current_mtu_values().items() if name.startswith(("br", "lo", "eth"))}


@pytest.fixture
def narrow_path(configured):
    """The central server lies behind the gateway, across a link of 1400 bytes."""
    ip("netns add far")
    ip(
        "link add near mtu 1400 up type veth peer name far mtu 1400 netns far",
        "address add 10.88.0.1/24 dev near",
        outside=True,
    )
    far_side = "link set far up\naddress add 10.88.0.2/24 dev far\nroute add default via 10.88.0.1\nlink show far"
    tool("ip", "-n", "far", "-batch", "-", stdin=far_side)
    ip("link show near", outside=True)
    tool(*network.OUTSIDE, "sh", "-c", "echo 1 > /proc/sys/net/ipv4/ip_forward")
    network.add_host("central.example.org", "10.88.0.2")


def test_the_path_mtu_is_that_of_the_narrowest_link(belt, narrow_path):
    assert belt.test_mtu(host="central.example.org") == 1400
    assert belt.test_mtu(network.OUTSIDE_ADDRESS) == 1500


def test_fix_mtu_aligns_the_plainly_named_interfaces(belt, narrow_path):
    add_bridges(br0=1500, br1=1400, **{"br-1a2b": 1500})
    assert list(bridge_mtus(belt).items()) == [("br0", 1500), ("br1", 1400)]
    belt.fix_mtu()
    assert bridge_mtus(belt) == {"br0": 1400, "br1": 1400}
    assert "mtu 1500" in tool("ip", "link", "show", "br-1a2b")


@pytest.mark.parametrize(
    "damage, message",
    [
        (lambda: ip("route del default"), "Não foi possível medir"),
        (lambda: programs.hide("tracepath"), "Erro ao testar MTU: "),
        (lambda: settings.write(CENTRAL="https://unknown.example.org"), "Erro ao testar MTU: tracepath"),
        (lambda: settings.write(CENTRAL=None), "Erro ao testar MTU: The setting KESTRO_CENTRAL"),
    ],
    ids=["no route", "no tracepath", "unknown host", "no setting"],
)
def test_without_a_path_mtu_nothing_changes(kestro, narrow_path, capsys, damage, message):
    add_bridges(br0=1500)
    damage()
    with pytest.raises(SystemExit) as ended:
        kestro.toolbelt.Toolbelt.fix_mtu()
    assert ended.value.code == 1
    assert capsys.readouterr().out.startswith(message)
    assert bridge_mtus(kestro.toolbelt.Toolbelt) == {"br0": 1500}


def test_without_an_interface_list_the_fix_fails(belt, capsys):
    programs.hide("ip")
    assert belt.get_current_mtu_values() is None
    assert capsys.readouterr().out.startswith("Erro ao obter valores de MTU: ")
    with pytest.raises(SystemExit) as ended:
        belt.fix_mtu()
    assert ended.value.code == 1
    assert "Nenhum MTU foi alterado" in capsys.readouterr().out


def test_a_host_is_never_an_option(belt):
    tracepath = Program("tracepath")
    assert belt.test_mtu("-V") is None
    assert tracepath.calls == []
