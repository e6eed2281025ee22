/* A C99 program on kavrin's C API: checks a module, converts it through the stream
 * callbacks (the module read at offsets from its file, the KV file written as it comes),
 * reports what the conversion changes, reads the KV file back strictly and renders its
 * first second: convert_c IN.MOD OUT.KV */
#include <kavrin/kavrin_c.h>

#include <stdio.h>
#include <stdlib.h>

/* Seeks on every call, so the reads may come in whatever order the converter asks for them. A
   short count at the end of the file is a valid answer; only a failed seek or a stream error gives
   (size_t)-1. */
static size_t readAt(void *context, int64_t offset, uint8_t *buffer, size_t count) {
    FILE *file = context;
    if (fseek(file, (long)offset, SEEK_SET) != 0) return (size_t)-1;
    count = fread(buffer, 1, count, file);
    return ferror(file) ? (size_t)-1 : count;
}

/* Zero means success. A partial write counts as failure, since fwrite must take all the bytes. */
static int writeAll(void *context, const uint8_t *data, size_t size) {
    return fwrite(data, 1, size, context) == size ? 0 : 1;
}

/* Measures the file by seeking to its end, then reads it from the start. Returns NULL on failure
   and sets *size only on success; the caller frees the buffer and still owns the open file. */
static unsigned char *readAll(FILE *file, size_t *size) {
    unsigned char *bytes = NULL;
    long length;
    if (fseek(file, 0, SEEK_END) == 0 && (length = ftell(file)) >= 0 && fseek(file, 0, SEEK_SET) == 0) {
        /* The extra byte keeps the request above zero for an empty file, where malloc(0) might
           return NULL and look like a failure. */
        bytes = malloc((size_t)length + 1);
        if (bytes != NULL && fread(bytes, 1, (size_t)length, file) == (size_t)length) {
            *size = (size_t)length;
        } else {
            free(bytes);
            bytes = NULL;
        }
    }
    return bytes;
}

int main(int argc, char **argv) {
    size_t size = 0, kvSize = 0, frames = 0, got, k;
    unsigned char *module, *kv;
    FILE *in, *out;
    kavrin_module_check check = KAVRIN_MODULE_CHECK_INIT;
    /* Context and length are filled in once the module is open and its size known. */
    kavrin_reader reader = {readAt, NULL, 0};
    kavrin_writer writer = {writeAll, NULL};
    kavrin_conversion *conversion = NULL;
    kavrin_report *report = NULL;
    kavrin_song *song = NULL;
    kavrin_preview *preview = NULL;
    kavrin_note note = KAVRIN_NOTE_INIT;
    kavrin_change change = KAVRIN_CHANGE_INIT;
    /* Room for 1024 frames of two 16-bit values, the count asked of each render call. */
    int16_t block[2 * 1024];

    if (argc != 3) {
        fprintf(stderr, "usage: convert_c IN.MOD OUT.KV\n");
        return 2;
    }
    in = fopen(argv[1], "rb");
    module = in == NULL ? NULL : readAll(in, &size);
    if (module == NULL) {
        fprintf(stderr, "%s: cannot be read\n", argv[1]);
        return 1;
    }
    if (kavrin_check_module(module, size, &check) != KAVRIN_OK) {
        fprintf(stderr, "%s: %s\n", argv[1], kavrin_last_error());
        return 1;
    }
    if (kavrin_report_open(module, size, &report) != KAVRIN_OK || kavrin_report_outcome(report) != KAVRIN_OK) {
        fprintf(stderr, "%s: no report: %s\n", argv[1], kavrin_last_error());
        return 1;
    }
    /* The conversion below reads from the open file, not from this buffer, while the report is
       still queried after this point and so must not depend on these bytes. */
    free(module);

    out = fopen(argv[2], "wb");
    if (out == NULL) {
        fprintf(stderr, "%s: cannot be created\n", argv[2]);
        return 1;
    }
    /* The input file stays open until the conversion returns, because readAt works on it during
       the call. */
    reader.context = in;
    reader.length = (int64_t)size;
    writer.context = out;
    if (kavrin_convert_stream(&reader, &writer, NULL, &conversion) != KAVRIN_OK) {
        fprintf(stderr, "%s: %s\n", argv[1], kavrin_last_error());
        return 1;
    }
    fclose(in);
    /* Buffered bytes may reach the disk only at the close, so its result is checked too, and it
       must come before the file is opened again for reading. */
    if (fclose(out) != 0) {
        fprintf(stderr, "%s: cannot be written\n", argv[2]);
        return 1;
    }
    for (k = 0; k < kavrin_conversion_note_count(conversion); ++k) {
        if (kavrin_conversion_note(conversion, k, &note) == KAVRIN_OK) fprintf(stderr, "%s: %s\n", argv[1], note.text);
    }
    /* The notes are printed first, as their text is fetched through the conversion. */
    kavrin_conversion_free(conversion);
    /* The count is tested first, so change 0 is asked for only when there is one. The report lives
       on to the end, since change.kind is printed there. */
    if (kavrin_report_change_count(report) == 0 || kavrin_report_change(report, 0, &change) != KAVRIN_OK ||
        change.code == KAVRIN_CHANGE_UNKNOWN) {
        fprintf(stderr, "%s: the report has no change of a known kind\n", argv[1]);
        return 1;
    }

    in = fopen(argv[2], "rb");
    kv = in == NULL ? NULL : readAll(in, &kvSize);
    /* Each step runs only if the one before it succeeded, so the preview is never opened on a song
       that was not read. 8000 frames at a rate of 8000 make the one second. */
    if (kv == NULL || kavrin_read_kv(kv, kvSize, &song) != KAVRIN_OK ||
        kavrin_preview_open(song, 8000, 0, 8000, &preview) != KAVRIN_OK) {
        fprintf(stderr, "%s: %s\n", argv[2], kavrin_last_error());
        return 1;
    }
    fclose(in);
    free(kv);
    while ((got = kavrin_preview_render(preview, block, 1024)) > 0) frames += got;
    printf("%s \"%s\": %zu bytes, %zu patterns, first change %s, %zu frames previewed, kavrin %s (header %s)\n",
           argv[2], check.title, kvSize, kavrin_song_pattern_count(song), change.kind, frames, kavrin_version(),
           KAVRIN_VERSION_STRING);
    /* The preview was opened on the song, so it goes first. */
    kavrin_preview_free(preview);
    kavrin_song_free(song);
    kavrin_report_free(report);
    /* Success needs the exact frame count: full blocks give 7 * 1024 = 7168 frames, then 832 more,
       and a count of 0 ends the loop. */
    return frames == 8000 ? 0 : 1;
}
