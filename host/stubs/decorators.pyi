from typing import Any, Callable, TypeVar

_Handler = TypeVar("_Handler", bound=Callable[..., Any])

def require_valid_hostname(func: _Handler) -> _Handler: ...
