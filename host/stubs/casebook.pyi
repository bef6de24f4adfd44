from typing import Any

class Casebook:
    @staticmethod
    def set_loggger() -> None: ...
    @staticmethod
    def get_casebook(doctor_result: Any, engine: Any, docker: Any = None) -> None: ...
