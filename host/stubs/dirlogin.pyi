from typing import Any, Literal

import pydantic

class Authentication(pydantic.BaseModel):
    username: str
    password: str
    product: Literal["solvik", "vinto"] | None

class AuthLdap:
    def __init__(self, ldap_module: Any = ...) -> None: ...
    def authenticate(self, auth: Authentication) -> list[str]: ...
