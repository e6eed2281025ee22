/* kavrin's library for C and for other languages (Python's ctypes, C#'s P/Invoke, a game
 * engine's plug-in): the same conversion, strict KV reading and preview as the C++ API
 * (kavrin/kavrin.h), through opaque handles that the caller frees.
 *
 * Every function that can fail returns a kavrin_status. KAVRIN_OK is 0; any other status
 * leaves a message for this thread in kavrin_last_error() ("not a MOD module: the tag at
 * byte 1080 is ..."), and the handle it would have made is set to NULL. No function
 * keeps a pointer to the bytes it is given.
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

#ifndef KAVRIN_API
#if defined(_WIN32)
#if defined(KAVRIN_BUILDING_DLL)
#define KAVRIN_API __declspec(dllexport)
#else
#define KAVRIN_API
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define KAVRIN_API __attribute__((visibility("default")))
#else
#define KAVRIN_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef enum kavrin_status {
    KAVRIN_OK = 0,
    KAVRIN_NOT_A_MODULE = 1,     /* no "M.K." or "FLT4" tag, or shorter than a MOD header */
    KAVRIN_REFUSED = 2,          /* a module the KV format cannot hold */
    KAVRIN_INVALID_KV = 3,       /* a damaged KV file: see kavrin_last_fault_offset() */
    KAVRIN_INVALID_ARGUMENT = 4, /* a null pointer, an index or a rate out of range */
    KAVRIN_OUT_OF_MEMORY = 5
} kavrin_status;

/* "1.0.0", and 10000 x major + 100 x minor + patch, of the library linked. */
KAVRIN_API const char *kavrin_version(void);
KAVRIN_API int kavrin_version_number(void);

/* A few words for a status: "refused", "not a valid KV file" ... */
KAVRIN_API const char *kavrin_status_text(kavrin_status status);
/* The message of this thread's last call that did not return KAVRIN_OK; "" before any. */
KAVRIN_API const char *kavrin_last_error(void);
/* For KAVRIN_INVALID_KV: the offset of the first wrong byte (the file's length when it
 * was cut short); -1 after any other failure. */
KAVRIN_API int64_t kavrin_last_fault_offset(void);

/* ---- Converting a module ---- */

typedef struct kavrin_conversion kavrin_conversion;

/* Something the module holds that the KV file does not carry; the strings live as long
 * as the conversion. */
typedef struct kavrin_note {
    const char *kind;  /* stable key: "missing-pattern", "effect", ... */
    int effect;        /* kind "effect": the MOD effect number; else -1 */
    int64_t count;
    const char *text;  /* one line for a person */
} kavrin_note;

/* KAVRIN_OK and *conversion, or KAVRIN_NOT_A_MODULE or KAVRIN_REFUSED with the reason. */
KAVRIN_API kavrin_status kavrin_convert(const uint8_t *module, size_t size, kavrin_conversion **conversion);
/* Options of kavrin_convert_with and kavrin_report_module_with, or-ed together.
 * KAVRIN_ADAPT (kavrin --adapt): the events carry the pitches and volumes a tracker reaches
 * at the end of each row, in the same events; the notes name only what still differs. */
#define KAVRIN_ADAPT 1u
/* kavrin_convert with options; 0 is kavrin_convert. Unknown bits: KAVRIN_INVALID_ARGUMENT. */
KAVRIN_API kavrin_status kavrin_convert_with(const uint8_t *module, size_t size, unsigned options,
                                             kavrin_conversion **conversion);
/* The KV file's bytes, valid until the conversion is freed. */
KAVRIN_API const uint8_t *kavrin_conversion_kv(const kavrin_conversion *conversion, size_t *size);
KAVRIN_API size_t kavrin_conversion_note_count(const kavrin_conversion *conversion);
KAVRIN_API kavrin_status kavrin_conversion_note(const kavrin_conversion *conversion, size_t index, kavrin_note *note);
KAVRIN_API void kavrin_conversion_free(kavrin_conversion *conversion); /* NULL is fine */

/* ---- The module report: what a conversion changes ---- */

typedef struct kavrin_report kavrin_report;

/* One kind of change, as kvinfo --mod reports it; the strings live as long as the report. */
typedef struct kavrin_change {
    const char *kind;    /* stable key: "effect", "instrument-without-note", ... */
    int effect;          /* kind "effect": the MOD effect number; else -1 */
    int slight;          /* 1: a small shift, heard only side by side */
    int64_t count;
    const char *unit;    /* what count counts, one and many; "": not counted */
    const char *units;
    const char *what;    /* the words that name it */
    const char *advice;  /* how to avoid it in the tracker; "" when nothing can be done */
    size_t place_count;  /* the first few places kept */
} kavrin_change;

/* Where a change lies; fields that do not apply are -1 (value and limit 0). */
typedef struct kavrin_place {
    int pattern, row, channel, position, sample, effect, parameter;
    int64_t value, limit;
} kavrin_place;

/* KAVRIN_OK and *report for a module that converts, else KAVRIN_NOT_A_MODULE or
 * KAVRIN_REFUSED with the reason. */
KAVRIN_API kavrin_status kavrin_report_module(const uint8_t *module, size_t size, kavrin_report **report);
KAVRIN_API kavrin_status kavrin_report_module_with(const uint8_t *module, size_t size, unsigned options,
                                                   kavrin_report **report);
/* 1 where KAVRIN_ADAPT writes what a tracker plays for a kind of change, else 0. */
KAVRIN_API int kavrin_kind_adaptable(const char *kind);
KAVRIN_API const char *kavrin_report_title(const kavrin_report *report);
KAVRIN_API double kavrin_report_kv_seconds(const kavrin_report *report);
KAVRIN_API double kavrin_report_tracker_seconds(const kavrin_report *report);
KAVRIN_API size_t kavrin_report_change_count(const kavrin_report *report);
KAVRIN_API kavrin_status kavrin_report_change(const kavrin_report *report, size_t index, kavrin_change *change);
KAVRIN_API kavrin_status kavrin_report_place(const kavrin_report *report, size_t change, size_t place,
                                             kavrin_place *where);
KAVRIN_API void kavrin_report_free(kavrin_report *report); /* NULL is fine */

/* ---- Reading a KV file ---- */

typedef struct kavrin_song kavrin_song;

/* One slot of a pattern row, as the file holds it (codes as in kavrin/kavrin.h). */
typedef struct kavrin_event {
    uint8_t code;      /* 0: empty */
    uint8_t argument;  /* the instrument (255: none), or the tone portamento speed */
    uint16_t value;    /* a frequency, or the scaled speed */
    uint8_t volume;    /* a channel event's volume, 32 full */
} kavrin_event;

/* A sample in playing order; `data` lives as long as the song. */
typedef struct kavrin_sample {
    int number;          /* 1..31 */
    const int8_t *data;
    size_t length;
    int32_t loop_start;  /* in data; loop_end 0: no loop */
    int32_t loop_end;
} kavrin_sample;

/* KAVRIN_OK and *song, or KAVRIN_INVALID_KV with the offset and what was expected. */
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

/* Renders `song` (copied in: it may be freed) at `rate` frames a second (8000..192000),
 * stereo or `mono`, stopping after `frame_limit` frames (-1: the whole song). */
KAVRIN_API kavrin_status kavrin_preview_open(const kavrin_song *song, int32_t rate, int mono, int64_t frame_limit,
                                  kavrin_preview **preview);
KAVRIN_API int kavrin_preview_channels(const kavrin_preview *preview);
KAVRIN_API int64_t kavrin_preview_total_frames(const kavrin_preview *preview);
KAVRIN_API int64_t kavrin_preview_frames_done(const kavrin_preview *preview);
/* Fills `frames` (room for `capacity` frames, channels interleaved) with the next frames;
 * returns how many, 0 once finished. */
KAVRIN_API size_t kavrin_preview_render(kavrin_preview *preview, int16_t *frames, size_t capacity);
KAVRIN_API void kavrin_preview_free(kavrin_preview *preview); /* NULL is fine */

#ifdef __cplusplus
}
#endif

#endif /* KAVRIN_KAVRIN_C_H */
