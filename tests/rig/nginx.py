"""The real nginx as the judge of configuration files."""

import re
import tempfile
from pathlib import Path

from rig import files, network, node, tls
from rig.commands import run


def check(*configurations, http="", hosts=()):
    """The `Result` of `nginx -t` on files (paths or patterns) included in an http block that begins with `http`.

    nginx looks up upstream servers as it reads: `hosts` are names to make resolvable first.
    """
    node.require()
    for name in hosts:
        network.add_host(name, "127.0.0.1")
    includes = "".join(f'include "{path}";\n' for path in configurations)
    with tempfile.NamedTemporaryFile(dir="/etc/nginx", suffix=".conf") as main:
        files.write(main.name, f"events {{}}\nhttp {{\n{http}\n{includes}}}\n")
        return run("nginx", "-t", "-c", main.name)


def assert_accepts(*configurations, **options):
    """Fails with nginx's own words if it refuses the files or warns of anything in them."""
    result = check(*configurations, **options)
    assert result.status == 0 and "[warn]" not in result.stderr, result.stderr


def provide_certificates(configuration):
    """Writes the certificates and keys that the text of a configuration names by absolute path."""
    node.require()
    certificate, key = tls.write_certificate("/run/rig/nginx", "example.org")
    for directive, path in re.findall(r'\b(ssl_certificate(?:_key)?)\s+"?(/[^;"]+)', configuration):
        if not Path(path).exists():
            files.write(path, (key if directive.endswith("_key") else certificate).read_bytes())
