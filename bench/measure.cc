// Runs a command several times and prints its cost per run: mean and best wall time, CPU time
// (user + system) and peak resident memory, as one line of four numbers:
//
//   measure RUNS COMMAND [ARGS...]     ->  mean_ms best_ms cpu_ms peak_kib
//
// "{}" in an argument is replaced by the run's number (1, 2, ...). The command's standard output
// goes to /dev/null; a run that does not exit with 0 ends the measure with status 1.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s RUNS COMMAND [ARGS...]\n", argv[0]);
    return 2;
  }
  int runs = std::atoi(argv[1]);
  double total_ms = 0, best_ms = 1e300, cpu_ms = 0;
  long peak_kib = 0;
  for (int run = 1; run <= runs; ++run) {
    std::vector<std::string> args(argv + 2, argv + argc);
    for (std::string& a : args)
      for (size_t at; (at = a.find("{}")) != std::string::npos;)
        a.replace(at, 2, std::to_string(run));
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      std::vector<char*> v;
      for (std::string& a : args) v.push_back(a.data());
      v.push_back(nullptr);
      execvp(v[0], v.data());
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "%s: run %d of %s failed (status %d)\n", argv[0], run, argv[2], status);
      return 1;
    }
    total_ms += ms;
    best_ms = std::min(best_ms, ms);
    cpu_ms += (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
              (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    peak_kib = std::max(peak_kib, usage.ru_maxrss);
  }
  std::printf("%.3f %.3f %.3f %ld\n", total_ms / runs, best_ms, cpu_ms / runs, peak_kib);
  return 0;
}
