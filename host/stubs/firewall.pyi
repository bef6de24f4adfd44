from kestro.gateprobe import (
    EXPECTED_CHAIN_NAMES as EXPECTED_CHAIN_NAMES,
    EXPECTED_POLICIES as EXPECTED_POLICIES,
    FIREWALL_API_URL as FIREWALL_API_URL,
    Gateprobe as Gateprobe,
)
