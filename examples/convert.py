#!/usr/bin/env python3
"""Converts a MOD module into a KV file through kavrin's C API, from Python with ctypes.

    python3 convert.py [--library PATH] TUNE.MOD TUNE.KV

The library is PATH, else $KAVRIN_LIBRARY, else libkavrin from the system's library path.
What the conversion changes is printed on standard error; a file that is not a module, or a
module that cannot be converted, ends with the reason and exit status 1.
"""
import argparse
import ctypes
import ctypes.util
import os
import sys
import tempfile


class Note(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_char_p), ("effect", ctypes.c_int),
                ("count", ctypes.c_int64), ("text", ctypes.c_char_p)]


def load_library(path):
    path = path or os.environ.get("KAVRIN_LIBRARY") or ctypes.util.find_library("kavrin")
    if not path:
        sys.exit("convert.py: libkavrin not found; give --library PATH")
    lib = ctypes.CDLL(path)
    lib.kavrin_version.restype = ctypes.c_char_p
    lib.kavrin_last_error.restype = ctypes.c_char_p
    lib.kavrin_convert.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.POINTER(ctypes.c_void_p)]
    lib.kavrin_conversion_kv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_size_t)]
    lib.kavrin_conversion_kv.restype = ctypes.POINTER(ctypes.c_uint8)
    lib.kavrin_conversion_note_count.argtypes = [ctypes.c_void_p]
    lib.kavrin_conversion_note_count.restype = ctypes.c_size_t
    lib.kavrin_conversion_note.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(Note)]
    lib.kavrin_conversion_free.argtypes = [ctypes.c_void_p]
    return lib


def convert(lib, module):
    """The KV file's bytes and the notes' texts, or raises ValueError with the reason."""
    conversion = ctypes.c_void_p()
    if lib.kavrin_convert(module, len(module), ctypes.byref(conversion)) != 0:
        raise ValueError(lib.kavrin_last_error().decode())
    try:
        size = ctypes.c_size_t()
        data = lib.kavrin_conversion_kv(conversion, ctypes.byref(size))
        kv = ctypes.string_at(data, size.value)
        notes = []
        for index in range(lib.kavrin_conversion_note_count(conversion)):
            note = Note()
            lib.kavrin_conversion_note(conversion, index, ctypes.byref(note))
            notes.append(note.text.decode())
        return kv, notes
    finally:
        lib.kavrin_conversion_free(conversion)


def main():
    parser = argparse.ArgumentParser(description="Convert a MOD module into a KV file.")
    parser.add_argument("--library", help="the path of libkavrin")
    parser.add_argument("module")
    parser.add_argument("kv")
    args = parser.parse_args()

    lib = load_library(args.library)
    with open(args.module, "rb") as source:
        module = source.read()
    try:
        kv, notes = convert(lib, module)
    except ValueError as reason:
        sys.exit(f"convert.py: {args.module}: {reason}")
    for note in notes:
        print(f"convert.py: {args.module}: {note}", file=sys.stderr)
    # Written beside the target and renamed, so that a failure leaves no half file.
    handle, temporary = tempfile.mkstemp(dir=os.path.dirname(args.kv) or ".", prefix=".convert-")
    try:
        with os.fdopen(handle, "wb") as target:
            target.write(kv)
        os.replace(temporary, args.kv)
    except BaseException:
        os.unlink(temporary)
        raise
    print(f"{args.module} -> {args.kv}: {len(kv)} bytes (kavrin {lib.kavrin_version().decode()})")


if __name__ == "__main__":
    main()
