/* The browser that the link timings start: notes when it began, in CLOCK_MONOTONIC
 * nanoseconds, and the link it was given (its last argument), in the file named by
 * BENCH_LINK_RECORD (written beside it, then renamed into place), and ends. */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

int main(int argc, char** argv) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const char* record = getenv("BENCH_LINK_RECORD");
  if (!record) return 2;
  char partial[4096];
  snprintf(partial, sizeof partial, "%s.partial", record);
  FILE* out = fopen(partial, "w");
  if (!out) return 1;
  fprintf(out, "%lld\n%s\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec, argc > 1 ? argv[argc - 1] : "");
  if (fclose(out) != 0) return 1;
  return rename(partial, record) == 0 ? 0 : 1;
}
