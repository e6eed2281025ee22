#!/usr/bin/env python3
"""Converts a MOD module into a KV file with kavrin's Python package (python/ in kavrin's
source tree: pip install ./python), on the library KAVRIN_LIBRARY names or the installed
one.

    KAVRIN_LIBRARY=path/to/libkavrin.so python3 convert.py IN.MOD OUT.KV
"""
import importlib.util
import os
import sys

if importlib.util.find_spec("kavrin") is None:
    # Not installed: the package beside this example, in the source tree.
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
try:
    import kavrin
except ImportError as error:
    sys.exit(f"convert.py: {error}")

if len(sys.argv) != 3:
    sys.exit("usage: convert.py IN.MOD OUT.KV")
source, target = sys.argv[1:3]

try:
    with open(source, "rb") as f:
        module = f.read()
except OSError as error:
    sys.exit(f"{source}: {error.strerror}")
try:
    conversion = kavrin.convert(module)
except kavrin.Error as error:
    sys.exit(f"{source}: {error}")
for note in conversion.notes:
    print(f"{source}: {note.text}", file=sys.stderr)
try:
    with open(target, "wb") as f:
        f.write(conversion.kv)
except OSError as error:
    sys.exit(f"{target}: {error.strerror}")
print(f"{target}: {len(conversion.kv)} bytes")
