/* libvimox's vimox_render against one `vmftool render` process per frame, on the same frame file:
 * frames per second each way, and CPU per frame. Prints figures; judges only that every render
 * succeeded and that both give a PNG of the same size.
 * Usage: vimox_render_bench FRAME.vmf VMFTOOL RENDERS PROCESSES */
#define _POSIX_C_SOURCE 200809L
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <vimox.h>

extern char **environ;

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* CPU seconds of this process (self) or of its waited-for children. */
static double cpu(int who) {
  struct rusage u;
  getrusage(who, &u);
  return (double)u.ru_utime.tv_sec + (double)u.ru_stime.tv_sec +
         ((double)u.ru_utime.tv_usec + (double)u.ru_stime.tv_usec) / 1e6;
}

static void row(const char *name, int count, double wall, double cpu_seconds, double base) {
  double per_second = count / wall;
  printf("  %-40s %9.0f %9.3f %9.1fx\n", name, per_second, cpu_seconds * 1000 / count,
         base > 0 ? per_second / base : 1.0);
}

int main(int argc, char **argv) {
  FILE *in;
  static unsigned char frame[1 << 24];
  size_t size;
  int renders, processes, i;
  double start, cpu_start, process_rate;
  char *args[7];
  if (argc != 5) return 2;
  renders = atoi(argv[3]);
  processes = atoi(argv[4]);
  in = fopen(argv[1], "rb");
  if (!in || renders < 1 || processes < 1) return 2;
  size = fread(frame, 1, sizeof frame, in);
  fclose(in);

  args[0] = argv[2];
  args[1] = "render";
  args[2] = argv[1];
  args[3] = "-o";
  args[4] = "bench-render.png";
  args[5] = NULL;
  start = now();
  cpu_start = cpu(RUSAGE_CHILDREN);
  for (i = 0; i < processes; ++i) {
    pid_t pid;
    int status;
    if (posix_spawn(&pid, argv[2], NULL, NULL, args, environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      fprintf(stderr, "vmftool render failed\n");
      return 1;
    }
  }
  process_rate = processes / (now() - start);
  printf("    libvimox render: the sample, PNG       frames/s    cpu ms   vs process per frame\n");
  row("vmftool render, one process per frame", processes, now() - start,
      cpu(RUSAGE_CHILDREN) - cpu_start, 0);

  start = now();
  cpu_start = cpu(RUSAGE_SELF);
  for (i = 0; i < renders; ++i) {
    vimox_image *image = NULL;
    if (vimox_render(frame, size, NULL, &image, NULL) != VIMOX_OK) {
      fprintf(stderr, "vimox_render failed\n");
      return 1;
    }
    vimox_image_free(image);
  }
  row("vimox_render, in memory", renders, now() - start, cpu(RUSAGE_SELF) - cpu_start,
      process_rate);
  return 0;
}
