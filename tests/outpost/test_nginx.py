import os
from pathlib import Path

import pytest

from rig import files, nginx, programs
from rig.commands import tool
from rig.programs import Program
from rig.stacks import EDGE, certificate_files, certificate_program

DIRECTORY = EDGE / "nginx"
SITES = {"https://a.example.org": "north", "b.example": "south side"}
LETS_ENCRYPT = 1


@pytest.fixture(autouse=True)
def engine():
    return Program("docker")


def write(outpost, sites, ssl=False):
    outpost.create_nginx_conf("10.0.0.2", list(sites), "10.0.0.1", ssl, list(sites.values()), ssl and LETS_ENCRYPT)


@pytest.fixture
def proxy(engine):
    """A running proxy whose nginx is the node's, reading the edge's files where the container would."""
    configuration = files.write("/tmp/proxy.conf", f'events {{}}\nhttp {{ include "{DIRECTORY}/*.conf"; }}\n')
    engine.answer("inspect", stdout="true false edge-proxy\n")
    engine.answer("exec", "edge-proxy", "nginx", "-t", script=f"exec nginx -t -c {configuration}")
    return configuration


def restarts(engine):
    return engine.calls.count(["restart", "edge-proxy"])


def contents():
    return {path.name: path.read_text() for path in DIRECTORY.iterdir() if path.is_file()}


@pytest.mark.parametrize("ssl", [False, True])
def test_nginx_accepts_two_domains_and_each_is_read_back_with_its_organisation(outpost, ssl):
    certificate_program("a.example.org", "b.example")
    write(outpost, SITES, ssl)
    nginx.assert_accepts(DIRECTORY / "*.conf")
    assert ("listen 443" in contents()["bexample.conf"]) == ssl
    assert outpost.get_domain_and_org_list() == (["a.example.org", "b.example"], ["north", "south side"])


def test_without_a_certificate_a_domain_keeps_its_file_or_gets_a_plain_one(outpost, engine, capsys):
    certificate_program("a.example.org")
    write(outpost, {"a.example.org": "north"}, ssl=True)
    before = contents()["aexampleorg.conf"]
    programs.hide("certbot")
    capsys.readouterr()
    write(outpost, SITES, ssl=True)
    said = [line for line in capsys.readouterr().out.splitlines() if line.startswith("SSL Failed")]
    assert said == ["SSL Failed, file written with its previous TLS server", "SSL Failed, file written without TLS"]
    # The header now passes the domain on as the caller gave it, with its scheme.
    kept = before.replace('"a.example.org";', '"https://a.example.org";')
    assert contents()["aexampleorg.conf"] == kept and "listen 443" not in contents()["bexample.conf"]
    nginx.assert_accepts(DIRECTORY / "*.conf")
    assert restarts(engine) == 2


def test_a_pending_certificate_leaves_the_new_organisation_on_record_and_tls_where_it_was(outpost):
    certificate_program("a.example.org")
    write(outpost, {"a.example.org": "north", "b.example": "south"}, ssl=True)  # b's certificate is refused
    programs.hide("certbot")
    # Each write stops at the first domain, whose certificate is refused.
    for sites in [{"a.example.org": "east", "b.example": "south"}, {"b.example": "west", "a.example.org": "east"}]:
        write(outpost, sites, ssl=True)
        nginx.assert_accepts(DIRECTORY / "*.conf")
    assert "listen 443" in contents()["aexampleorg.conf"] and "listen 443" not in contents()["bexample.conf"]
    assert outpost.get_domain_and_org_list() == (["a.example.org", "b.example"], ["east", "west"])


def test_a_stale_server_file_that_cannot_go_leaves_the_others_written_and_the_proxy_restarted(outpost, engine, capsys):
    write(outpost, SITES)
    stale = DIRECTORY / "bexample.conf"
    # A mount point can't be unlinked.
    tool("mount", "--bind", files.write("/tmp/pinned.conf", stale.read_text()), stale)
    write(outpost, {"c.example": "east"})
    assert {"cexample.conf", "bexample.conf"} <= contents().keys() and "aexampleorg.conf" not in contents()
    assert restarts(engine) == 2
    said = f"Could not remove {stale}: [Errno 16] Device or resource busy"
    assert said in capsys.readouterr().out and said in Path("/var/log/vinto_edge_install.log").read_text()


def test_a_configuration_that_nginx_refuses_puts_every_file_back_and_leaves_the_proxy_alone(
    outpost, engine, proxy, capsys
):
    write(outpost, SITES)
    before = contents()
    live = "/etc/letsencrypt/live/c.example"
    Program("certbot", script=f"mkdir -p {live} && echo no > {live}/fullchain.pem && echo no > {live}/privkey.pem")
    with pytest.raises(SystemExit, match="^1$"):
        write(outpost, {"c.example": "east"}, ssl=True)
    assert contents() == before and restarts(engine) == 1
    assert "cannot load certificate" in capsys.readouterr().out


LIVE, ARCHIVE = "/etc/letsencrypt/live/a.example.org", "/etc/letsencrypt/archive/a.example.org"
# What a renewal may leave in place of the certificate that nginx loaded.
BROKEN_RENEWALS = {
    "written through the links": f"echo no | tee {LIVE}/fullchain.pem > {LIVE}/privkey.pem; chmod 644 {LIVE}/*",
    "new files that the links name": f"""echo no | tee {ARCHIVE}/fullchain2.pem > {ARCHIVE}/privkey2.pem
        ln -sfn ../../archive/a.example.org/fullchain2.pem {LIVE}/fullchain.pem
        ln -sfn ../../archive/a.example.org/privkey2.pem {LIVE}/privkey.pem""",
    "files in place of the links": f"rm {LIVE}/* && echo no | tee {LIVE}/fullchain.pem > {LIVE}/privkey.pem",
    "nothing": f"rm -r {LIVE} {ARCHIVE}",
}


@pytest.mark.parametrize("renewal", BROKEN_RENEWALS)
def test_a_refused_renewal_puts_back_the_certificate_files_that_nginx_read(outpost, proxy, renewal, capsys):
    certificate_program("a.example.org")
    write(outpost, {"a.example.org": "north"}, ssl=True)
    before, certificates = contents(), certificate_files()
    Program("certbot", script=BROKEN_RENEWALS[renewal])
    with pytest.raises(SystemExit, match="^1$"):
        write(outpost, {"a.example.org": "east"}, ssl=True)
    assert "nginx refused the new configuration" in capsys.readouterr().out
    now = certificate_files()
    assert contents() == before and {path: now.get(path) for path in certificates} == certificates
    tool("nginx", "-t", "-c", proxy)


def test_only_our_own_server_files_are_cleaned_up_or_read(outpost):
    files.remove("/etc/nginx/sites-enabled")
    host_files = {"shop.conf": "server { server_name shop.example; }", "upstreams.conf": "upstream shop {}"}
    for name, text in host_files.items():
        files.write(f"/etc/nginx/conf.d/{name}", text)
    outpost.copy_solvik_nginx_conf()
    write(outpost, SITES)
    write(outpost, {"b.example": "south"})
    assert sorted(os.listdir(DIRECTORY)) == [
        *("bexample.conf", "cache_bexample", "shop.conf", "upstreams.conf", "upstreams_solvik.conf")
    ]
    assert outpost.get_domain_and_org_list() == (["b.example"], ["south"])


def test_what_could_break_out_of_a_file_is_refused_before_anything_changes(outpost):
    write(outpost, SITES)
    before = contents()
    refused = [("../../x.y", "a"), ("x.y;}", "a"), ("up.streams", "a"), ("x.y", '"; return 200 "')]
    # nginx reads a name that begins with "~" as a pattern; a certificate program reads a list of names.
    refused += [("~(tv.example.org", "a"), ("a.example.org,b.example.org", "a"), ("a..org", "a")]
    for domain, organization in refused:
        with pytest.raises(ValueError, match="Invalid"):
            write(outpost, {"c.example": "fine", domain: organization})
    assert contents() == before


def test_domains_of_two_hosts_that_would_share_one_file_are_refused_before_anything_changes(outpost):
    write(outpost, SITES)
    before = contents()
    with pytest.raises(ValueError, match="'tv.net.example' and 'tvnet.example' would share"):
        write(outpost, {"tv.net.example": "north", "tvnet.example": "south"})
    assert contents() == before
    # The same host typed with and without its scheme is still one site.
    write(outpost, {"b.example": "south", "http://b.example": "south side"})
    assert outpost.get_domain_and_org_list() == (["b.example"], ["south side"])
