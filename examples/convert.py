#!/usr/bin/env python3
"""Converts a MOD module into a KV file with kavrin's C API through ctypes.

    KAVRIN_LIBRARY=path/to/libkavrin.so python3 convert.py IN.MOD OUT.KV
"""
import ctypes
import ctypes.util
import os
import sys


class Note(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_char_p), ("effect", ctypes.c_int),
                ("count", ctypes.c_int64), ("text", ctypes.c_char_p)]


if len(sys.argv) != 3:
    sys.exit("usage: convert.py IN.MOD OUT.KV")
source, target = sys.argv[1:3]

path = os.environ.get("KAVRIN_LIBRARY") or ctypes.util.find_library("kavrin")
if not path:
    sys.exit("convert.py: libkavrin not found; set KAVRIN_LIBRARY to its path")
try:
    lib = ctypes.CDLL(path)
except OSError as error:
    sys.exit(f"convert.py: {error}")
lib.kavrin_last_error.restype = ctypes.c_char_p
lib.kavrin_convert.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.POINTER(ctypes.c_void_p)]
lib.kavrin_conversion_kv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_size_t)]
lib.kavrin_conversion_kv.restype = ctypes.POINTER(ctypes.c_char)
lib.kavrin_conversion_note_count.argtypes = [ctypes.c_void_p]
lib.kavrin_conversion_note_count.restype = ctypes.c_size_t
lib.kavrin_conversion_note.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(Note)]
lib.kavrin_conversion_free.argtypes = [ctypes.c_void_p]

try:
    with open(source, "rb") as f:
        module = f.read()
except OSError as error:
    sys.exit(f"{source}: {error.strerror}")
conversion = ctypes.c_void_p()
if lib.kavrin_convert(module, len(module), ctypes.byref(conversion)) != 0:
    sys.exit(f"{source}: {lib.kavrin_last_error().decode()}")
size = ctypes.c_size_t()
kv = ctypes.string_at(lib.kavrin_conversion_kv(conversion, ctypes.byref(size)), size.value)
for index in range(lib.kavrin_conversion_note_count(conversion)):
    note = Note()
    lib.kavrin_conversion_note(conversion, index, ctypes.byref(note))
    print(f"{source}: {note.text.decode()}", file=sys.stderr)
lib.kavrin_conversion_free(conversion)
try:
    with open(target, "wb") as f:
        f.write(kv)
except OSError as error:
    sys.exit(f"{target}: {error.strerror}")
print(f"{target}: {len(kv)} bytes")
