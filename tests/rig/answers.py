"""An operator's way through the installers' dialogs. Each step takes the `Terminal` and gives it back."""

from rig import network
from rig.commands import KESTRO
from rig.registry import Registry
from rig.stacks import DOMAINS, RemoteOrigin
from rig.terminal import Terminal

ORGANIZATIONS = ("north", "south")
COLORS = ("#112233", "445566", "778899", "aabbcc")
EDGE_ADDRESS = "10.77.0.3"
PIN_PROMPT = "Digite o PIN"


def log_in(terminal, password=Registry.password):
    return terminal.wait_for("Login:").enter(Registry.user).wait_for("Senha:").enter(password)


def describe_origin(terminal):
    """Everything before the registry login."""
    terminal.wait_for("Iniciando instalação VINTO").enter()
    terminal.wait_for("Preencha as informações:").fill("17", " north-1 ", "North TV", network.ADDRESS, EDGE_ADDRESS)
    for domain in DOMAINS:
        terminal.wait_for("Lista de domínios").choose("Adicionar domínio")
        terminal.wait_for("Insira o novo domínio:").enter(domain)
    terminal.wait_for("Lista de domínios").choose("Continuar")
    for _ in DOMAINS:
        terminal.wait_for("Tema Claro Cor Primária").fill(*COLORS)
    return terminal


def confirm(terminal):
    return terminal.wait_for("Confirme os dados").enter()


def succeed(terminal):
    assert terminal.finish() == 0, terminal.screen
    return terminal


def install_origin():
    return succeed(confirm(log_in(describe_origin(Terminal(KESTRO, "install", "vinto")))))


def reinstall_origin(terminal):
    """Keeps every answer as it is."""
    terminal.wait_for("Iniciando reinstalação VINTO").enter()
    terminal.wait_for("Deseja alterar alguma informação?").enter()
    terminal.wait_for("Lista de domínios").choose("Continuar")
    for _ in DOMAINS:
        terminal.wait_for("Tema Claro Cor Primária").enter()
    return log_in(terminal)


def share_pin():
    """Runs `kestro vinto share` and gives the PIN that it shows."""
    terminal = Terminal(KESTRO, "vinto", "share").wait_for("Digite este PIN no Edge.")
    pin = terminal.screen.partition("PIN: ")[2][:4]
    succeed(terminal.enter())
    return pin


def describe_edge(terminal, identity=(), issuer="Sem Certificado"):
    """The first screens of an install or a reinstall; `identity` replaces the form's fields."""
    terminal.wait_for("Escolha OK para continuar.").enter()
    terminal.wait_for("Preencha/Confirme as informações:").fill(*identity)
    return terminal.wait_for("Escolha o emissor").choose(issuer)


def give_pin(terminal, pin):
    return terminal.wait_for(PIN_PROMPT).enter(pin).wait_for("sincronizados com sucesso").enter()


def name_organizations(terminal):
    for domain, organization in zip(DOMAINS, ORGANIZATIONS):
        terminal.wait_for("Gerencie os domínios").choose(domain)
        terminal.wait_for("Insira a organização").enter(organization)
    return keep_domains(terminal)


def keep_domains(terminal):
    return terminal.wait_for("Gerencie os domínios").choose("Continuar")


def install_edge_by_pin(issuer="Sem Certificado"):
    """Answers every screen of an install for `RemoteOrigin`."""
    identity = ("18", "south-1", "South TV", RemoteOrigin.address, network.ADDRESS)
    terminal = describe_edge(Terminal(KESTRO, "install", "vinto-edge"), identity, issuer)
    return confirm(log_in(name_organizations(give_pin(terminal, RemoteOrigin.pin))))
