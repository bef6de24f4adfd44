"""The stand-in code-hosting server."""

import re
from urllib.parse import unquote

from rig import settings
from rig.web import Response, Service

_FILE = re.compile(r"/api/v4/projects/([^/]+)/repository/files/([^/]+)/raw")
_TAG = re.compile(r"/api/v4/projects/([^/]+)/registry/repositories/([^/]+)/tags/([^/]+)")


class CodeHost(Service):
    """Serves `files` and describes the registry's images to whoever has the token."""

    def __init__(self, registry=None):
        super().__init__("https://" + settings.PLATFORM["CODE_HOST"])
        self.files = {}  # path, (project, path) or (project, ref, path) -> text or bytes; the most exact key wins
        self.failing = {}  # path -> the status to answer instead
        self.repositories = {}  # (project, repository number) -> the image's path in the registry
        self._registry = registry
        self.route("GET", _FILE, self._file)
        self.route("GET", _TAG, self._tag)

    def respond(self, request):
        if request.headers["PRIVATE-TOKEN"] != settings.PLATFORM["GITLAB_TOKEN"]:
            self.requests.append(request)
            return Response(status=401, json={"message": "401 Unauthorized"})
        return super().respond(request)

    @property
    def downloads(self):
        """The (path, ref) of each file asked for so far."""
        matches = ((_FILE.fullmatch(request.path), request) for request in self.requests)
        return [(unquote(match[2]), request.query.get("ref")) for match, request in matches if match]

    def _file(self, request, project, encoded_path):
        path = unquote(encoded_path)
        if path in self.failing:
            return Response(status=self.failing[path], json={"message": "failing on purpose"})
        content = _find(self.files, (project, request.query.get("ref"), path), (project, path), path)
        return _not_found("File") if content is None else Response(content)

    def _tag(self, _, project, repository, tag):
        path = _find(self.repositories, (project, repository))
        digest = path and self._registry.digest(path, tag)
        if not digest:
            return _not_found("Tag")
        location = f"{self._registry.address}/{path}:{tag}"
        return {"name": tag, "path": f"{path}:{tag}", "location": location, "digest": digest}


def _find(table, *keys):
    """The value of the first key that `table` has; numbers in its keys count as their text."""
    by_text = {tuple(map(str, key)) if isinstance(key, tuple) else key: value for key, value in table.items()}
    return next((by_text[key] for key in keys if key in by_text), None)


def _not_found(what):
    return Response(status=404, json={"message": f"404 {what} Not Found"})
