// What the fuzz targets share: a private folder, and silence on standard output (the compiler
// logs every step there, which would only slow the fuzzer down).
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vmx::fuzzing {

inline void silence_standard_output() {
  std::fflush(stdout);
  int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ::dup2(null, 1);
  ::close(null);
}

// A folder of this process's own, made on first use and removed when the process exits.
inline const std::string& work_folder() {
  struct Folder {
    Folder() {
      const char* tmp = getenv("TMPDIR");
      path = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/vmxmk-fuzz-XXXXXX";
      if (!::mkdtemp(path.data())) std::abort();
    }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
    std::string path;
  };
  static const Folder folder;
  return folder.path;
}

inline void write_file(const std::string& path, const void* data, size_t size) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return;
  std::fwrite(data, 1, size, out);
  std::fclose(out);
}

}  // namespace vmx::fuzzing
