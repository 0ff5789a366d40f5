/* rusage REPORT PROGRAM [ARG...]: runs PROGRAM, waits for it, and writes
 * "<wall nanoseconds> <ru_maxrss KiB> <exit status>\n" to the file REPORT.
 *
 * Why not measure from the Go runner: Go starts children with vfork, and
 * Linux carries the parent's peak RSS into the child's ru_maxrss at exec,
 * so every child would report at least the runner's own size. This small
 * process forks for real, so its child starts from its own few pages. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: rusage REPORT PROGRAM [ARG...]\n");
    return 2;
  }
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t child = fork();
  if (child < 0) {
    perror("fork");
    return 125;
  }
  if (child == 0) {
    execv(argv[2], argv + 2);
    perror(argv[2]);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      perror("wait4");
      return 125;
    }
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  long long elapsed = (end.tv_sec - start.tv_sec) * 1000000000LL + (end.tv_nsec - start.tv_nsec);
  FILE* report = fopen(argv[1], "w");
  if (report == NULL) {
    perror(argv[1]);
    return 125;
  }
  fprintf(report, "%lld %ld %d\n", elapsed, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  fclose(report);
  return 0;
}
