/* kavrin's library for C and for other languages (Python's ctypes, C#'s P/Invoke, a game
 * engine's plug-in): convert a MOD module (4 channels, 31 samples, tag "M.K." or "FLT4")
 * into a KV file, the chunked "Mus1" format a game's sound engine plays; report what a
 * conversion changes; read a KV file strictly; render a song to PCM frames through the
 * project's model of the engine. This header stands alone: C99 or later, or any C++.
 *
 * Statuses. Every function that can fail returns a kavrin_status. KAVRIN_OK is 0; any
 * other status leaves a message for this thread in kavrin_last_error() ("not a MOD module:
 * the tag at byte 1080 is ..."), and the handle the call would have made is set to NULL
 * (kavrin_report_open alone also reports on modules that do not convert). No function
 * keeps a pointer to the bytes or the callbacks' context it is given after it returns.
 *
 * Structs that grow. kavrin_options and every struct a call fills in begin with
 * `struct_size`: set it to sizeof the struct as this header declares it (the
 * KAVRIN_..._INIT macros do); a later library fills only the fields that size holds, so
 * a program built against this header keeps working with a newer library. A struct_size
 * smaller than version 1.0's struct is KAVRIN_INVALID_ARGUMENT.
 *
 * Threads. Any function may be called from any thread at any time. Handles are not
 * shared state: different handles may be used by different threads at once, and the
 * queries (the functions taking a const handle) may be called on one handle from
 * several threads at once; kavrin_preview_render changes its preview, which one thread
 * at a time may use. kavrin_last_error() and kavrin_last_fault_offset() are per thread.
 * Strings and arrays a handle gives live until the handle is freed.
 *
 * Limits. Module and KV bytes are held in size_t; a KV file holds at most 128 song
 * positions (a module's order list beyond is dropped, with a change in the report),
 * 31 samples of at most 65,534 bytes each (a longer sample is KAVRIN_REFUSED) and 256
 * patterns. The preview renders at 8000 to 192000 frames a second.
 *
 *     kavrin_conversion *conversion = NULL;
 *     if (kavrin_convert(module, module_size, &conversion) != KAVRIN_OK) {
 *         fprintf(stderr, "%s\n", kavrin_last_error());
 *     } else {
 *         size_t size = 0;
 *         const uint8_t *kv = kavrin_conversion_kv(conversion, &size);
 *         ...
 *         kavrin_conversion_free(conversion);
 *     }
 */
#ifndef KAVRIN_KAVRIN_C_H
#define KAVRIN_KAVRIN_C_H

#include <stddef.h>
#include <stdint.h>

#include "kavrin_config.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum kavrin_status {
    KAVRIN_OK = 0,
    KAVRIN_NOT_A_MODULE = 1,     /* no "M.K." or "FLT4" tag, or shorter than a MOD header */
    KAVRIN_REFUSED = 2,          /* a module the KV format cannot hold, or that the options refuse */
    KAVRIN_INVALID_KV = 3,       /* a damaged KV file: see kavrin_last_fault_offset() */
    KAVRIN_INVALID_ARGUMENT = 4, /* a null pointer, an index, a rate or a struct_size out of range */
    KAVRIN_OUT_OF_MEMORY = 5,
    KAVRIN_READ_FAILED = 6,      /* a reader callback failed (or, for a file, the system's read) */
    KAVRIN_WRITE_FAILED = 7,     /* a writer callback failed (or, for a file, the system's write) */
    KAVRIN_TARGET_REFUSED = 8    /* kavrin_convert_file: a target the programs never replace */
} kavrin_status;

/* Event codes of a pattern slot (kavrin_event.code). */
typedef enum kavrin_event_code {
    KAVRIN_EVENT_EMPTY = 0,              /* nothing in this slot */
    KAVRIN_EVENT_TONE_PORTA = 4,         /* argument: speed; value: target frequency */
    KAVRIN_EVENT_BREAK = 6,              /* global: next pattern after this row */
    KAVRIN_EVENT_SPEED = 8,              /* global: value = speed x 160 */
    KAVRIN_EVENT_NOTE = 0x80,            /* note (value: frequency), no instrument */
    KAVRIN_EVENT_NOTE_PASSED = 0x81,     /* note under an effect not played */
    KAVRIN_EVENT_NOTE_INSTRUMENT = 0x82, /* note with instrument and volume */
    KAVRIN_EVENT_INSTRUMENT = 0x83,      /* instrument and volume, no note */
    KAVRIN_EVENT_VOLUME = 0x87           /* volume only */
} kavrin_event_code;

/* The shape of a KV song and the preview's range of rates. */
enum {
    KAVRIN_CHANNELS = 4,
    KAVRIN_SLOTS_PER_ROW = 8, /* channels 1 to 4, then four global slots */
    KAVRIN_ROWS_PER_PATTERN = 64,
    KAVRIN_MAX_POSITIONS = 128,
    KAVRIN_PREVIEW_MIN_RATE = 8000,
    KAVRIN_PREVIEW_MAX_RATE = 192000
};

/* Every kind of change a conversion makes (kavrin_change.code), in the report's order;
 * kavrin_change.kind is the same as its stable key ("song-length", ...). */
typedef enum kavrin_change_kind {
    KAVRIN_CHANGE_REFUSED = 0,             /* "refused": the converter's reason, in the text */
    KAVRIN_CHANGE_SONG_LENGTH,             /* "song-length": positions past 128 dropped */
    KAVRIN_CHANGE_MISSING_PATTERN,         /* "missing-pattern" */
    KAVRIN_CHANGE_SHORT_FILE,              /* "short-file" */
    KAVRIN_CHANGE_EXTRA_PATTERNS,          /* "extra-patterns" */
    KAVRIN_CHANGE_MISSING_SAMPLE_DATA,     /* "missing-sample-data" */
    KAVRIN_CHANGE_TRAILING_BYTES,          /* "trailing-bytes" */
    KAVRIN_CHANGE_SAMPLE_VOLUME,           /* "sample-volume" */
    KAVRIN_CHANGE_SAMPLE_TOO_LONG,         /* "sample-too-long": the module is refused */
    KAVRIN_CHANGE_NOT_EXAMINED,            /* "not-examined": a refused module's patterns */
    KAVRIN_CHANGE_LOOP_OUTSIDE_SAMPLE,     /* "loop-outside-sample" */
    KAVRIN_CHANGE_EFFECT,                  /* "effect": see kavrin_change.effect */
    KAVRIN_CHANGE_INSTRUMENT_WITHOUT_NOTE, /* "instrument-without-note" */
    KAVRIN_CHANGE_INSTRUMENT_ABOVE_31,     /* "instrument-above-31" */
    KAVRIN_CHANGE_PITCH_SLIDE_SPEED,       /* "pitch-slide-speed" */
    KAVRIN_CHANGE_VOLUME_SLIDE_SPEED,      /* "volume-slide-speed" */
    KAVRIN_CHANGE_FINETUNE,                /* "finetune" */
    KAVRIN_CHANGE_LOW_PERIOD,              /* "low-period" */
    KAVRIN_CHANGE_PORTA_NEVER_MOVES,       /* "porta-never-moves" */
    KAVRIN_CHANGE_PORTA_OTHER_TARGET,      /* "porta-other-target" */
    KAVRIN_CHANGE_PORTA_SHARED_SPEED,      /* "porta-shared-speed" */
    KAVRIN_CHANGE_PORTA_INSTRUMENT_VOLUME, /* "porta-instrument-volume" */
    KAVRIN_CHANGE_SILENT_NOTE,             /* "silent-note" */
    KAVRIN_CHANGE_INSTRUMENT_RESTART,      /* "instrument-restart" */
    KAVRIN_CHANGE_INSTRUMENT_PITCH_JUMP,   /* "instrument-pitch-jump" */
    KAVRIN_CHANGE_NOTE_NOT_RESTARTED,      /* "note-not-restarted" */
    KAVRIN_CHANGE_SET_VOLUME_ABOVE_64,     /* "set-volume-above-64" */
    KAVRIN_CHANGE_SONG_TIMING,             /* "song-timing" */
    KAVRIN_CHANGE_PORTA_ODD_SPEED,         /* "porta-odd-speed" (slight) */
    KAVRIN_CHANGE_FINETUNE_SLIGHT,         /* "finetune-slight" (slight) */
    KAVRIN_CHANGE_ADAPT_OTHER_SPEED,       /* "adapt-other-speed": only with the adapt option */
    KAVRIN_CHANGE_VOLUME_SLIDE_ROW_START,  /* "volume-slide-row-start" (slight) */
    KAVRIN_CHANGE_KIND_COUNT,
    KAVRIN_CHANGE_UNKNOWN = -1             /* a kind this header does not know yet */
} kavrin_change_kind;

/* "1.0.0", and 10000 x major + 100 x minor + patch, of the library linked (compare with
 * KAVRIN_VERSION_STRING and KAVRIN_VERSION_NUMBER, those of this header). */
KAVRIN_API const char *kavrin_version(void);
KAVRIN_API int kavrin_version_number(void);

/* A few words for a status: "refused", "not a valid KV file" ...; never NULL. */
KAVRIN_API const char *kavrin_status_text(kavrin_status status);
/* The message of this thread's last call that did not return KAVRIN_OK; "" before any.
 * Valid until this thread's next call that fails. */
KAVRIN_API const char *kavrin_last_error(void);
/* For KAVRIN_INVALID_KV: the offset of the first wrong byte (the file's length when it
 * was cut short); -1 after any other failure. */
KAVRIN_API int64_t kavrin_last_fault_offset(void);

/* ---- Options ---- */

/* How to convert; the defaults (KAVRIN_OPTIONS_INIT, or NULL where options are taken)
 * are those of the kavrin program without options. */
typedef struct kavrin_options {
    size_t struct_size;
    /* 1: refuse a damaged module (patterns or sample data the file lacks, a loop running
     * past its sample's end) with KAVRIN_REFUSED, as kavrin --strict; 0: convert it. */
    int strict;
    /* Write only song positions positions_first to positions_last (from 0, both within
     * 0..127, first not after last) of the order list, as kavrin --positions FIRST-LAST:
     * one song of several. -1 in both: the whole order list. Positions the module's song
     * does not reach are KAVRIN_REFUSED; numbers out of range KAVRIN_INVALID_ARGUMENT. */
    int positions_first;
    int positions_last;
    /* 1: the events carry the pitches and volumes a tracker reaches at the end of each row
     * (finetune, slides at the row's speed, tone portamento toward the channel's own note),
     * in the same events, and the notes name only what still differs, as kavrin --adapt. */
    int adapt;
} kavrin_options;
#define KAVRIN_OPTIONS_INIT {sizeof(kavrin_options), 0, -1, -1, 0}

/* ---- Checking a module ---- */

/* What a module's header alone says, as quick as reading 1084 bytes. */
typedef struct kavrin_module_check {
    size_t struct_size;
    kavrin_status outcome; /* KAVRIN_OK: it will convert; else NOT_A_MODULE or REFUSED */
    char title[21];        /* as the file holds it, up to its first 0 byte */
    char tag[5];           /* the four bytes at byte 1080 as they stand (0 past the end) */
} kavrin_module_check;
#define KAVRIN_MODULE_CHECK_INIT {sizeof(kavrin_module_check), KAVRIN_NOT_A_MODULE, {0}, {0}}

/* Fills *check for any bytes (title and tag as far as the file has them) and returns its
 * outcome: KAVRIN_OK for a module that converts; KAVRIN_NOT_A_MODULE or KAVRIN_REFUSED
 * with the reason in kavrin_last_error(). KAVRIN_INVALID_ARGUMENT for a NULL check, a
 * bad struct_size or NULL bytes with a size; *check is then untouched. */
KAVRIN_API kavrin_status kavrin_check_module(const uint8_t *module, size_t size, kavrin_module_check *check);

/* ---- Converting a module ---- */

typedef struct kavrin_conversion kavrin_conversion;

/* Something the module holds that the KV file does not carry or plays differently; the
 * KV bytes are the same with or without it. */
typedef struct kavrin_note {
    size_t struct_size;
    const char *kind;  /* stable key: "missing-pattern", "effect", ... */
    int effect;        /* kind "effect": the MOD effect number; else -1 */
    int64_t count;
    const char *text;  /* one line for a person */
} kavrin_note;
#define KAVRIN_NOTE_INIT {sizeof(kavrin_note), NULL, -1, 0, NULL}

/* Converts the whole module in memory. On KAVRIN_OK *conversion holds the KV file and
 * the notes; on KAVRIN_NOT_A_MODULE or KAVRIN_REFUSED (also by the options), *conversion
 * is NULL and kavrin_last_error() says why. `options` may be NULL. */
KAVRIN_API kavrin_status kavrin_convert(const uint8_t *module, size_t size, kavrin_conversion **conversion);
KAVRIN_API kavrin_status kavrin_convert_with(const uint8_t *module, size_t size, const kavrin_options *options,
                                             kavrin_conversion **conversion);

/* Streams, so that a tool converts without holding either file. `read` copies up to
 * `count` bytes from `offset` into `buffer` and returns how many it copied: fewer (even
 * one at a time) is fine, 0 means the stream ends there, (size_t)-1 that it failed. The
 * module is read from front to back twice (the conversion, then the notes), so the
 * reader must give the same bytes for the same offset. `length` is the module's length
 * in bytes. `write` takes the KV file's bytes in order and returns 0 when it has taken
 * all of them, anything else when it failed. */
typedef struct kavrin_reader {
    size_t (*read)(void *context, int64_t offset, uint8_t *buffer, size_t count);
    void *context;
    int64_t length;
} kavrin_reader;
typedef struct kavrin_writer {
    int (*write)(void *context, const uint8_t *data, size_t size);
    void *context;
} kavrin_writer;

/* Converts from `reader` to `writer`. Nothing is written for a module that does not
 * convert (the check comes first). On KAVRIN_OK the writer has the whole KV file and
 * *conversion the notes (kavrin_conversion_kv gives no bytes). On KAVRIN_READ_FAILED or
 * KAVRIN_WRITE_FAILED the writer may hold the start of a KV file, which the caller must
 * discard; *conversion is NULL. `options` may be NULL. */
KAVRIN_API kavrin_status kavrin_convert_stream(const kavrin_reader *reader, const kavrin_writer *writer,
                                               const kavrin_options *options, kavrin_conversion **conversion);

/* The KV file's bytes (none for a stream's conversion), valid until it is freed. */
KAVRIN_API const uint8_t *kavrin_conversion_kv(const kavrin_conversion *conversion, size_t *size);
KAVRIN_API size_t kavrin_conversion_note_count(const kavrin_conversion *conversion); /* 0 for NULL */
/* Fills *note; KAVRIN_INVALID_ARGUMENT (and *note untouched) for index >= the count. */
KAVRIN_API kavrin_status kavrin_conversion_note(const kavrin_conversion *conversion, size_t index, kavrin_note *note);
KAVRIN_API void kavrin_conversion_free(kavrin_conversion *conversion); /* NULL is fine */

/* ---- The module report: what a conversion changes ---- */

typedef struct kavrin_report kavrin_report;

/* One kind of change, as kvinfo --mod reports it. */
typedef struct kavrin_change {
    size_t struct_size;
    kavrin_change_kind code; /* KAVRIN_CHANGE_UNKNOWN for a kind newer than this header */
    const char *kind;        /* stable key: "effect", "instrument-without-note", ... */
    int effect;              /* kind "effect": the MOD effect number; else -1 */
    int slight;              /* 1: a small shift, heard only side by side; 0: heard */
    int64_t count;
    const char *unit;        /* what count counts, one and many; "": not counted */
    const char *units;
    const char *what;        /* the words that name it */
    const char *advice;      /* how to avoid it in the tracker; "" when nothing can be done */
    size_t place_count;      /* the first few places kept */
} kavrin_change;
#define KAVRIN_CHANGE_INIT {sizeof(kavrin_change), KAVRIN_CHANGE_UNKNOWN, NULL, -1, 0, 0, NULL, NULL, NULL, NULL, 0}

/* Where a change lies; fields that do not apply are -1 (value and limit 0). */
typedef struct kavrin_place {
    size_t struct_size;
    int pattern, row;
    int channel;          /* 1..4 */
    int position;         /* in the order list */
    int sample;           /* 1..31 */
    int effect, parameter;
    int64_t value, limit; /* a sample's volume, finetune, bytes present or loop end; its length */
} kavrin_place;
#define KAVRIN_PLACE_INIT {sizeof(kavrin_place), -1, -1, -1, -1, -1, -1, -1, 0, 0}

/* A sample header as the module holds it, before the converter halves or limits it. */
typedef struct kavrin_module_sample {
    size_t struct_size;
    int number;          /* 1..31 */
    const char *name;    /* up to its first 0 byte, without trailing blanks */
    int64_t length;      /* bytes */
    int volume;          /* 0..64 in a sound module */
    int64_t loop_start;  /* bytes */
    int64_t loop_length; /* bytes; 2 or less: no loop */
} kavrin_module_sample;
#define KAVRIN_MODULE_SAMPLE_INIT {sizeof(kavrin_module_sample), 0, NULL, 0, 0, 0, 0}

/* A report on any bytes: KAVRIN_OK and *report whatever they hold (see
 * kavrin_report_outcome); only a NULL report, NULL bytes with a size, or no memory fail.
 * A refused module's report has its title, tag, order list and samples and no changes;
 * a file that is no module has only its tag and the reason. */
KAVRIN_API kavrin_status kavrin_report_open(const uint8_t *module, size_t size, kavrin_report **report);
/* As kavrin_report_open, but KAVRIN_NOT_A_MODULE or KAVRIN_REFUSED (with the reason,
 * and *report NULL) for a module that does not convert. */
KAVRIN_API kavrin_status kavrin_report_module(const uint8_t *module, size_t size, kavrin_report **report);
/* KAVRIN_OK: the module converts; KAVRIN_NOT_A_MODULE, KAVRIN_REFUSED: it does not, and
 * kavrin_report_reason() says why (""  for a module that converts). */
KAVRIN_API kavrin_status kavrin_report_outcome(const kavrin_report *report);
KAVRIN_API const char *kavrin_report_reason(const kavrin_report *report);
/* The strings are "" and the numbers 0 for a NULL report. */
/* kavrin_report_module with options (NULL: none); only `adapt` changes the report. */
KAVRIN_API kavrin_status kavrin_report_module_with(const uint8_t *module, size_t size, const kavrin_options *options,
                                                   kavrin_report **report);
/* 1 where the adapt option writes what a tracker plays for a kind of change, else 0. */
KAVRIN_API int kavrin_kind_adaptable(const char *kind);
KAVRIN_API const char *kavrin_report_title(const kavrin_report *report);
KAVRIN_API const char *kavrin_report_tag(const kavrin_report *report); /* the 4 bytes at 1080, as they stand */
KAVRIN_API int kavrin_report_song_length(const kavrin_report *report); /* as the module holds it, 0..255 */
KAVRIN_API size_t kavrin_report_order_count(const kavrin_report *report); /* the positions the song plays */
KAVRIN_API int kavrin_report_order(const kavrin_report *report, size_t position); /* -1 out of range */
KAVRIN_API int kavrin_report_pattern_count(const kavrin_report *report); /* patterns the file's length holds */
KAVRIN_API size_t kavrin_report_sample_count(const kavrin_report *report); /* those with data or a name */
KAVRIN_API kavrin_status kavrin_report_sample(const kavrin_report *report, size_t index,
                                              kavrin_module_sample *sample);
KAVRIN_API double kavrin_report_kv_seconds(const kavrin_report *report);      /* the order list straight through */
KAVRIN_API double kavrin_report_tracker_seconds(const kavrin_report *report); /* following jumps and loops */
KAVRIN_API int kavrin_report_tracker_loops(const kavrin_report *report);      /* 1: a tracker then plays part again */
/* What the listener hears first, in the report's first lines: the song's length and pace
 * against a tracker, the channels silent or much quieter in the game, the channels on the
 * other side. A line is NULL out of range. */
KAVRIN_API size_t kavrin_report_listener_count(const kavrin_report *report);
KAVRIN_API const char *kavrin_report_listener_line(const kavrin_report *report, size_t index);
/* The changes, heard ones first; none for a clean module or one that does not convert. */
KAVRIN_API size_t kavrin_report_change_count(const kavrin_report *report);
KAVRIN_API kavrin_status kavrin_report_change(const kavrin_report *report, size_t index, kavrin_change *change);
KAVRIN_API kavrin_status kavrin_report_place(const kavrin_report *report, size_t change, size_t place,
                                             kavrin_place *where);
KAVRIN_API void kavrin_report_free(kavrin_report *report); /* NULL is fine */
/* The same, for a module of the name given (NULL: "module"), which the report's text and
 * JSON name as kvinfo --mod names a file. */
KAVRIN_API kavrin_status kavrin_report_module_named(const uint8_t *module, size_t size, const char *name,
                                                    kavrin_report **report);
KAVRIN_API kavrin_status kavrin_report_open_named(const uint8_t *module, size_t size, const char *name,
                                                  kavrin_report **report);
/* The whole report as kvinfo --mod prints it, and the JSON document kvinfo --mod --json
 * writes, byte for byte; they live as long as the report ("" for NULL). */
KAVRIN_API const char *kavrin_report_text(const kavrin_report *report);
KAVRIN_API const char *kavrin_report_json(const kavrin_report *report);

/* ---- Reading a KV file ---- */

typedef struct kavrin_song kavrin_song;

/* One slot of a pattern row, as the file holds it. */
typedef struct kavrin_event {
    size_t struct_size;
    uint8_t code;      /* a kavrin_event_code; KAVRIN_EVENT_EMPTY: nothing */
    uint8_t argument;  /* the instrument (255: none), or the tone portamento speed */
    uint16_t value;    /* a frequency, or the scaled speed */
    uint8_t volume;    /* a channel event's volume, 32 full */
} kavrin_event;
#define KAVRIN_EVENT_INIT {sizeof(kavrin_event), 0, 0, 0, 0}

/* A sample in playing order (the file stores it back to front). */
typedef struct kavrin_sample {
    size_t struct_size;
    int number;          /* 1..31 */
    const int8_t *data;
    size_t length;
    int32_t loop_start;  /* in data; loop_end 0: no loop */
    int32_t loop_end;    /* one past the loop's last byte */
} kavrin_sample;
#define KAVRIN_SAMPLE_INIT {sizeof(kavrin_sample), 0, NULL, 0, 0, 0}

/* KAVRIN_OK and *song, or KAVRIN_INVALID_KV with the offset (kavrin_last_fault_offset)
 * and what a valid file holds there (kavrin_last_error). The song holds its own copy. */
KAVRIN_API kavrin_status kavrin_read_kv(const uint8_t *kv, size_t size, kavrin_song **song);
KAVRIN_API size_t kavrin_song_order_count(const kavrin_song *song);
KAVRIN_API int kavrin_song_order(const kavrin_song *song, size_t position); /* -1 out of range */
KAVRIN_API size_t kavrin_song_pattern_count(const kavrin_song *song);        /* numbered 0, 1, 2 ... */
/* Row 0..63, slot 0..7: channels 1 to 4, then the global slots. */
KAVRIN_API kavrin_status kavrin_song_event(const kavrin_song *song, size_t pattern, int row, int slot,
                                           kavrin_event *event);
KAVRIN_API size_t kavrin_song_sample_count(const kavrin_song *song);
KAVRIN_API kavrin_status kavrin_song_sample(const kavrin_song *song, size_t index, kavrin_sample *sample);
KAVRIN_API void kavrin_song_free(kavrin_song *song); /* NULL is fine */

/* ---- Preview ---- */

typedef struct kavrin_preview kavrin_preview;

/* Renders `song` (copied in: it may be freed) at `rate` frames a second
 * (KAVRIN_PREVIEW_MIN_RATE..KAVRIN_PREVIEW_MAX_RATE, else KAVRIN_INVALID_ARGUMENT),
 * stereo (channels 1 and 2 left, 3 and 4 right) or `mono`, stopping after `frame_limit`
 * frames (-1: the whole song). */
KAVRIN_API kavrin_status kavrin_preview_open(const kavrin_song *song, int32_t rate, int mono, int64_t frame_limit,
                                             kavrin_preview **preview);
KAVRIN_API int kavrin_preview_channels(const kavrin_preview *preview); /* 2, or 1 for mono; 0 for NULL */
KAVRIN_API int64_t kavrin_preview_total_frames(const kavrin_preview *preview);
KAVRIN_API int64_t kavrin_preview_frames_done(const kavrin_preview *preview);
/* Fills `frames` (room for `capacity` frames, channels interleaved, signed 16-bit) with
 * the next frames; returns how many, 0 once finished (and for NULL). */
KAVRIN_API size_t kavrin_preview_render(kavrin_preview *preview, int16_t *frames, size_t capacity);
KAVRIN_API void kavrin_preview_free(kavrin_preview *preview); /* NULL is fine */

#ifdef __cplusplus
}
#endif

#endif /* KAVRIN_KAVRIN_C_H */
