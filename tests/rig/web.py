"""Stand-in HTTP and HTTPS services, on their real ports."""

import contextlib
import ipaddress
import json as jsonlib
import re
import socket
import socketserver
import threading
import time
from dataclasses import dataclass, field
from email.message import Message
from http.server import BaseHTTPRequestHandler
from typing import Any, Iterable, Union
from urllib.parse import parse_qsl, urlsplit

from rig import files, network, node, tls
from rig.commands import tool


@dataclass
class Request:
    method: str
    path: str  # as sent, without the query
    query: dict
    headers: Message
    body: bytes

    @property
    def json(self):
        return jsonlib.loads(self.body)

    @property
    def form(self):
        return dict(parse_qsl(self.body.decode(), keep_blank_values=True))


@dataclass
class Response:
    body: Union[str, bytes, Iterable[bytes]] = b""  # pieces are sent as they come, without a length: see `trickle`
    status: int = 200
    json: Any = None
    headers: dict = field(default_factory=dict)  # a Content-Length above the body's makes a cut download
    # The whole answer as the wire carries it, status line and head included, in pieces sent as they come; the
    # connection then closes. Where it is set, the other fields count for nothing.
    wire: Union[bytes, Iterable[bytes], None] = None


# For `commands.before_start`: the whole exchange of each request gets a twentieth of its time.
SHORTER_EXCHANGES = """
    import threading

    class Timer(threading.Timer):
        def __init__(self, seconds, function):
            super().__init__(seconds / 20, function)

    threading.Timer = Timer
"""


def trickle(data, every):
    """A body that comes one byte each `every` seconds."""
    for byte in data:
        time.sleep(every)
        yield bytes([byte])


class Service:
    """Answers at `url`, such as "https://central.example.org" or "http://localhost:8080"; 404 without a route.

    Over HTTPS its certificate comes from the authority that the node trusts, from none with `trusted=False`, or from
    `authority`.

    The node's own names and addresses listen in the node; any other name or address comes to exist outside.
    """

    def __init__(self, url, trusted=True, authority=None):
        node.require()
        parts = urlsplit(url)
        self.url = url
        self.host = parts.hostname
        self.trusted = trusted
        self.authority = authority  # a `trustme.CA` that issues the certificate in place of the node's own
        self.requests = []
        self._routes = []
        secure = parts.scheme == "https"
        self._listener = _Listener.at(_place(self.host), parts.port or (443 if secure else 80), secure)
        self._listener.services[self.host] = self

    def route(self, method, path, handler=None, **response):
        """Answers with `Response(**response)`, or with what `handler(request, *groups)` returns.

        `path` is a text or a compiled pattern; the latest matching route wins. A handler returns a `Response`,
        a value to send as JSON, or None to hang up.
        """
        pattern = re.compile(re.escape(path)) if isinstance(path, str) else path
        self._routes.insert(0, (method, pattern, handler or (lambda *_: Response(**response))))
        return self

    def stop(self):
        """Closes the port, unless another service shares it."""
        self._listener.remove(self.host)

    def respond(self, request):
        self.requests.append(request)
        for method, pattern, handler in self._routes:
            if method == request.method and (match := pattern.fullmatch(request.path)):
                return handler(request, *match.groups())
        return Response(status=404, json={"message": "404 Not Found"})


class Proxy(Service):
    """A proxy in the node that `variables` name, as a shell's environment might; it records and forwards nothing."""

    def __init__(self):
        super().__init__("http://localhost:3128")
        url = self.url
        self.variables = {"http_proxy": url, "HTTP_PROXY": url, "https_proxy": url, "ALL_PROXY": url}


_IN_NODE = "0.0.0.0"


def _place(host):
    """The address to listen on for `host`, which is made reachable."""
    if host in ("localhost", _IN_NODE, node.current.address, socket.gethostname()) or host.startswith("127."):
        return _IN_NODE
    try:
        ipaddress.IPv4Address(host)
    except ValueError:
        network.add_host(host)
        return network.OUTSIDE_ADDRESS
    tool(*network.OUTSIDE, "ip", "address", "replace", f"{host}/32", "dev", "lo")
    return host


class _Listener(socketserver.ThreadingTCPServer):
    allow_reuse_address = daemon_threads = True
    request_queue_size = 128
    _open = {}

    @classmethod
    def at(cls, address, port, secure):
        if (address, port) not in cls._open:
            with contextlib.nullcontext() if address == _IN_NODE else network.outside():
                listener = cls._open[address, port] = cls((address, port), _Handler)
            listener.secure, listener.services = secure, {}
            threading.Thread(target=listener.serve_forever, args=(0.05,), daemon=True).start()
        return cls._open[address, port]

    def remove(self, host):
        del self.services[host]
        if not self.services:
            del self._open[self.server_address]
            self.shutdown()
            self.server_close()

    def service(self, host):
        """The service called `host`; like a real server, a port answers any other name with its first one."""
        return self.services.get(host) or next(iter(self.services.values()))

    def _context(self, host):
        service = self.service(host)
        return tls.server_context(service.host, trusted=service.trusted, authority=service.authority)

    def finish_request(self, request, client_address):
        with contextlib.suppress(OSError):  # a client may refuse the certificate, or leave early
            if self.secure:
                context = self._context(None)
                context.sni_callback = lambda stream, host, _: setattr(stream, "context", self._context(host))
                request = context.wrap_socket(request, server_side=True)
            with request:
                super().finish_request(request, client_address)


class _Handler(BaseHTTPRequestHandler):
    disable_nagle_algorithm = True

    def _answer(self):
        path, _, query = self.path.partition("?")
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        request = Request(self.command, path, dict(parse_qsl(query, keep_blank_values=True)), self.headers, body)
        response = self.server.service(self.headers.get("Host", "").partition(":")[0]).respond(request)
        if response is not None:
            self._send(response if isinstance(response, Response) else Response(json=response))

    do_GET = do_HEAD = do_POST = do_PUT = do_PATCH = do_DELETE = _answer

    def _send(self, response):
        if response.wire is not None:
            self.close_connection = True
            for piece in [response.wire] if isinstance(response.wire, bytes) else response.wire:
                self.wfile.write(piece)
            return
        is_json = response.json is not None
        whole = is_json or isinstance(response.body, (str, bytes))
        pieces = (
            [files.as_bytes(jsonlib.dumps(response.json) if is_json else response.body)] if whole else response.body
        )
        headers = {"Content-Type": "application/json" if is_json else "text/plain; charset=utf-8"}
        if whole:
            headers["Content-Length"] = len(pieces[0])
        self.send_response(response.status)
        for name, value in {**headers, **response.headers}.items():
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            for piece in pieces:
                self.wfile.write(piece)

    def log_message(self, *_):
        pass
