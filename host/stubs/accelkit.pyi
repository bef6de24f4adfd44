from typing import Any

class Accelkit:
    @staticmethod
    def install(args: Any) -> None: ...
    @staticmethod
    def get_cuda_version() -> str: ...
