"""The throw-away test node and the stand-ins that run in it; see README.md."""
