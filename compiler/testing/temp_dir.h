// A private temporary folder for tests and benchmarks, removed with everything in it.
#pragma once

#include <filesystem>
#include <string>

namespace vmx::testing {

class TempDir {
 public:
  // A fresh folder "<prefix>-XXXXXX" under the system temporary folder, mode 0700. Throws
  // std::runtime_error when none can be made (a test then fails, a benchmark stops).
  explicit TempDir(const std::string& prefix = "vmxmk-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace vmx::testing
