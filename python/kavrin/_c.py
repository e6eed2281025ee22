"""kavrin_c.h for ctypes, written once: the library found, its structs and the types of
every function. The rest of the package uses only what this module declares.

The library is the one KAVRIN_LIBRARY names (a path), else the installed one.
"""
import ctypes
import ctypes.util
import os
import sys

# Statuses (kavrin_status).
OK = 0
NOT_A_MODULE = 1
REFUSED = 2
INVALID_KV = 3
INVALID_ARGUMENT = 4
OUT_OF_MEMORY = 5
READ_FAILED = 6
WRITE_FAILED = 7
TARGET_REFUSED = 8

CHANNELS = 4
SLOTS_PER_ROW = 8
ROWS_PER_PATTERN = 64
PREVIEW_MIN_RATE = 8000
PREVIEW_MAX_RATE = 192000


def _candidates():
    named = os.environ.get("KAVRIN_LIBRARY")
    if named:
        return [named]
    found = ctypes.util.find_library("kavrin")
    names = [found] if found else []
    if sys.platform == "win32":
        names += ["libkavrin.dll", "kavrin.dll"]
    elif sys.platform == "darwin":
        names += ["libkavrin.1.dylib", "libkavrin.dylib"]
    else:
        names += ["libkavrin.so.1", "libkavrin.so"]
    return names


def _load():
    tried = []
    for name in _candidates():
        try:
            return ctypes.CDLL(name)
        except OSError as error:
            tried.append(f"{name}: {error}")
    raise ImportError("kavrin: the kavrin library (libkavrin) was not found; install it or set KAVRIN_LIBRARY "
                      "to its path (" + "; ".join(tried) + ")")


lib = _load()

c_size_p = ctypes.POINTER(ctypes.c_size_t)
handle_p = ctypes.POINTER(ctypes.c_void_p)


class Options(ctypes.Structure):
    _fields_ = [("struct_size", ctypes.c_size_t), ("strict", ctypes.c_int),
                ("positions_first", ctypes.c_int), ("positions_last", ctypes.c_int)]


class ModuleCheck(ctypes.Structure):
    _fields_ = [("struct_size", ctypes.c_size_t), ("outcome", ctypes.c_int),
                ("title", ctypes.c_char * 21), ("tag", ctypes.c_char * 5)]


class Note(ctypes.Structure):
    _fields_ = [("struct_size", ctypes.c_size_t), ("kind", ctypes.c_char_p), ("effect", ctypes.c_int),
                ("count", ctypes.c_int64), ("text", ctypes.c_char_p)]


class Change(ctypes.Structure):
    _fields_ = [("struct_size", ctypes.c_size_t), ("code", ctypes.c_int), ("kind", ctypes.c_char_p),
                ("effect", ctypes.c_int), ("slight", ctypes.c_int), ("count", ctypes.c_int64),
                ("unit", ctypes.c_char_p), ("units", ctypes.c_char_p), ("what", ctypes.c_char_p),
                ("advice", ctypes.c_char_p), ("place_count", ctypes.c_size_t)]


class Place(ctypes.Structure):
    _fields_ = [("struct_size", ctypes.c_size_t)] + \
               [(name, ctypes.c_int) for name in ("pattern", "row", "channel", "position", "sample", "effect",
                                                   "parameter")] + \
               [("value", ctypes.c_int64), ("limit", ctypes.c_int64)]


class ModuleSample(ctypes.Structure):
    _fields_ = [("struct_size", ctypes.c_size_t), ("number", ctypes.c_int), ("name", ctypes.c_char_p),
                ("length", ctypes.c_int64), ("volume", ctypes.c_int), ("loop_start", ctypes.c_int64),
                ("loop_length", ctypes.c_int64)]


class Event(ctypes.Structure):
    _fields_ = [("struct_size", ctypes.c_size_t), ("code", ctypes.c_uint8), ("argument", ctypes.c_uint8),
                ("value", ctypes.c_uint16), ("volume", ctypes.c_uint8)]


class Sample(ctypes.Structure):
    _fields_ = [("struct_size", ctypes.c_size_t), ("number", ctypes.c_int),
                ("data", ctypes.POINTER(ctypes.c_int8)), ("length", ctypes.c_size_t),
                ("loop_start", ctypes.c_int32), ("loop_end", ctypes.c_int32)]


def new(struct):
    """A struct of the header with its struct_size set, as the KAVRIN_..._INIT macros do."""
    value = struct()
    value.struct_size = ctypes.sizeof(struct)
    return value


def _declare(name, restype, *argtypes):
    function = getattr(lib, name)
    function.restype = restype
    function.argtypes = list(argtypes)


_status = ctypes.c_int
_bytes = ctypes.c_char_p
for _name, _restype, _args in [
    ("kavrin_version", ctypes.c_char_p, ()),
    ("kavrin_version_number", ctypes.c_int, ()),
    ("kavrin_status_text", ctypes.c_char_p, (ctypes.c_int,)),
    ("kavrin_last_error", ctypes.c_char_p, ()),
    ("kavrin_last_fault_offset", ctypes.c_int64, ()),
    ("kavrin_check_module", _status, (_bytes, ctypes.c_size_t, ctypes.POINTER(ModuleCheck))),
    ("kavrin_convert_with", _status, (_bytes, ctypes.c_size_t, ctypes.POINTER(Options), handle_p)),
    ("kavrin_conversion_kv", ctypes.POINTER(ctypes.c_char), (ctypes.c_void_p, c_size_p)),
    ("kavrin_conversion_note_count", ctypes.c_size_t, (ctypes.c_void_p,)),
    ("kavrin_conversion_note", _status, (ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(Note))),
    ("kavrin_conversion_free", None, (ctypes.c_void_p,)),
    ("kavrin_report_open", _status, (_bytes, ctypes.c_size_t, handle_p)),
    ("kavrin_report_outcome", _status, (ctypes.c_void_p,)),
    ("kavrin_report_reason", ctypes.c_char_p, (ctypes.c_void_p,)),
    ("kavrin_report_title", ctypes.c_char_p, (ctypes.c_void_p,)),
    ("kavrin_report_tag", ctypes.c_char_p, (ctypes.c_void_p,)),
    ("kavrin_report_song_length", ctypes.c_int, (ctypes.c_void_p,)),
    ("kavrin_report_order_count", ctypes.c_size_t, (ctypes.c_void_p,)),
    ("kavrin_report_order", ctypes.c_int, (ctypes.c_void_p, ctypes.c_size_t)),
    ("kavrin_report_pattern_count", ctypes.c_int, (ctypes.c_void_p,)),
    ("kavrin_report_sample_count", ctypes.c_size_t, (ctypes.c_void_p,)),
    ("kavrin_report_sample", _status, (ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(ModuleSample))),
    ("kavrin_report_kv_seconds", ctypes.c_double, (ctypes.c_void_p,)),
    ("kavrin_report_tracker_seconds", ctypes.c_double, (ctypes.c_void_p,)),
    ("kavrin_report_tracker_loops", ctypes.c_int, (ctypes.c_void_p,)),
    ("kavrin_report_listener_count", ctypes.c_size_t, (ctypes.c_void_p,)),
    ("kavrin_report_listener_line", ctypes.c_char_p, (ctypes.c_void_p, ctypes.c_size_t)),
    ("kavrin_report_change_count", ctypes.c_size_t, (ctypes.c_void_p,)),
    ("kavrin_report_change", _status, (ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(Change))),
    ("kavrin_report_place", _status, (ctypes.c_void_p, ctypes.c_size_t, ctypes.c_size_t, ctypes.POINTER(Place))),
    ("kavrin_report_free", None, (ctypes.c_void_p,)),
    ("kavrin_read_kv", _status, (_bytes, ctypes.c_size_t, handle_p)),
    ("kavrin_song_order_count", ctypes.c_size_t, (ctypes.c_void_p,)),
    ("kavrin_song_order", ctypes.c_int, (ctypes.c_void_p, ctypes.c_size_t)),
    ("kavrin_song_pattern_count", ctypes.c_size_t, (ctypes.c_void_p,)),
    ("kavrin_song_event", _status, (ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int, ctypes.c_int,
                                    ctypes.POINTER(Event))),
    ("kavrin_song_sample_count", ctypes.c_size_t, (ctypes.c_void_p,)),
    ("kavrin_song_sample", _status, (ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(Sample))),
    ("kavrin_song_free", None, (ctypes.c_void_p,)),
    ("kavrin_preview_open", _status, (ctypes.c_void_p, ctypes.c_int32, ctypes.c_int, ctypes.c_int64, handle_p)),
    ("kavrin_preview_channels", ctypes.c_int, (ctypes.c_void_p,)),
    ("kavrin_preview_total_frames", ctypes.c_int64, (ctypes.c_void_p,)),
    ("kavrin_preview_frames_done", ctypes.c_int64, (ctypes.c_void_p,)),
    ("kavrin_preview_render", ctypes.c_size_t, (ctypes.c_void_p, ctypes.POINTER(ctypes.c_int16), ctypes.c_size_t)),
    ("kavrin_preview_free", None, (ctypes.c_void_p,)),
]:
    _declare(_name, _restype, *_args)


def text(value):
    """A string the library gives (bytes up to the first 0) as Python text; a name that
    is not UTF-8 keeps its bytes as U+DC80.. (surrogateescape), as os.fsdecode does."""
    return "" if value is None else value.decode("utf-8", "surrogateescape")
