/* bench_floor: the least any compiler must do, to compare basz80 against. Reads SOURCE
 * to its end and writes BYTES bytes to OUTPUT (created or truncated), 64 KiB a call of
 * read and write, and nothing else: no parsing, no buffering library, no C++ runtime.
 *
 *   bench_floor SOURCE OUTPUT BYTES
 */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static char block[1 << 16];

static int fail(const char *name) {
  perror(name);
  return 1;
}

int main(int argc, char **argv) {
  char *end = NULL;
  long long left = argc == 4 ? strtoll(argv[3], &end, 10) : -1;
  if (left < 0 || end == argv[3] || *end != '\0') {
    fputs("usage: bench_floor SOURCE OUTPUT BYTES\n", stderr);
    return 2;
  }
  int in = open(argv[1], O_RDONLY);
  if (in < 0) return fail(argv[1]);
  ssize_t n;
  while ((n = read(in, block, sizeof block)) > 0) continue;
  if (n < 0 || close(in) != 0) return fail(argv[1]);
  /* The last block read is what is written: its bytes cost the same as a listing's. */
  int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) return fail(argv[2]);
  while (left > 0) {
    n = write(out, block, left < (long long)sizeof block ? (size_t)left : sizeof block);
    if (n <= 0) return fail(argv[2]);
    left -= n;
  }
  if (close(out) != 0) return fail(argv[2]);
  return 0;
}
