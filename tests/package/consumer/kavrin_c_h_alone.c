/*
 * Proves at compile time that the C header stands on its own, and does little at run time. No
 * other header is included, so size_t and NULL must come through this one too. The function names
 * the enum constants in arrays, makes the structs, then folds them all into one sum, so that
 * nothing is left unused and the return value depends on it. A constant or initialiser missing
 * from the header stops the build.
 */
#include <kavrin/kavrin_c.h>
/* Compiled as C99 with warnings as errors: every enum and every struct of the C header,
 * made with its initialiser, so that the header is whole for a C compiler. */

#if KAVRIN_VERSION_NUMBER < 10000
#error "the version macros come with the C header"
#endif

/* Declared ahead of its definition because a compiler asked to warn of missing prototypes would
   otherwise complain about a function with external linkage, and here a warning is an error. */
int kavrin_c_header_alone(void);

int kavrin_c_header_alone(void) {
    /* Only the names matter: the values are never read, and the arrays enter the sum below by
       their element count alone. */
    static const kavrin_status statuses[] = {KAVRIN_OK, KAVRIN_NOT_A_MODULE, KAVRIN_REFUSED, KAVRIN_INVALID_KV,
                                             KAVRIN_INVALID_ARGUMENT, KAVRIN_OUT_OF_MEMORY, KAVRIN_READ_FAILED,
                                             KAVRIN_WRITE_FAILED, KAVRIN_TARGET_REFUSED};
    static const kavrin_event_code codes[] = {KAVRIN_EVENT_EMPTY, KAVRIN_EVENT_TONE_PORTA, KAVRIN_EVENT_BREAK,
                                              KAVRIN_EVENT_SPEED, KAVRIN_EVENT_NOTE, KAVRIN_EVENT_NOTE_PASSED,
                                              KAVRIN_EVENT_NOTE_INSTRUMENT, KAVRIN_EVENT_INSTRUMENT,
                                              KAVRIN_EVENT_VOLUME};
    static const kavrin_change_kind kinds[] = {
        KAVRIN_CHANGE_REFUSED, KAVRIN_CHANGE_SONG_LENGTH, KAVRIN_CHANGE_MISSING_PATTERN, KAVRIN_CHANGE_SHORT_FILE,
        KAVRIN_CHANGE_EXTRA_PATTERNS, KAVRIN_CHANGE_MISSING_SAMPLE_DATA, KAVRIN_CHANGE_TRAILING_BYTES,
        KAVRIN_CHANGE_SAMPLE_VOLUME, KAVRIN_CHANGE_SAMPLE_TOO_LONG, KAVRIN_CHANGE_NOT_EXAMINED,
        KAVRIN_CHANGE_LOOP_OUTSIDE_SAMPLE, KAVRIN_CHANGE_EFFECT,
        KAVRIN_CHANGE_INSTRUMENT_WITHOUT_NOTE, KAVRIN_CHANGE_INSTRUMENT_ABOVE_31, KAVRIN_CHANGE_PITCH_SLIDE_SPEED,
        KAVRIN_CHANGE_VOLUME_SLIDE_SPEED, KAVRIN_CHANGE_FINETUNE, KAVRIN_CHANGE_LOW_PERIOD,
        KAVRIN_CHANGE_PORTA_NEVER_MOVES, KAVRIN_CHANGE_PORTA_OTHER_TARGET, KAVRIN_CHANGE_PORTA_SHARED_SPEED,
        KAVRIN_CHANGE_PORTA_INSTRUMENT_VOLUME, KAVRIN_CHANGE_SILENT_NOTE, KAVRIN_CHANGE_INSTRUMENT_RESTART,
        KAVRIN_CHANGE_INSTRUMENT_PITCH_JUMP, KAVRIN_CHANGE_NOTE_NOT_RESTARTED, KAVRIN_CHANGE_SET_VOLUME_ABOVE_64,
        KAVRIN_CHANGE_SONG_TIMING, KAVRIN_CHANGE_PORTA_ODD_SPEED, KAVRIN_CHANGE_FINETUNE_SLIGHT, KAVRIN_CHANGE_ADAPT_OTHER_SPEED,
        KAVRIN_CHANGE_UNKNOWN};
    /* The initialiser macros must be valid in a C declaration; the struct_size member of each
       struct made this way is read further down. */
    kavrin_options options = KAVRIN_OPTIONS_INIT;
    kavrin_module_check check = KAVRIN_MODULE_CHECK_INIT;
    kavrin_note note = KAVRIN_NOTE_INIT;
    kavrin_change change = KAVRIN_CHANGE_INIT;
    kavrin_place place = KAVRIN_PLACE_INIT;
    kavrin_module_sample sample = KAVRIN_MODULE_SAMPLE_INIT;
    kavrin_event event = KAVRIN_EVENT_INIT;
    kavrin_sample kvSample = KAVRIN_SAMPLE_INIT;
    /* These two are initialised by position, so the order of members is checked as well: callback,
       context and, for the reader, the length. */
    kavrin_reader reader = {NULL, NULL, 0};
    kavrin_writer writer = {NULL, NULL};
    /* Dividing the array size by the element size gives the number of entries, 9 for the statuses.
       The casts bring the header's constants to size_t before they are added. */
    size_t total = sizeof statuses / sizeof statuses[0] + sizeof codes / sizeof codes[0] +
                   sizeof kinds / sizeof kinds[0] + (size_t)KAVRIN_CHANGE_KIND_COUNT + (size_t)KAVRIN_CHANNELS +
                   (size_t)KAVRIN_SLOTS_PER_ROW + (size_t)KAVRIN_ROWS_PER_PATTERN + (size_t)KAVRIN_MAX_POSITIONS +
                   (size_t)KAVRIN_PREVIEW_MIN_RATE + (size_t)KAVRIN_PREVIEW_MAX_RATE;
    /* Reading a member of each struct counts as a use of the variable. The writer has no size or
       length to add, so its null callback adds 1 instead. */
    total += options.struct_size + check.struct_size + note.struct_size + change.struct_size + place.struct_size +
             sample.struct_size + event.struct_size + kvSample.struct_size + (size_t)reader.length +
             (writer.write == NULL ? 1u : 0u);
    /* Zero means success. The size of a string literal includes its terminator, so an empty
       version string would give 1 and fail; at least one character is needed. */
    return total > 0 && sizeof(KAVRIN_VERSION_STRING) > 1 ? 0 : 1;
}
