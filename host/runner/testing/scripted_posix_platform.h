// The real PosixPlatform with its desktop operations answered from a script and recorded, so
// tests run real files and processes without a display (and never start a desktop launcher).
#pragma once

#include <string>
#include <vector>

#include "host/runner/posix_platform.h"
#include "host/runner/runner.h"

namespace vmx::host::testing {

class ScriptedPosixPlatform : public PosixPlatform, public Dialogs {
 public:
  using PosixPlatform::PosixPlatform;

  // The runner's seams: these files and processes, these dialogs; the download page is never
  // opened for real.
  RunnerSeams runner() { return {*this, *this, "file:///download.html"}; }

  std::optional<std::string> save_path;
  std::optional<std::string> open_path;
  bool answer_yes = false;
  // "save_dialog", "open_dialog", "ask TEXT", "error TEXT", "open TARGET"
  std::vector<std::string> log;

  bool AskYesNo(const std::string& text, const std::string&) override {
    log.push_back("ask " + text);
    return answer_yes;
  }
  void ShowError(const std::string& text) override { log.push_back("error " + text); }
  std::optional<std::string> AskSavePath(const SaveDialogOptions&) override {
    log.push_back("save_dialog");
    return save_path;
  }
  std::optional<std::string> AskOpenPath(const OpenDialogOptions&) override {
    log.push_back("open_dialog");
    return open_path;
  }
  void OpenWithDefaultApp(const std::string& target) override { log.push_back("open " + target); }
};

}  // namespace vmx::host::testing
