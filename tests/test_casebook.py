import logging
import sys
import textwrap
from pathlib import Path

import pytest

from rig import files
from rig.commands import run_python, start, wait_until

LOG = Path("/var/log/kestro_doctor.log")
RULE = "_" * 80 + "\n"
DIVIDER = RULE + RULE + "\n"
ALL_CURRENT = "Todos os pacotes estão nas ultimas versões disponíveis.\n\n"
PORTS = [{"Port": 8080, "Status": 1}, {"Port": 80, "Status": "True"}]
PORT_LINES = "Port: 8080                       Status: OK\nPort: 80                         Status: FALHOU\n"
NAMES = [{"Name": "dov-api", "Status": "PROBLEMA"}]
NAME_LINE = "Name: dov-api                    Status: PROBLEMA\n"


@pytest.fixture
def report(kestro, configured):
    """Gives the log file's text after a report, without the opening rules."""

    def write(result, engine=None, **options):
        kestro.casebook.Casebook.set_loggger()
        kestro.casebook.Casebook.get_casebook(doctor_result=result, engine=engine, **options)
        text = LOG.read_text()
        assert text.startswith(DIVIDER)
        return text[len(DIVIDER) :]

    return write


def test_each_label_has_its_block(report):
    no_edges = (
        f"{RULE}\nERRO: Nenhum servidor edge cadastrado em /usr/local/etc/zemo/edges.json\n"
        "Verifique as configurações do servidor.\n"
    )
    player = (
        "Player Config:\n\nPlayerURL:                       a\n"
        "Config.json:                     None\nConectividade:                   OK\n"
    )
    for label, value, block in [
        ("Versão", {"uso": "100%s"}, "Versão                           {'uso': '100%s'}\n"),
        ("x" * 34, True, "x" * 34 + "True\n"),
        ("Piface", True, "Piface                           OK\n"),
        ("Iface", "", "Iface                            FALHOU\n"),
        ("Player Config", {"PlayerURL": "a", "Config": None, "Conectividade": "OK"}, player),
        ("Sources List", NAMES, f"{DIVIDER}Sources List:\n\n{NAME_LINE}{DIVIDER}"),
        ("Vinto Services", NAMES, f"{DIVIDER}Vinto Services:\n\n{NAME_LINE}{DIVIDER}"),
        ("Vod Upstreams", NAMES, f"{DIVIDER}Vod Upstreams\n\n{NAME_LINE}"),
        ("Edge Upstreams", None, f"{DIVIDER}Edge Upstreams\n\n"),
        ("Edges", [{"Host": "e1", "Edge Ports": PORTS}], f"{DIVIDER}Edge IP: e1\n\n{PORT_LINES}"),
        ("Edges", [], no_edges),
        ("Edges", "", no_edges),
    ]:
        assert report({label: value}, docker=True) == block + DIVIDER


def test_the_mode_decides_whose_address_heads_the_ports(report):
    for mode, label, heading in [
        ("vod", "Origin Ports", "Origin IP: o\n\n"),
        ("origin", "Vod Ports", "Vod IP: v\n\n"),
        ("edge", "Origin Ports", "Origin IP: o\n\n"),
        ("edge", "Vod Ports", "Vod IP: v\n\n"),
        ("distribution", "Vod Ports", ""),
    ]:
        engine = {"mode": mode, "origin": "o", "vod": "v"}
        assert report({label: PORTS}, engine, docker=True) == DIVIDER + heading + PORT_LINES + DIVIDER


def test_the_summary_lists_the_outdated_packages(report):
    current = {"Name": "zemo", "Status": "active", "Latest": ""}
    outdated = {"Name": "tivra", "Status": "stopped", "Latest": "2.1"}
    assert report({"Kestro Services": [current]}).endswith(DIVIDER + ALL_CURRENT + DIVIDER)
    assert report({"Kestro Services": [current, outdated]}) == (
        f"{DIVIDER}Service: zemo                    Status: active\nService: tivra                   Status: stopped\n"
        f"{DIVIDER}Pacotes Desatualizados - Kestro\n\nPackage: tivra                   Latest version: 2.1\n{DIVIDER}"
    )


def test_a_failed_package_check_does_not_pass_for_current_packages(report):
    failure = "Kestro Services FALHOU - Verifique a conexão com central.example.org e tente novamente\n"
    for value in ("Central fetching error", "", None, {}, [{"Name": "zemo"}]):
        assert report({"Kestro Services": value}) == DIVIDER + failure + DIVIDER


def test_a_malformed_entry_is_the_callers_error(report):
    for result in ({"Vod Ports": PORTS}, {"Edges": 5}, {"Sources List": [{"Name": 5, "Status": ""}]}):
        with pytest.raises(TypeError):
            report(result)


def test_the_log_starts_afresh_and_has_more_than_the_console(kestro, capsys):
    for run in ("first", "second"):
        kestro.casebook.Casebook.set_loggger()
        logging.debug("detail")
        logging.info(run)
    assert LOG.read_text() == "detail\nsecond\n"
    assert capsys.readouterr() == ("", "first\nsecond\n")


def test_a_log_that_cannot_be_opened_is_explained(kestro, capsys):
    files.remove(LOG)
    LOG.mkdir()
    kestro.casebook.Casebook.set_loggger()
    assert capsys.readouterr().out == 'Kestro Doctor - Permission Denied\nTry "sudo kestro doctor"\n'


def test_a_later_command_empties_the_log_and_a_running_collector_goes_on_at_its_end(configured):
    collector = textwrap.dedent("""
        import logging, pathlib, time
        from kestro.casebook import Casebook
        Casebook.set_loggger()
        logging.info("collected " + "x" * 200)
        pathlib.Path("/tmp/first").touch()
        while not pathlib.Path("/tmp/second").exists():
            time.sleep(0.01)
        logging.info("collected again")
    """)
    running = start(sys.executable, "-c", collector)
    wait_until(lambda: Path("/tmp/first").exists(), "the first lines")
    command = "from kestro.casebook import Casebook; Casebook.set_loggger(); import logging; logging.info('doctor')"
    assert run_python(command).status == 0
    files.write("/tmp/second")
    assert running.wait(30) == 0
    assert LOG.read_text() == "doctor\ncollected again\n"
