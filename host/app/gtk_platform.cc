// GTK dialogs for the runner and the site object, and the compile's wait in a running main loop.
#include "host/app/gtk_platform.h"

#include <fontconfig/fontconfig.h>
#include <glib-unix.h>

#include <memory>
#include <set>

#include "host/app/dialogs.h"
#include "host/runner/texts.h"

namespace vmx::host {
namespace {

// One compile's wait: the sources that drive it and what became of it.
struct ChildWait {
  ChildProcess* child;
  GMainLoop* loop;
  CompileProgress* progress;
  bool cancelled = false;
  guint output_source = 0;
  guint exit_source = 0;
  guint offer_source = 0;
  guint kill_source = 0;

  ~ChildWait() {
    for (guint source : {output_source, exit_source, offer_source, kill_source}) {
      if (source) g_source_remove(source);
    }
  }
};

gboolean OnOutput(gint, GIOCondition, gpointer data) {
  auto* wait = static_cast<ChildWait*>(data);
  if (wait->child->ReadOutput()) return G_SOURCE_CONTINUE;
  wait->output_source = 0;
  return G_SOURCE_REMOVE;
}

// The desktop's child watch has reaped the compiler: its exit code is known.
void OnChildExit(GPid, gint wait_status, gpointer data) {
  auto* wait = static_cast<ChildWait*>(data);
  wait->child->Ended(wait_status);
  wait->child->ReadOutput();  // what it wrote last, before the pipe's watch saw it
  wait->exit_source = 0;      // a child watch fires once and is gone
  g_main_loop_quit(wait->loop);
}

gboolean OnKillDue(gpointer data) {
  auto* wait = static_cast<ChildWait*>(data);
  wait->kill_source = 0;
  wait->child->Kill();
  return G_SOURCE_REMOVE;
}

// Asked to end, the compiler does at once; one that does not (blocked where a signal to end is
// not taken) is killed after a grace period.
void Cancel(ChildWait* wait) {
  if (wait->cancelled) return;
  wait->cancelled = true;
  wait->child->Terminate();
  wait->kill_source = g_timeout_add(GtkChildWaiter::kKillGraceMs, &OnKillDue, wait);
}

gboolean OnCancelDue(gpointer data) {
  auto* wait = static_cast<ChildWait*>(data);
  wait->offer_source = 0;
  wait->progress->OfferCancel([wait] { Cancel(wait); });
  return G_SOURCE_REMOVE;
}

}  // namespace

GtkDialogs::~GtkDialogs() { set_main_window(nullptr); }

void GtkDialogs::set_main_window(GtkWindow* window) {
  if (main_window_) {
    g_object_remove_weak_pointer(G_OBJECT(main_window_),
                                 reinterpret_cast<gpointer*>(&main_window_));
  }
  main_window_ = window;
  if (main_window_) {
    g_object_add_weak_pointer(G_OBJECT(main_window_), reinterpret_cast<gpointer*>(&main_window_));
  }
}

void GtkChildWaiter::Reap(pid_t pid) {
  g_child_watch_add(pid, [](GPid, gint, gpointer) {}, nullptr);
}

// The question stays with the main window, although the page's questions once belonged to the
// desktop: modal to the window, it keeps the menu's Refresh and Exit away while the page's script
// waits for the call to return.
bool GtkDialogs::AskYesNo(const std::string& text, const std::string& caption) {
  return AskYesNoBox(main_window_, caption, text);
}

void GtkDialogs::ShowError(const std::string& text) {
  // The compiler's explanation may name a path that is not UTF-8; GTK shows nothing of such text.
  std::unique_ptr<char, decltype(&g_free)> shown(g_utf8_make_valid(text.c_str(), -1), &g_free);
  ShowMessageBox(main_window_, std::string(kAppTitle), shown.get(), BoxIcon::kWarning);
}

std::optional<std::string> GtkDialogs::AskSavePath(const SaveDialogOptions& options) {
  return RunSaveDialog(main_window_, options);
}

std::optional<std::string> GtkDialogs::AskOpenPath(const OpenDialogOptions& options) {
  return RunOpenDialog(main_window_, options);
}

std::vector<std::string> GtkDialogs::FontFamilies() {
  std::set<std::string> names;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* wanted = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, wanted);
  for (int i = 0; fonts && i < fonts->nfont; ++i) {
    FcChar8* family = nullptr;
    for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n) {
      names.insert(reinterpret_cast<const char*>(family));
    }
  }
  if (fonts) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(wanted);
  FcPatternDestroy(pattern);
  return {names.begin(), names.end()};
}

bool GtkChildWaiter::Wait(ChildProcess& child) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  bool cancelled = false;
  {
    ChildWait wait{&child, loop, progress_};
    wait.output_source = g_unix_fd_add(child.output_fd(),
                                       static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                       &OnOutput, &wait);
    wait.exit_source = g_child_watch_add(child.pid(), &OnChildExit, &wait);
    if (progress_) {
      progress_->CompileStarted();
      wait.offer_source = g_timeout_add(kCancelOfferMs, &OnCancelDue, &wait);
    }
    g_main_loop_run(loop);
    if (progress_) progress_->CompileEnded();  // also takes the cancel offer back
    cancelled = wait.cancelled;
  }
  g_main_loop_unref(loop);
  return cancelled;
}

}  // namespace vmx::host
