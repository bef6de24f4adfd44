import logging
from typing import Any, Callable

logger: logging.Logger
COLLECT_INTERVAL: int

class Harvester:
    doctor: Any
    modes: dict[str, Callable[[], dict]]
    def __init__(self) -> None: ...
    def init(self) -> None: ...
    def collect(self) -> None: ...
