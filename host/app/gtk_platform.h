// The desktop's seams: GTK dialogs, and a wait for the compiler that keeps the window alive (given
// to PosixPlatform, which runs the children).
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "host/runner/posix_platform.h"

namespace vmx::host {

// What the window shows while the compiler runs; the application puts it on the view and menus.
class CompileProgress {
 public:
  virtual ~CompileProgress() = default;
  // The compile has started: say so, and take away what would navigate from under the page.
  virtual void CompileStarted() = 0;
  // The compile takes long: offer to cancel it; `cancel` ends it.
  virtual void OfferCancel(std::function<void()> cancel) = 0;
  virtual void CompileEnded() = 0;
};

// Waits for the compiler in a running main loop: the page's call still waits for the compile, but
// the window repaints and answers, and after kCancelOfferMs the user may cancel.
class GtkChildWaiter : public ChildWaiter {
 public:
  // How long a compile runs before it may be cancelled, and how long a cancelled compiler has to
  // end after it was asked to before it is killed.
  static constexpr guint kCancelOfferMs = 2000;
  static constexpr guint kKillGraceMs = 1000;

  // Where a running compile is shown; may be null.
  void set_compile_progress(CompileProgress* progress) { progress_ = progress; }

  bool Wait(ChildProcess& child) override;
  // GLib's child watch reaps it once it ends.
  void Reap(pid_t pid) override;

 private:
  CompileProgress* progress_ = nullptr;
};

class GtkDialogs : public Dialogs {
 public:
  GtkDialogs() = default;
  ~GtkDialogs() override;
  GtkDialogs(const GtkDialogs&) = delete;
  GtkDialogs& operator=(const GtkDialogs&) = delete;

  // The window the dialogs belong to. Held weakly: once the window is gone, dialogs have none.
  void set_main_window(GtkWindow* window);

  bool AskYesNo(const std::string& text, const std::string& caption) override;
  void ShowError(const std::string& text) override;
  std::optional<std::string> AskSavePath(const SaveDialogOptions& options) override;
  std::optional<std::string> AskOpenPath(const OpenDialogOptions& options) override;
  // From fontconfig, every name a family goes by (its local names too).
  std::vector<std::string> FontFamilies() override;

 private:
  GtkWindow* main_window_ = nullptr;
};

}  // namespace vmx::host
