/* zlib_floor: the floor of the map data's rebuild and transfer, in one
 * process over zlib (no process per step, no GNU gzip), doing the
 * transfer's work once each: for each line "<mode> <name> <piece> ..." of
 * the manifest, the pieces (paths below PIECES) are read one after another
 * into TEMP/<name>, unpacked on the way when the mode is gzip (one member or
 * one per piece), the CRC-16 of what is written summed on the way; the file
 * is copied to CARD/BENCH/<name>.new, whose data are flushed to the device,
 * which is then renamed to <name> (the transfer's card copy never gives a
 * file its real name before its data are out, so a card pulled out holds no
 * cut file under that name: the floor does the same); the card's copy is
 * read for its CRC-16, which must be the rebuilt file's; and TEMP/<name> is
 * removed. The CRC-16 is the transfer's own code (foundation's NPCrcCalc).
 * The rebuilt file in TEMP is not flushed: the transfer's is not either.
 * With --plain the copy is renamed unflushed, as the floor was before the
 * transfer flushed (for the record only: it does less than the transfer).
 *
 * It is built twice: for Windows (OvZlibFloor.exe, run under Wine as the
 * charge is, with the platform's file calls: files made new, the copy by
 * CopyFile, the flush by FlushFileBuffers on a handle of the copy, the
 * rename by MoveFileEx written through), and by the benchmark scripts with
 * the host's compiler (plain POSIX calls on the host, fsync for the flush,
 * for scale: a Windows program cannot go below what Wine's calls cost).
 *
 *   zlib_floor [--plain] MANIFEST PIECES CARD TEMP
 *
 * Prints "floor <ms>", the time of the work (the process's start left
 * out, as the charge's figures leave it out). Exit code 0, 1 on any failure
 * (with a line on stderr). */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <zlib.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "OstrovelleLite/NPCrcCalc.h"

#define CHUNK (256 * 1024)

static unsigned char in_buf[CHUNK];
static unsigned char out_buf[CHUNK];

/* The few file calls the work needs, each the platform's plainest. */
#ifdef _WIN32
typedef HANDLE File;
static const File kNoFile = INVALID_HANDLE_VALUE;
static int last_error(void) { return (int)GetLastError(); }
static File open_read(const char* path) {
  return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                     FILE_FLAG_SEQUENTIAL_SCAN, NULL);
}
static File create_new(const char* path) {
  return CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
}
static long read_some(File file, unsigned char* data, size_t size) {
  DWORD got = 0;
  return ReadFile(file, data, (DWORD)size, &got, NULL) ? (long)got : -1;
}
static int write_some(File file, const unsigned char* data, size_t size) {
  DWORD put = 0;
  return WriteFile(file, data, (DWORD)size, &put, NULL) && put == size;
}
static int close_file(File file) { return CloseHandle(file) ? 0 : -1; }
static int copy_file(const char* from, const char* to) { return CopyFileA(from, to, TRUE) != 0; }
/* CopyFile leaves no handle to flush: the copy is opened again for it. */
static int flush_file(const char* path) {
  const File file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, NULL);
  int flushed;
  if (file == kNoFile) return 0;
  flushed = FlushFileBuffers(file) != 0;
  return close_file(file) == 0 && flushed;
}
static int rename_file(const char* from, const char* to) { return MoveFileA(from, to) != 0; }
/* The name written through, as the charge's move asks. */
static int rename_flushed(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_WRITE_THROUGH) != 0;
}
static void remove_file(const char* path) { DeleteFileA(path); }
static void make_folder(const char* path) { CreateDirectoryA(path, NULL); }
#else
typedef int File;
static const File kNoFile = -1;
static int last_error(void) { return errno; }
static File open_read(const char* path) { return open(path, O_RDONLY); }
static File create_new(const char* path) { return open(path, O_WRONLY | O_CREAT | O_EXCL, 0666); }
static long read_some(File file, unsigned char* data, size_t size) {
  return (long)read(file, data, size);
}
static int write_some(File file, const unsigned char* data, size_t size) {
  while (size > 0) {
    const ssize_t put = write(file, data, size);
    if (put <= 0) return 0;
    data += put;
    size -= (size_t)put;
  }
  return 1;
}
static int close_file(File file) { return close(file); }
static int copy_file(const char* from, const char* to) {
  const File in = open_read(from);
  File out;
  long got;
  if (in == kNoFile) return 0;
  out = create_new(to);
  if (out == kNoFile) return close_file(in), 0;
  while ((got = read_some(in, in_buf, CHUNK)) > 0) {
    if (!write_some(out, in_buf, (size_t)got)) return close_file(in), close_file(out), 0;
  }
  close_file(in);
  return close_file(out) == 0 && got == 0;
}
static int flush_file(const char* path) {
  const File file = open(path, O_WRONLY);
  int flushed;
  if (file == kNoFile) return 0;
  flushed = fsync(file) == 0;
  return close_file(file) == 0 && flushed;
}
static int rename_file(const char* from, const char* to) { return rename(from, to) == 0; }
static int rename_flushed(const char* from, const char* to) { return rename_file(from, to); }
static void remove_file(const char* path) { unlink(path); }
static void make_folder(const char* path) { mkdir(path, 0777); }
#endif

/* Milliseconds of a clock that never goes back. */
static double now_ms(void) {
#ifdef _WIN32
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return (double)count.QuadPart * 1000.0 / (double)frequency.QuadPart;
#else
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
#endif
}

static int fail(const char* what, const char* path) {
  fprintf(stderr, "zlib_floor: %s %s: %d\n", what, path, last_error());
  return 1;
}

static int write_all(File out, const unsigned char* data, size_t size, const char* path) {
  if (size && !write_some(out, data, size)) return fail("cannot write", path);
  return 0;
}

/* As write_all, summing what is written. */
static int write_summed(File out, const unsigned char* data, size_t size, const char* path,
                        NPCrcCalc* crc) {
  crc->Update(data, size);
  return write_all(out, data, size, path);
}

/* Appends one piece to `out`, through `stream` when it is not null. */
static int append_piece(const char* path, File out, z_stream* stream, const char* target,
                        NPCrcCalc* crc) {
  const File in = open_read(path);
  long got;
  if (in == kNoFile) return fail("cannot open", path);
  while ((got = read_some(in, in_buf, CHUNK)) > 0) {
    if (!stream) {
      if (write_summed(out, in_buf, (size_t)got, target, crc)) return close_file(in), 1;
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
        close_file(in);
        return 1;
      }
      if (write_summed(out, out_buf, CHUNK - stream->avail_out, target, crc)) {
        return close_file(in), 1;
      }
      /* The next member (a piece packed on its own) follows. */
      if (rc == Z_STREAM_END) inflateReset(stream);
      if (rc == Z_BUF_ERROR && stream->avail_out == CHUNK) break;
    }
  }
  close_file(in);
  if (got < 0) return fail("cannot read", path);
  return 0;
}

/* Copies the file to `to` through a temporary name (its data flushed before
 * the rename when `flush`) and checks the copy's CRC-16 against `crc`. */
static int copy_and_check(const char* from, const char* to, uint16_t crc, int flush) {
  char temp[8200];
  File in;
  long got;
  NPCrcCalc sum;
  snprintf(temp, sizeof temp, "%s.new", to);
  if (!copy_file(from, temp)) return fail("cannot copy to", temp);
  if (flush && !flush_file(temp)) return fail("cannot flush", temp);
  if (!(flush ? rename_flushed(temp, to) : rename_file(temp, to))) {
    return fail("cannot rename", temp);
  }
  in = open_read(to);
  if (in == kNoFile) return fail("cannot reopen", to);
  while ((got = read_some(in, in_buf, CHUNK)) > 0) sum.Update(in_buf, (size_t)got);
  close_file(in);
  if (got < 0) return fail("cannot read", to);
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
  double start;
  const int flush = !(argc > 1 && strcmp(argv[1], "--plain") == 0);
  if (!flush) {
    --argc;
    ++argv;
  }
  if (argc != 5) {
    fprintf(stderr, "usage: zlib_floor [--plain] MANIFEST PIECES CARD TEMP\n");
    return 1;
  }
  start = now_ms();
  snprintf(card_folder, sizeof card_folder, "%s/BENCH", argv[3]);
  make_folder(card_folder);
  make_folder(argv[4]);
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
    File out;
    if (!mode || !name) continue;
    snprintf(target, sizeof target, "%s/%s", argv[4], name);
    snprintf(copy, sizeof copy, "%s/%s", card_folder, name);
    out = create_new(target);
    if (out == kNoFile) return fail("cannot create", target);
    memset(&stream, 0, sizeof stream);
    if (packed && inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return 1;
    while ((piece = strtok(NULL, " \t\r\n")) != NULL) {
      snprintf(piece_path, sizeof piece_path, "%s/%s", argv[2], piece);
      if (append_piece(piece_path, out, packed ? &stream : NULL, target, &crc)) return 1;
    }
    if (packed) inflateEnd(&stream);
    if (close_file(out) != 0) return fail("cannot close", target);
    if (copy_and_check(target, copy, crc.GetCrc(), flush)) return 1;
    remove_file(target);
  }
  fclose(manifest);
  printf("floor %.1f\n", now_ms() - start);
  return 0;
}
