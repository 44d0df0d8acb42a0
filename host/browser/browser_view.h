// The host's one view: the web view showing the authoring page, its wait panel, the bridge that
// gives every frame's script `window.external` and answers it only for the host's own documents
// (OriginPolicy), and the local site's own object, `window.trelvanSite`, given to and answered for
// the site's top-level pages only (SitePolicy). A page that cannot be loaded is replaced by the
// local site's error page.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "host/browser/bridge_protocol.h"
#include "host/browser/origin_policy.h"
#include "host/external/call_gate.h"
#include "host/external/site_object.h"

namespace vmx::host {

// What became of one call of the page's external object: its integer result, or why it was
// refused, which the page's script sees in the error it throws.
struct CallAnswer {
  std::optional<int32_t> result;
  std::string refusal;
};

// Runs one call of the page's external object, once the policy has let it through.
using ExternalCallHandler = std::function<CallAnswer(const BridgeCall& call)>;
// Runs one call of the local site's object, once its policy has let it through; a `pending`
// answer comes later through `later`.
using SiteCallHandler = std::function<SiteAnswer(const BridgeCall& call, SiteReply later)>;

struct ViewSetup {
  std::span<const BridgeMethod> external_methods;
  OriginPolicy external_policy;
  ExternalCallHandler on_external_call;
  std::span<const BridgeMethod> site_methods;
  SitePolicy site_policy;  // also names the local site's folder, where the error page lives
  SiteCallHandler on_site_call;
  // Decides whether a call may run now; must outlive the view.
  CallGate* call_gate = nullptr;
  // Where the web engine keeps what pages store (the designer's local storage) from one run to the
  // next, and its caches.
  std::string data_folder;
  std::string cache_folder;
  // For the tests only, from the environment: a script run in the page each time a page has
  // loaded, as the body of an async function; what it returns or throws goes to standard error.
  std::string test_script;
};

class BrowserView {
 public:
  explicit BrowserView(ViewSetup setup);
  ~BrowserView();
  BrowserView(const BrowserView&) = delete;
  BrowserView& operator=(const BrowserView&) = delete;

  // The widget to put in the window: the web view with the wait panel over it.
  GtkWidget* widget() const { return overlay_; }

  // Starts loading `address`, a full address (web or file:).
  void NavigateTo(const std::string& address);

  // While a compile runs, the wait panel says that a frame is being made, whatever the page's
  // loading would show.
  void ShowCompilePanel();
  // Adds a button with `label` to the panel; pressing it runs `cancel`, once. It takes the focus,
  // so the keyboard reaches it too.
  void OfferCancel(const std::string& label, std::function<void()> cancel);
  // Back to what the page's loading shows.
  void HideCompilePanel();

 private:
  static void OnBridgeRequest(WebKitURISchemeRequest* request, gpointer self);
  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                               GError* error, gpointer self);
  static gboolean OnShowErrorPage(gpointer self);
  static void OnTestScriptDone(GObject* view, GAsyncResult* result, gpointer self);
  static void OnDocumentComplete(WebKitUserContentManager* manager, gpointer result, gpointer self);
  static gboolean OnContextMenu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* event,
                                WebKitHitTestResult* hit, gpointer self);
  static gboolean OnPlacePanel(GtkOverlay* overlay, GtkWidget* child, GdkRectangle* rect,
                               gpointer self);
  static void OnCancelClicked(GtkButton* button, gpointer self);

  void HandleBridgeRequest(WebKitURISchemeRequest* request);
  // The policy's refusal of `call`, or nullopt.
  std::optional<std::string> Refusal(const BridgeCall& call, WebKitURISchemeRequest* request);
  void Refuse(WebKitURISchemeRequest* request, unsigned status, const char* reason_phrase,
              const BridgeCall* call, const std::string& why);
  void RunTestScript();
  void SetPanelVisible(bool visible);

  ViewSetup setup_;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* web_view_ = nullptr;
  GtkWidget* overlay_ = nullptr;
  GtkWidget* panel_ = nullptr;
  GtkWidget* panel_label_ = nullptr;
  GtkWidget* cancel_button_ = nullptr;
  bool panel_visible_ = false;  // as the page's loading has it
  bool compiling_ = false;
  std::function<void()> cancel_;
  // The top-level load that failed, and what the engine said, until its error page is shown.
  std::string failed_address_;
  std::string failure_;
  guint error_page_source_ = 0;
  bool load_failed_ = false;  // the load now ending failed; no test script runs for it
  GCancellable* cancellable_ = nullptr;  // ends the test script's wait when the view goes
};

}  // namespace vmx::host
