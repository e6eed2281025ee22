/* A C99 program on kavrin's C API: converts a module, reads the KV file back strictly and
 * renders its first second: convert_c IN.MOD OUT.KV */
#include <kavrin/kavrin_c.h>

#include <stdio.h>
#include <stdlib.h>

/* Returns a malloc'ed buffer that the caller frees, or NULL on any failure. *size is written only
   on success. */
static unsigned char *readAll(const char *path, size_t *size) {
    FILE *file = fopen(path, "rb");
    unsigned char *bytes = NULL;
    long length;
    if (file == NULL) return NULL;
    /* The order matters: the position after seeking to the end is the length, and the file must be
       rewound before it is read. */
    if (fseek(file, 0, SEEK_END) == 0 && (length = ftell(file)) >= 0 && fseek(file, 0, SEEK_SET) == 0) {
        /* The extra byte keeps the request above zero, because malloc(0) may return NULL and an
           empty file would then look like a failed read. */
        bytes = malloc((size_t)length + 1);
        if (bytes != NULL && fread(bytes, 1, (size_t)length, file) == (size_t)length) {
            *size = (size_t)length;
        } else {
            free(bytes);
            bytes = NULL;
        }
    }
    fclose(file);
    return bytes;
}

int main(int argc, char **argv) {
    size_t size = 0, kvSize = 0, frames = 0, got;
    unsigned char *module;
    const uint8_t *kv;
    kavrin_conversion *conversion = NULL;
    kavrin_song *song = NULL;
    kavrin_preview *preview = NULL;
    /* Room for 1024 frames of two interleaved samples each; the render call below counts frames,
       not samples. */
    int16_t block[2 * 1024];
    FILE *out;

    if (argc != 3) {
        fprintf(stderr, "usage: convert_c IN.MOD OUT.KV\n");
        return 2;
    }
    module = readAll(argv[1], &size);
    if (module == NULL) {
        fprintf(stderr, "%s: cannot be read\n", argv[1]);
        return 1;
    }
    if (kavrin_convert(module, size, &conversion) != KAVRIN_OK) {
        fprintf(stderr, "%s: %s\n", argv[1], kavrin_last_error());
        return 1;
    }
    free(module);
    /* kv is never freed by itself; the conversion is kept until the strict read below has used
       these bytes. */
    kv = kavrin_conversion_kv(conversion, &kvSize);
    out = fopen(argv[2], "wb");
    /* fclose is checked too, because buffered bytes may reach the disk, and fail, only then. */
    if (out == NULL || fwrite(kv, 1, kvSize, out) != kvSize || fclose(out) != 0) {
        fprintf(stderr, "%s: cannot be written\n", argv[2]);
        return 1;
    }
    /* The || opens the preview only once song is set. 8000 frames at 8000 Hz make the one second. */
    if (kavrin_read_kv(kv, kvSize, &song) != KAVRIN_OK ||
        kavrin_preview_open(song, 8000, 0, 8000, &preview) != KAVRIN_OK) {
        fprintf(stderr, "%s: %s\n", argv[2], kavrin_last_error());
        return 1;
    }
    while ((got = kavrin_preview_render(preview, block, 1024)) > 0) frames += got;
    printf("%s: %zu bytes, %zu patterns, %zu frames previewed, kavrin %s\n", argv[2], kvSize,
           kavrin_song_pattern_count(song), frames, kavrin_version());
    kavrin_preview_free(preview);
    kavrin_song_free(song);
    kavrin_conversion_free(conversion);
    /* A preview of any other length makes the program fail, even though the KV file was written. */
    return frames == 8000 ? 0 : 1;
}
