"""The throw-away test node and the stand-ins that run in it; see README.md."""

import warnings

warnings.filterwarnings("ignore", "Python 3.8 is no longer supported")  # by cryptography, which trustme imports
