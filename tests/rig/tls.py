"""The certificate authority that the node trusts, and no other."""

import functools
import os
import ssl
from pathlib import Path

import certifi
import trustme

from rig import files

CA = trustme.CA()
CA_FILE = "/etc/ssl/certs/ca-certificates.crt"


def trust():
    for bundle in (CA_FILE, certifi.where(), "/usr/local/share/ca-certificates/test-node.crt"):
        files.write(bundle, CA.cert_pem.bytes())
    os.environ.update(SSL_CERT_FILE=CA_FILE, REQUESTS_CA_BUNDLE=CA_FILE)


@functools.lru_cache(maxsize=None)
def server_context(*names, trusted=True, authority=None):
    """A server's `ssl.SSLContext` with a certificate for `names`, issued by `authority` (a `trustme.CA`) if given."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    (authority.issue_cert(*names) if authority else _issue(names, trusted)).configure_cert(context)
    return context


def write_certificate(directory, *names, trusted=True):
    """Writes fullchain.pem and privkey.pem for `names` and gives their paths."""
    issued = _issue(names, trusted)
    return (
        files.write(Path(directory, "fullchain.pem"), issued.cert_chain_pems[0].bytes()),
        files.write(Path(directory, "privkey.pem"), issued.private_key_pem.bytes()),
    )


def _issue(names, trusted):
    return (CA if trusted else trustme.CA()).issue_cert(*names)
