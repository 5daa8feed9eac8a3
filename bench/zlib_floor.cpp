/* zlib_floor: the floor of the map data's rebuild and transfer on the host,
 * in one process over zlib (no process per step, no GNU gzip), doing the
 * transfer's work once each: for each line "<mode> <name> <piece> ..." of
 * the manifest, the pieces (paths below PIECES) are read one after another
 * into TEMP/<name>, unpacked on the way when the mode is gzip (one member or
 * one per piece), the CRC-16 of what is written summed on the way; the file
 * is copied to CARD/BENCH/<name>.new, which is then renamed to <name>; the
 * card's copy is read for its CRC-16, which must be the rebuilt file's; and
 * TEMP/<name> is removed. The CRC-16 is the transfer's own code
 * (foundation's NPCrcCalc), built for the host. Built by the benchmark
 * scripts with the host's compiler.
 *
 *   zlib_floor MANIFEST PIECES CARD TEMP
 *
 * Exit code 0, 1 on any failure (with a line on stderr). */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <zlib.h>

#include "OstrovelleLite/NPCrcCalc.h"

#define CHUNK (256 * 1024)

static unsigned char in_buf[CHUNK];
static unsigned char out_buf[CHUNK];

static int fail(const char* what, const char* path) {
  fprintf(stderr, "zlib_floor: %s %s: %s\n", what, path, strerror(errno));
  return 1;
}

static int write_all(FILE* out, const unsigned char* data, size_t size, const char* path) {
  if (size && fwrite(data, 1, size, out) != size) return fail("cannot write", path);
  return 0;
}

/* As write_all, summing what is written. */
static int write_summed(FILE* out, const unsigned char* data, size_t size, const char* path,
                        NPCrcCalc* crc) {
  crc->Update(data, size);
  return write_all(out, data, size, path);
}

/* Appends one piece to `out`, through `stream` when it is not null. */
static int append_piece(const char* path, FILE* out, z_stream* stream, const char* target,
                        NPCrcCalc* crc) {
  FILE* in = fopen(path, "rb");
  size_t got;
  if (!in) return fail("cannot open", path);
  while ((got = fread(in_buf, 1, CHUNK, in)) > 0) {
    if (!stream) {
      if (write_summed(out, in_buf, got, target, crc)) return fclose(in), 1;
      continue;
    }
    stream->next_in = in_buf;
    stream->avail_in = (uInt)got;
    while (stream->avail_in > 0) {
      int rc;
      stream->next_out = out_buf;
      stream->avail_out = CHUNK;
      rc = inflate(stream, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
        fprintf(stderr, "zlib_floor: bad data in %s (%d)\n", path, rc);
        fclose(in);
        return 1;
      }
      if (write_summed(out, out_buf, CHUNK - stream->avail_out, target, crc)) return fclose(in), 1;
      /* The next member (a piece packed on its own) follows. */
      if (rc == Z_STREAM_END) inflateReset(stream);
      if (rc == Z_BUF_ERROR && stream->avail_out == CHUNK) break;
    }
  }
  fclose(in);
  return 0;
}

/* Copies the file to `to` through a temporary name and checks the copy's
 * CRC-16 against `crc`. */
static int copy_and_check(const char* from, const char* to, uint16_t crc) {
  char temp[8200];
  FILE* in = fopen(from, "rb");
  FILE* out;
  size_t got;
  NPCrcCalc sum;
  snprintf(temp, sizeof temp, "%s.new", to);
  if (!in) return fail("cannot open", from);
  out = fopen(temp, "wb");
  if (!out) return fclose(in), fail("cannot create", temp);
  while ((got = fread(in_buf, 1, CHUNK, in)) > 0) {
    if (write_all(out, in_buf, got, temp)) return fclose(in), fclose(out), 1;
  }
  fclose(in);
  if (fclose(out) != 0) return fail("cannot close", temp);
  if (rename(temp, to) != 0) return fail("cannot rename", temp);
  in = fopen(to, "rb");
  if (!in) return fail("cannot reopen", to);
  while ((got = fread(in_buf, 1, CHUNK, in)) > 0) sum.Update(in_buf, got);
  fclose(in);
  if (sum.GetCrc() != crc) {
    fprintf(stderr, "zlib_floor: %s differs from %s\n", to, from);
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  static char line[1 << 16];
  char card_folder[4096];
  FILE* manifest;
  if (argc != 5) {
    fprintf(stderr, "usage: zlib_floor MANIFEST PIECES CARD TEMP\n");
    return 1;
  }
  snprintf(card_folder, sizeof card_folder, "%s/BENCH", argv[3]);
  mkdir(card_folder, 0777);
  mkdir(argv[4], 0777);
  manifest = fopen(argv[1], "r");
  if (!manifest) return fail("cannot open", argv[1]);
  while (fgets(line, sizeof line, manifest)) {
    char target[8192], copy[8192], piece_path[8192];
    const char* mode = strtok(line, " \t\r\n");
    const char* name = strtok(NULL, " \t\r\n");
    const char* piece;
    z_stream stream;
    NPCrcCalc crc;
    const int packed = mode && strcmp(mode, "gzip") == 0;
    FILE* out;
    if (!mode || !name) continue;
    snprintf(target, sizeof target, "%s/%s", argv[4], name);
    snprintf(copy, sizeof copy, "%s/%s", card_folder, name);
    out = fopen(target, "wb");
    if (!out) return fail("cannot create", target);
    memset(&stream, 0, sizeof stream);
    if (packed && inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return 1;
    while ((piece = strtok(NULL, " \t\r\n")) != NULL) {
      snprintf(piece_path, sizeof piece_path, "%s/%s", argv[2], piece);
      if (append_piece(piece_path, out, packed ? &stream : NULL, target, &crc)) return 1;
    }
    if (packed) inflateEnd(&stream);
    if (fclose(out) != 0) return fail("cannot close", target);
    if (copy_and_check(target, copy, crc.GetCrc())) return 1;
    remove(target);
  }
  fclose(manifest);
  return 0;
}
