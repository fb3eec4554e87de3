"""Runs every end-to-end test against the binary named on the command line."""

import os
import sys
import unittest

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)

if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: run.py QUAYWISE_BINARY [PATTERN]")
    os.environ["QUAYWISE_BINARY"] = os.path.abspath(sys.argv[1])
    import harness
    harness.BINARY = os.environ["QUAYWISE_BINARY"]
    pattern = sys.argv[2] if len(sys.argv) > 2 else "test_*.py"
    suite = unittest.defaultTestLoader.discover(here, pattern=pattern)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
