pytest_plugins = ["rig.plugin", "rig.fixtures"]
