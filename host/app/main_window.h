// The main window: menu bar over the view, at (0, 0) with 1000 x 650 pixels.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "host/browser/browser_view.h"

namespace vmx::host {

class MainWindow {
 public:
  struct Commands {
    std::function<void()> refresh;  // "刷新": load the start page again
    std::function<void()> about;    // "关于 幻格制作工具(&A)..."
  };

  // `calls` says whether a page's call runs; a close waits for its end. Both must outlive the
  // window.
  MainWindow(GtkApplication* app, BrowserView& view, CallGate& calls, const std::string& caption,
             GdkPixbuf* icon, Commands commands);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;
  ~MainWindow();

  // Null once the window has been destroyed.
  GtkWindow* window() const { return window_; }

  void Show();

  // Off while a compile runs: "刷新" would replace the page whose call is still waiting. The menu
  // item follows its action's state.
  void SetNavigationEnabled(bool enabled);

 private:
  static gboolean OnDelete(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void OnRefresh(GSimpleAction* action, GVariant* parameter, gpointer self);
  static void OnExit(GSimpleAction* action, GVariant* parameter, gpointer self);
  static void OnAbout(GSimpleAction* action, GVariant* parameter, gpointer self);

  GtkWindow* window_ = nullptr;
  GSimpleActionGroup* actions_ = nullptr;
  BrowserView& view_;
  CallGate& calls_;
  Commands commands_;
};

}  // namespace vmx::host
