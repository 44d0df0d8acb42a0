// Main window and its menu.
#include "host/app/main_window.h"

#include "host/app/menu_label.h"
#include "host/runner/texts.h"

namespace vmx::host {
namespace {

// The menu bar: each menu's items in order, each naming the window's action it runs. The labels
// are written with "&" before the access key (MenuLabel); the window has no accelerators.
struct MenuItem {
  std::string_view label;
  const char* action;
};
struct Menu {
  std::string_view label;
  std::initializer_list<MenuItem> items;
};

GMenuModel* MenuBarModel(std::initializer_list<Menu> menus) {
  GMenu* bar = g_menu_new();
  for (const Menu& menu : menus) {
    GMenu* items = g_menu_new();
    for (const MenuItem& item : menu.items) {
      g_menu_append(items, MenuLabel(item.label).c_str(), item.action);
    }
    g_menu_append_submenu(bar, MenuLabel(menu.label).c_str(), G_MENU_MODEL(items));
    g_object_unref(items);
  }
  return G_MENU_MODEL(bar);
}

}  // namespace

MainWindow::MainWindow(GtkApplication* app, BrowserView& view, CallGate& calls,
                       const std::string& caption, GdkPixbuf* icon, Commands commands)
    : view_(view), calls_(calls), commands_(std::move(commands)) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_application(window_, app);
  g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  gtk_window_set_title(window_, caption.c_str());
  if (icon) gtk_window_set_icon(window_, icon);
  gtk_window_set_default_size(window_, 1000, 650);
  gtk_window_move(window_, 0, 0);
  g_signal_connect(window_, "delete-event", G_CALLBACK(&MainWindow::OnDelete), this);

  static const GActionEntry kActions[] = {
      {"refresh", &MainWindow::OnRefresh, nullptr, nullptr, nullptr, {}},
      {"exit", &MainWindow::OnExit, nullptr, nullptr, nullptr, {}},
      {"about", &MainWindow::OnAbout, nullptr, nullptr, nullptr, {}},
  };
  actions_ = g_simple_action_group_new();
  g_action_map_add_action_entries(G_ACTION_MAP(actions_), kActions, G_N_ELEMENTS(kActions), this);
  gtk_widget_insert_action_group(GTK_WIDGET(window_), "win", G_ACTION_GROUP(actions_));
  GMenuModel* model = MenuBarModel({
      {kMenuFile, {{kMenuRefresh, "win.refresh"}, {kMenuExit, "win.exit"}}},
      {kMenuHelp, {{kMenuAbout, "win.about"}}},
  });
  GtkWidget* bar = gtk_menu_bar_new_from_model(model);
  g_object_unref(model);

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(column), bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), view_.widget(), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), column);
  gtk_widget_show_all(column);
}

MainWindow::~MainWindow() {
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_insert_action_group(GTK_WIDGET(window_), "win", nullptr);
    g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  }
  g_object_unref(actions_);
}

void MainWindow::Show() {
  gtk_widget_show(GTK_WIDGET(window_));
  gtk_widget_grab_focus(gtk_bin_get_child(GTK_BIN(view_.widget())));
}

// A close while a page's call runs (its dialogs run nested main loops) would tear the view down
// under the call that is still to answer the page; the window closes once the call is over.
gboolean MainWindow::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* main = static_cast<MainWindow*>(self);
  if (!main->calls_.busy()) return FALSE;
  // Once closed, the window is gone and window_ with it: a second close asked meanwhile is none.
  main->calls_.WhenIdle([main] {
    if (main->window_) gtk_window_close(main->window_);
  });
  return TRUE;
}

void MainWindow::SetNavigationEnabled(bool enabled) {
  GAction* refresh = g_action_map_lookup_action(G_ACTION_MAP(actions_), "refresh");
  g_simple_action_set_enabled(G_SIMPLE_ACTION(refresh), enabled);
}

void MainWindow::OnRefresh(GSimpleAction*, GVariant*, gpointer self) {
  auto* main = static_cast<MainWindow*>(self);
  if (main->commands_.refresh) main->commands_.refresh();
}

void MainWindow::OnExit(GSimpleAction*, GVariant*, gpointer self) {
  auto* main = static_cast<MainWindow*>(self);
  if (main->window_) gtk_window_close(main->window_);
}

void MainWindow::OnAbout(GSimpleAction*, GVariant*, gpointer self) {
  auto* main = static_cast<MainWindow*>(self);
  if (main->commands_.about) main->commands_.about();
}

}  // namespace vmx::host
