"""kavrin from Python: convert a MOD module (4 channels, 31 samples, tag "M.K." or
"FLT4") into a KV file, report what the conversion changes as plain data, read a KV file
strictly and preview it as PCM, a block at a time. Everything works on bytes (or anything bytes() takes: bytearray, memoryview).

    import kavrin
    with open("tune.mod", "rb") as f:
        conversion = kavrin.convert(f.read())
    for note in conversion.notes:
        print(note.text)
    open("tune.kv", "wb").write(conversion.kv)

Failures are exceptions with the library's reason: kavrin.NotAModule, kavrin.Refused,
kavrin.InvalidKv (with .offset), all kavrin.Error; a wrong argument is ValueError.
The library is the one the environment variable KAVRIN_LIBRARY names, else the
installed libkavrin.
"""
import ctypes
from dataclasses import dataclass, field
from typing import Iterator, List, Optional, Tuple

from . import _c

__all__ = ["Error", "NotAModule", "Refused", "InvalidKv", "Note", "Conversion", "Song", "Preview",
           "version", "check", "convert", "report", "read_kv", "preview", "library_path"]


class Error(Exception):
    """A failure the library reports, with its reason as the message."""

    def __init__(self, status, message):
        super().__init__(message)
        self.status = status


class NotAModule(Error):
    """No "M.K." or "FLT4" tag at byte 1080, or shorter than a MOD header."""


class Refused(Error):
    """A module the KV format cannot hold, or that the options refuse."""


class InvalidKv(Error):
    """A damaged KV file; .offset is the first wrong byte (the length when cut short)."""

    def __init__(self, status, message, offset):
        super().__init__(status, message)
        self.offset = offset


def _fail(status):
    message = _c.text(_c.lib.kavrin_last_error())
    if status == _c.NOT_A_MODULE:
        raise NotAModule(status, message)
    if status == _c.REFUSED:
        raise Refused(status, message)
    if status == _c.INVALID_KV:
        raise InvalidKv(status, message, _c.lib.kavrin_last_fault_offset())
    if status == _c.INVALID_ARGUMENT:
        raise ValueError(message)
    if status == _c.OUT_OF_MEMORY:
        raise MemoryError(message)
    raise Error(status, message)


def _check(status):
    if status != _c.OK:
        _fail(status)


def library_path():
    """The file the library was loaded from, as ctypes names it."""
    return _c.lib._name


def version():
    """The version of the library loaded: "1.0.0"."""
    return _c.text(_c.lib.kavrin_version())


def check(module: bytes) -> dict:
    """What the module's header alone says: {"converts", "reason", "title", "tag"}."""
    module = bytes(module)
    result = _c.new(_c.ModuleCheck)
    status = _c.lib.kavrin_check_module(module, len(module), ctypes.byref(result))
    reason = "" if status == _c.OK else _c.text(_c.lib.kavrin_last_error())
    if status not in (_c.OK, _c.NOT_A_MODULE, _c.REFUSED):
        _fail(status)
    return {"converts": status == _c.OK, "reason": reason, "title": _c.text(result.title),
            "tag": _c.text(result.tag)}


@dataclass
class Note:
    """Something the module holds that the KV file does not carry or plays differently."""
    kind: str
    effect: int
    count: int
    text: str


@dataclass
class Conversion:
    kv: bytes
    notes: List[Note] = field(default_factory=list)


def _options(strict, positions):
    options = _c.new(_c.Options)
    options.strict = 1 if strict else 0
    if positions is None:
        options.positions_first = options.positions_last = -1
    else:
        options.positions_first, options.positions_last = positions
    return options


def convert(module: bytes, strict: bool = False, positions: Optional[Tuple[int, int]] = None) -> Conversion:
    """The KV file of a module and the notes on it. `strict` refuses a damaged module, as
    kavrin --strict; positions=(first, last) writes only those song positions, as kavrin
    --positions FIRST-LAST."""
    module = bytes(module)
    handle = ctypes.c_void_p()
    _check(_c.lib.kavrin_convert_with(module, len(module), ctypes.byref(_options(strict, positions)),
                                      ctypes.byref(handle)))
    try:
        size = ctypes.c_size_t()
        data = _c.lib.kavrin_conversion_kv(handle, ctypes.byref(size))
        kv = ctypes.string_at(data, size.value)
        notes = []
        for index in range(_c.lib.kavrin_conversion_note_count(handle)):
            note = _c.new(_c.Note)
            _check(_c.lib.kavrin_conversion_note(handle, index, ctypes.byref(note)))
            notes.append(Note(_c.text(note.kind), note.effect, note.count, _c.text(note.text)))
        return Conversion(kv, notes)
    finally:
        _c.lib.kavrin_conversion_free(handle)


_OUTCOMES = {_c.OK: "converts", _c.NOT_A_MODULE: "not-a-module", _c.REFUSED: "refused"}


def report(module: bytes) -> dict:
    """What kvinfo --mod reports, as plain data (dicts, lists, numbers and strings). A
    module that does not convert still has its report: "outcome" is "not-a-module" or
    "refused" and "reason" says why."""
    module = bytes(module)
    handle = ctypes.c_void_p()
    _check(_c.lib.kavrin_report_open(module, len(module), ctypes.byref(handle)))
    lib = _c.lib
    try:
        samples = []
        for index in range(lib.kavrin_report_sample_count(handle)):
            s = _c.new(_c.ModuleSample)
            _check(lib.kavrin_report_sample(handle, index, ctypes.byref(s)))
            samples.append({"number": s.number, "name": _c.text(s.name), "length": s.length, "volume": s.volume,
                            "loopStart": s.loop_start, "loopLength": s.loop_length})
        changes = []
        for index in range(lib.kavrin_report_change_count(handle)):
            c = _c.new(_c.Change)
            _check(lib.kavrin_report_change(handle, index, ctypes.byref(c)))
            places = []
            for p in range(c.place_count):
                where = _c.new(_c.Place)
                _check(lib.kavrin_report_place(handle, index, p, ctypes.byref(where)))
                places.append({name: getattr(where, name) for name in
                               ("pattern", "row", "channel", "position", "sample", "effect", "parameter", "value",
                                "limit")})
            changes.append({"kind": _c.text(c.kind), "effect": c.effect, "slight": bool(c.slight), "count": c.count,
                            "unit": _c.text(c.unit), "units": _c.text(c.units), "what": _c.text(c.what),
                            "advice": _c.text(c.advice), "places": places})
        return {
            "outcome": _OUTCOMES.get(lib.kavrin_report_outcome(handle), "unknown"),
            "reason": _c.text(lib.kavrin_report_reason(handle)),
            "title": _c.text(lib.kavrin_report_title(handle)),
            "tag": _c.text(lib.kavrin_report_tag(handle)),
            "songLength": lib.kavrin_report_song_length(handle),
            "orders": [lib.kavrin_report_order(handle, k) for k in range(lib.kavrin_report_order_count(handle))],
            "patternCount": lib.kavrin_report_pattern_count(handle),
            "samples": samples,
            "changes": changes,
            "kvSeconds": lib.kavrin_report_kv_seconds(handle),
            "trackerSeconds": lib.kavrin_report_tracker_seconds(handle),
            "trackerLoops": bool(lib.kavrin_report_tracker_loops(handle)),
            # What the listener hears first: the report's first lines.
            "listener": [lib.kavrin_report_listener_line(handle, k).decode("utf-8")
                         for k in range(lib.kavrin_report_listener_count(handle))],
        }
    finally:
        lib.kavrin_report_free(handle)


class Song:
    """A KV file read strictly: the order list, the patterns' events, the samples."""

    def __init__(self, kv: bytes):
        kv = bytes(kv)
        self._handle = ctypes.c_void_p()
        _check(_c.lib.kavrin_read_kv(kv, len(kv), ctypes.byref(self._handle)))

    def __del__(self):
        handle = getattr(self, "_handle", None)
        if handle:
            _c.lib.kavrin_song_free(handle)
            self._handle = None

    @property
    def orders(self) -> List[int]:
        lib = _c.lib
        return [lib.kavrin_song_order(self._handle, k) for k in range(lib.kavrin_song_order_count(self._handle))]

    @property
    def pattern_count(self) -> int:
        return _c.lib.kavrin_song_pattern_count(self._handle)

    def event(self, pattern: int, row: int, slot: int) -> dict:
        """One slot (0..7: channels 1 to 4, then the global slots) of a row (0..63)."""
        e = _c.new(_c.Event)
        _check(_c.lib.kavrin_song_event(self._handle, pattern, row, slot, ctypes.byref(e)))
        return {"code": e.code, "argument": e.argument, "value": e.value, "volume": e.volume}

    @property
    def samples(self) -> List[dict]:
        """In playing order: {"number", "data" (bytes, signed 8-bit), "loopStart", "loopEnd"}."""
        out = []
        for index in range(_c.lib.kavrin_song_sample_count(self._handle)):
            s = _c.new(_c.Sample)
            _check(_c.lib.kavrin_song_sample(self._handle, index, ctypes.byref(s)))
            out.append({"number": s.number, "data": ctypes.string_at(s.data, s.length), "loopStart": s.loop_start,
                        "loopEnd": s.loop_end})
        return out


def read_kv(kv: bytes) -> Song:
    """The song a KV file holds; InvalidKv with the offset of the first wrong byte."""
    return Song(kv)


class Preview:
    """Renders a song to signed 16-bit frames in the machine's byte order, channels interleaved
    (stereo: channels 1 and 2 left, 3 and 4 right), a block at a time."""

    def __init__(self, song, rate: int = 44100, mono: bool = False, frame_limit: int = -1):
        if isinstance(song, (bytes, bytearray)):
            song = Song(bytes(song))
        self._handle = ctypes.c_void_p()
        _check(_c.lib.kavrin_preview_open(song._handle, rate, 1 if mono else 0, frame_limit,
                                          ctypes.byref(self._handle)))
        self.rate = rate
        self.channels = _c.lib.kavrin_preview_channels(self._handle)
        self.total_frames = _c.lib.kavrin_preview_total_frames(self._handle)

    def __del__(self):
        handle = getattr(self, "_handle", None)
        if handle:
            _c.lib.kavrin_preview_free(handle)
            self._handle = None

    @property
    def frames_done(self) -> int:
        return _c.lib.kavrin_preview_frames_done(self._handle)

    def render(self, frames: int = 4096) -> bytes:
        """The next block of at most `frames` frames as PCM bytes; b"" once finished."""
        if frames <= 0:
            raise ValueError("frames must be positive")
        buffer = (ctypes.c_int16 * (frames * self.channels))()
        got = _c.lib.kavrin_preview_render(self._handle, buffer, frames)
        return bytes(memoryview(buffer).cast("B")[:got * self.channels * 2])

    def blocks(self, frames: int = 4096) -> Iterator[bytes]:
        while True:
            block = self.render(frames)
            if not block:
                return
            yield block

    __iter__ = blocks


def preview(kv, rate: int = 44100, mono: bool = False, frame_limit: int = -1) -> Preview:
    """A Preview of a KV file (bytes) or a Song."""
    return Preview(kv, rate, mono, frame_limit)
