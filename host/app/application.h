// The desktop program: start-up from the command line, the one view, the main window.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/app/gtk_platform.h"
#include "host/app/main_window.h"
#include "host/app/thread_work.h"
#include "host/browser/browser_view.h"
#include "host/browser/start_page.h"
#include "host/external/call_gate.h"
#include "host/external/external.h"
#include "host/external/preview_worker.h"
#include "host/external/site_object.h"

namespace vmx::host {

class TrelvanApp : private CompileProgress {
 public:
  // `args` are the arguments after the program name.
  explicit TrelvanApp(std::vector<std::string> args);
  ~TrelvanApp();
  TrelvanApp(const TrelvanApp&) = delete;
  TrelvanApp& operator=(const TrelvanApp&) = delete;

  // Runs until the main window is closed; the process exit status.
  int Run();

 private:
  static void OnActivate(GtkApplication* app, gpointer self);
  void Activate();
  void Refresh();
  void About();

  // The compile's progress goes to the view's panel and the menus.
  void CompileStarted() override;
  void OfferCancel(std::function<void()> cancel) override;
  void CompileEnded() override;

  CallAnswer CallExternal(const BridgeCall& call);

  std::vector<std::string> args_;
  std::vector<std::string> site_folders_;  // where the local site may be, in order
  std::string site_folder_;                // where it is
  StartPage start_page_;
  std::string start_address_;  // the page's full address, local paths resolved
  std::optional<std::string> document_file_;
  std::optional<std::string> design_file_;  // for the designer to open at start, absolute
  LookupEnvironment environment_;
  GtkChildWaiter child_waiter_;
  PosixPlatform files_;  // runs the compiler with child_waiter_
  GtkDialogs dialogs_;
  std::unique_ptr<CExternal> external_;  // the page's one external object
  CallGate calls_;                       // when a page's call may run
  GtkApplication* app_ = nullptr;
  GdkPixbuf* icon_ = nullptr;
  std::vector<BridgeMethod> bridge_methods_;  // the scripts' view of CExternal's table
  std::vector<BridgeMethod> site_methods_;    // and of the site object's
  // Draws the site object's previews in its process; outlives the thread that waits for it.
  std::unique_ptr<PreviewWorker> preview_worker_;
  ThreadWork previews_;  // waits for the worker's previews
  ThreadWork checks_;    // checks the site object's definitions, beside a drawing
  std::unique_ptr<SiteObject> site_object_;
  std::unique_ptr<BrowserView> view_;
  std::unique_ptr<MainWindow> main_window_;
  int exit_status_ = 0;
};

}  // namespace vmx::host
