// A recording fake of the three seams for the runner's and the external object's tests: answers come
// from public fields set by the test, and every effect is logged in order.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/runner/platform.h"
#include "host/runner/runner.h"

namespace vmx::host::testing {

class FakePlatform : public FilesAndProcesses, public Dialogs, public Environment {
 public:
  // The runner's seams, all answered by this fake; the download page as the application would
  // find it from `env` and `local_site_base` now.
  RunnerSeams runner();

  // ---- The script: what the fake answers ----
  // The folder each compile gets (the fake makes the same one every time); nullopt: none.
  std::optional<std::string> compile_folder = "/run/user/1000/vimox-a1b2c3";
  std::string folder_failure = "/run/user/1000: Permission denied";
  uint32_t tick_count = 0;
  std::vector<uint8_t> compiler_bytes = {0x7f, 'E', 'L', 'F'};
  std::set<std::string> existing;    // files and links that exist; writes add, deletes remove
  std::set<std::string> others;      // folders and special files that exist
  std::map<std::string, std::string> links;  // a link's path and the path it leads to
  std::set<std::string> unwritable;  // writes to these paths fail
  ChildResult child{0, false, ""};    // how the child ends; no exit code: it cannot start
  std::string memory_compiler;       // the compiler's path in memory; "": none
  // Programs that cannot be started ("Permission denied"), whatever `child` says.
  std::set<std::string> unstartable;
  std::string install_path;
  std::map<std::string, std::string> env;
  bool answer_yes = true;
  std::optional<std::string> save_path = "/home/u/out.vmf";
  std::optional<std::string> open_path;  // what the open dialog answers
  std::string local_site_base = "file:///usr/share/trelvan/site";
  std::function<void()> during_save_dialog;  // runs while the save dialog is "open"

  // ---- The record ----
  // One line per effect, in order: "make_folder", "remove_folder P", "write P", "write_exe P",
  // "delete P", "run P ARGS...", "save_dialog", "open_dialog", "ask CAPTION: TEXT", "error TEXT",
  // "debug TEXT", "open TARGET".
  std::vector<std::string> log;
  std::map<std::string, std::string> files;    // contents of every file written
  std::vector<std::vector<std::string>> runs;  // argument vectors, unjoined
  std::vector<SaveDialogOptions> save_dialogs;
  std::vector<OpenDialogOptions> open_dialogs;

  // The log lines that begin with `kind` + " ".
  std::vector<std::string> Logged(const std::string& kind) const;

  std::optional<std::string> MakeCompileFolder(std::string* failure) override;
  void RemoveCompileFolder(const std::string& folder) override;
  uint32_t TickCount() override { return tick_count; }
  std::span<const uint8_t> CompilerBytes() override { return compiler_bytes; }
  std::string CompilerInMemory() override { return memory_compiler; }
  bool WriteFile(const std::string& path, std::span<const uint8_t> bytes) override;
  bool WriteExecutable(const std::string& path, std::span<const uint8_t> bytes) override;
  bool PathExists(const std::string& path) override;
  PathKind KindOf(const std::string& path) override;
  bool SameFile(const std::string& a, const std::string& b) override;
  void DeleteFile(const std::string& path) override;
  // From `files`; ENOENT for a file the fake has not written. Nothing is logged.
  std::optional<std::string> ReadFile(const std::string& path, size_t limit, int* error) override;
  // Logged as "replace P"; fails with EACCES in `unwritable`.
  int ReplaceFile(const std::string& path, std::string_view bytes, bool private_file) override;
  int MakePrivateFolder(const std::string& folder) override;
  ChildResult RunChild(const std::string& program, const std::vector<std::string>& args) override;
  std::string EditorInstallPath() override { return install_path; }
  std::optional<std::string> GetEnv(const std::string& name) override;
  std::string LocalSiteBase() override { return local_site_base; }
  void DebugOutput(const std::string& text) override { log.push_back("debug " + text); }
  void OpenWithDefaultApp(const std::string& target) override { log.push_back("open " + target); }
  bool AskYesNo(const std::string& text, const std::string& caption) override;
  void ShowError(const std::string& text) override { log.push_back("error " + text); }
  std::optional<std::string> AskSavePath(const SaveDialogOptions& options) override;
  std::optional<std::string> AskOpenPath(const OpenDialogOptions& options) override;
  std::vector<std::string> FontFamilies() override { return fonts; }
  std::vector<std::string> fonts;

 private:
  bool Write(const std::string& kind, const std::string& path, std::span<const uint8_t> bytes);
};

}  // namespace vmx::host::testing
