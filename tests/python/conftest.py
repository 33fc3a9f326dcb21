"""Shared set-up for the Python tests: the fixture writer (pdfgen) and the
time bounds (timebox) live here, beside this file, for every test folder and
for the child processes some tests start."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
if HERE not in sys.path:
    sys.path.insert(0, HERE)
_path = os.environ.get("PYTHONPATH", "")
if HERE not in _path.split(os.pathsep):
    os.environ["PYTHONPATH"] = HERE + (os.pathsep + _path if _path else "")
