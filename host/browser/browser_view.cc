// Web view glue: the page, the wait panel, the synchronous `window.external` bridge, the local
// site's object and the page shown for a failed load.
#include "host/browser/browser_view.h"

#include <libsoup/soup.h>

#include <cstdio>
#include <memory>

#include "host/browser/load_failure.h"
#include "host/browser/wait_panel.h"
#include "host/runner/page_language.h"
#include "host/runner/url_decode.h"

namespace vmx::host {
namespace {

// The panel draws its text at the top left in black on white, in a small Song face where one is
// installed.
constexpr char kPanelCss[] =
    "box { background-color: #ffffff; }"
    "label { color: #000000; font-family: \"宋体\", SimSun, \"WenQuanYi Micro Hei\", sans-serif;"
    " font-size: 12px; }";

// The request's body, or nullopt when it cannot be read or is longer than any call the host's
// scripts send: a request made by hand is read no further than that.
std::optional<std::string> ReadBody(GInputStream* stream) {
  std::string out;
  if (!stream) return out;  // a POST without a body: a call without arguments
  constexpr size_t kLimit = kMaxCallBytes + kMaxCallerBytes;
  char buffer[64 * 1024];
  for (;;) {
    gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
    if (n < 0) return std::nullopt;
    if (n == 0) return out;
    if (out.size() + static_cast<size_t>(n) > kLimit) return std::nullopt;
    out.append(buffer, static_cast<size_t>(n));
  }
}

// The request's Origin header; nullopt when it has none.
std::optional<std::string> OriginHeader(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  if (!origin) return std::nullopt;
  return std::string(origin);
}

// Every answer, refusals included, may be read by the document that asked (its origin is echoed,
// never "*"): a refusal the page cannot read would reach its script as a bare network error.
// Whether a call is answered at all is the policy's decision, not the engine's.
void Answer(WebKitURISchemeRequest* request, unsigned status, const char* reason,
            const std::string& text, const char* type = "text/plain; charset=utf-8") {
  GInputStream* stream = g_memory_input_stream_new_from_data(
      g_memdup2(text.data(), text.size()), static_cast<gssize>(text.size()), g_free);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(text.size()));
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  std::optional<std::string> origin = OriginHeader(request);
  if (origin) soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void SiteAnswerTo(WebKitURISchemeRequest* request, const SiteAnswer& answer) {
  if (answer.ok) {
    Answer(request, 200, "OK", answer.text, "application/json; charset=utf-8");
  } else {
    Answer(request, 400, "Bad Request", answer.text);
  }
}

// A data manager that keeps what pages store in `data_folder` across runs; with no folders, the
// engine's own defaults.
WebKitWebContext* NewContext(const std::string& data_folder, const std::string& cache_folder) {
  if (data_folder.empty()) return webkit_web_context_new();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_folder.c_str(), "base-cache-directory",
      cache_folder.empty() ? nullptr : cache_folder.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  return context;
}

// Adds both halves of an object's scripts: the forwarder to the page's world, the rest to the
// host's own.
void AddScripts(WebKitUserContentManager* content, const BridgeScripts& scripts,
                WebKitUserContentInjectedFrames frames, const char* const* allow_list) {
  std::string world(kScriptWorld);
  WebKitUserScript* page =
      webkit_user_script_new(scripts.page.c_str(), frames,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  WebKitUserScript* own = webkit_user_script_new_for_world(
      scripts.world.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(),
      allow_list, nullptr);
  webkit_user_content_manager_add_script(content, own);
  webkit_user_content_manager_add_script(content, page);
  webkit_user_script_unref(own);
  webkit_user_script_unref(page);
}

}  // namespace

BrowserView::BrowserView(ViewSetup setup) : setup_(std::move(setup)) {
  std::string scheme(kBridgeScheme);
  context_ = NewContext(setup_.data_folder, setup_.cache_folder);
  // Pages see the desktop's language as navigator.language; the designer speaks it.
  std::string language = PageLanguage(ProcessEnv());
  const char* languages[] = {language.c_str(), nullptr};
  webkit_web_context_set_preferred_languages(context_, languages);
  webkit_web_context_register_uri_scheme(context_, scheme.c_str(), &BrowserView::OnBridgeRequest,
                                         this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());

  content_ = webkit_user_content_manager_new();
  const OriginPolicy& policy = setup_.external_policy;
  AddScripts(content_,
             ExternalScripts(setup_.external_methods, policy.key(), policy.allowed_origins()),
             WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, nullptr);
  // The engine runs the site's scripts in no document outside the folder's addresses; whether a
  // document there gets the object is then the policy's own decision (an address such as
  // "site/..%2F..%2Fother.html" matches the engine's pattern but is no page of the site).
  const SitePolicy& site = setup_.site_policy;
  std::string site_pages = FileAddress(site.folder()) + "/*";
  const char* const site_only[] = {site_pages.c_str(), nullptr};
  AddScripts(content_, SiteScripts(setup_.site_methods, site.key()),
             WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, site_only);
  // Posted from the host's world: a page cannot hide the wait panel by posting it itself.
  std::string complete(kDocumentCompleteMessage);
  std::string world(kScriptWorld);
  g_signal_connect(content_, ("script-message-received::" + complete).c_str(),
                   G_CALLBACK(&BrowserView::OnDocumentComplete), this);
  webkit_user_content_manager_register_script_message_handler_in_world(content_, complete.c_str(),
                                                                       world.c_str());

  web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                           "user-content-manager", content_, nullptr));
  g_object_ref_sink(web_view_);
  cancellable_ = g_cancellable_new();
  WebKitSettings* settings = webkit_web_view_get_settings(web_view_);
  // Page console messages go to standard error, where a developer (or a test) can read them.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  g_signal_connect(web_view_, "load-changed", G_CALLBACK(&BrowserView::OnLoadChanged), this);
  g_signal_connect(web_view_, "load-failed", G_CALLBACK(&BrowserView::OnLoadFailed), this);
  g_signal_connect(web_view_, "context-menu", G_CALLBACK(&BrowserView::OnContextMenu), this);

  panel_label_ = gtk_label_new(std::string(kWaitPanelText).c_str());
  gtk_label_set_xalign(GTK_LABEL(panel_label_), 0);
  gtk_label_set_yalign(GTK_LABEL(panel_label_), 0);
  // Held, as the web view and the overlay are: the window's end destroys its widgets before this
  // view lets go of them.
  cancel_button_ = GTK_WIDGET(g_object_ref_sink(gtk_button_new()));
  gtk_widget_set_no_show_all(cancel_button_, TRUE);  // only offered once a compile takes long
  g_signal_connect(cancel_button_, "clicked", G_CALLBACK(&BrowserView::OnCancelClicked), this);
  panel_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_box_pack_start(GTK_BOX(panel_), panel_label_, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(panel_), cancel_button_, FALSE, FALSE, 0);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kPanelCss, -1, nullptr);
  for (GtkWidget* w : {panel_, panel_label_}) {
    gtk_style_context_add_provider(gtk_widget_get_style_context(w), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  g_object_unref(css);
  gtk_widget_show(panel_label_);
  gtk_widget_set_no_show_all(panel_, TRUE);  // hidden until a page starts loading

  overlay_ = gtk_overlay_new();
  g_object_ref_sink(overlay_);
  gtk_container_add(GTK_CONTAINER(overlay_), GTK_WIDGET(web_view_));
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), panel_);
  g_signal_connect(overlay_, "get-child-position", G_CALLBACK(&BrowserView::OnPlacePanel), this);
  gtk_widget_show(GTK_WIDGET(web_view_));
  gtk_widget_show(overlay_);
}

BrowserView::~BrowserView() {
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  if (error_page_source_) g_source_remove(error_page_source_);
  g_signal_handlers_disconnect_by_data(web_view_, this);
  g_signal_handlers_disconnect_by_data(content_, this);
  g_signal_handlers_disconnect_by_data(overlay_, this);
  g_signal_handlers_disconnect_by_data(cancel_button_, this);
  g_object_unref(cancel_button_);
  g_object_unref(overlay_);
  g_object_unref(web_view_);
  g_object_unref(content_);
  g_object_unref(context_);
}

void BrowserView::NavigateTo(const std::string& address) {
  webkit_web_view_load_uri(web_view_, address.c_str());
}

void BrowserView::OnBridgeRequest(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<BrowserView*>(self)->HandleBridgeRequest(request);
}

// A refused call is answered with an error the page's script throws (or its promise rejects
// with), and leaves a line on standard error, where a developer finds who tried.
void BrowserView::Refuse(WebKitURISchemeRequest* request, unsigned status,
                         const char* reason_phrase, const BridgeCall* call,
                         const std::string& why) {
  const char* object =
      call && call->object != BridgeObject::kExternal ? "trelvanSite" : "window.external";
  std::fprintf(stderr, "Trelvan: refused %s.%s from %s: %s\n", object,
               call ? call->method.c_str() : "?",
               OriginHeader(request).value_or("an unknown origin").c_str(), why.c_str());
  std::fflush(stderr);
  Answer(request, status, reason_phrase, "refused: " + why);
}

std::optional<std::string> BrowserView::Refusal(const BridgeCall& call,
                                                WebKitURISchemeRequest* request) {
  std::optional<std::string> origin = OriginHeader(request);
  if (call.object != BridgeObject::kExternal) {
    const char* shown = webkit_web_view_get_uri(web_view_);
    return setup_.site_policy.Refusal(call.caller, origin, shown ? shown : "");
  }
  return setup_.external_policy.Refusal(call.caller, origin);
}

void BrowserView::HandleBridgeRequest(WebKitURISchemeRequest* request) {
  // Only a script's POST is a call: a link or a navigation to the scheme must not start a
  // compile.
  if (g_strcmp0(webkit_uri_scheme_request_get_http_method(request), "POST") != 0 ||
      webkit_uri_scheme_request_get_web_view(request) != web_view_) {
    Refuse(request, 405, "Method Not Allowed", nullptr, "not a call");
    return;
  }
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  std::optional<std::string> bytes = ReadBody(body);
  if (body) g_object_unref(body);
  std::optional<BridgeCall> call;
  if (bytes) call = DecodeBridgeRequest(webkit_uri_scheme_request_get_uri(request), *bytes);
  if (!call) {
    Refuse(request, 400, "Bad Request", nullptr, "malformed or oversized call");
    return;
  }
  if (call->object == BridgeObject::kSiteAdmission) {
    // Not a call: the answer is the policy's own, and a document it does not admit is no news.
    Answer(request, 200, "OK", Refusal(*call, request) ? "false" : "true");
    return;
  }
  if (std::optional<std::string> why = Refusal(*call, request)) {
    // A data: address can be long; its start says enough.
    constexpr size_t kShownAddress = 120;
    std::string address = call->caller.address.substr(0, kShownAddress);
    if (address.size() < call->caller.address.size()) address += "...";
    Refuse(request, 403, "Forbidden", &*call, *why + " (" + address + ")");
    return;
  }
  // One call at a time (CallGate): a second one arriving through a dialog's main loop is told so.
  g_object_ref(request);
  bool ran = setup_.call_gate->Run([&] {
    if (call->object == BridgeObject::kSite) {
      // A call that answers later holds its request until then; one never answered (the host
      // ends first) lets it go unanswered.
      std::shared_ptr<WebKitURISchemeRequest> held(
          WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), [](WebKitURISchemeRequest* r) {
            g_object_unref(r);
          });
      SiteAnswer answer = setup_.on_site_call(*call, [held](SiteAnswer later) {
        SiteAnswerTo(held.get(), later);
      });
      if (!answer.pending) SiteAnswerTo(request, answer);
    } else {
      CallAnswer answer = setup_.on_external_call(*call);
      if (answer.result) {
        Answer(request, 200, "OK", std::to_string(*answer.result));
      } else {
        Answer(request, 400, "Bad Request", answer.refusal);
      }
    }
  });
  if (!ran) Answer(request, 409, "Conflict", "another call is still running");
  g_object_unref(request);
}

void BrowserView::ShowCompilePanel() {
  compiling_ = true;
  gtk_label_set_text(GTK_LABEL(panel_label_), std::string(kCompilePanelText).c_str());
  gtk_widget_set_visible(panel_, TRUE);
}

void BrowserView::OfferCancel(const std::string& label, std::function<void()> cancel) {
  if (!compiling_) return;
  cancel_ = std::move(cancel);
  gtk_button_set_label(GTK_BUTTON(cancel_button_), label.c_str());
  gtk_button_set_use_underline(GTK_BUTTON(cancel_button_), TRUE);
  gtk_widget_set_sensitive(cancel_button_, TRUE);
  gtk_widget_show(cancel_button_);
  gtk_widget_grab_focus(cancel_button_);
}

void BrowserView::HideCompilePanel() {
  compiling_ = false;
  cancel_ = nullptr;
  bool had_focus = gtk_widget_has_focus(cancel_button_);
  gtk_widget_hide(cancel_button_);
  gtk_label_set_text(GTK_LABEL(panel_label_), std::string(kWaitPanelText).c_str());
  SetPanelVisible(panel_visible_);
  if (had_focus) gtk_widget_grab_focus(GTK_WIDGET(web_view_));
}

void BrowserView::OnCancelClicked(GtkButton*, gpointer self) {
  auto* view = static_cast<BrowserView*>(self);
  std::function<void()> cancel = std::move(view->cancel_);
  view->cancel_ = nullptr;
  gtk_widget_set_sensitive(view->cancel_button_, FALSE);
  if (cancel) cancel();
}

void BrowserView::OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* view = static_cast<BrowserView*>(self);
  if (event == WEBKIT_LOAD_STARTED) {
    view->load_failed_ = false;
    view->SetPanelVisible(
        WaitPanelVisibleAfter(view->panel_visible_, PageEvent::kTopLevelNavigationStarted));
  } else if (event == WEBKIT_LOAD_FINISHED) {
    // Also ends a failed load; its error page follows as a load of its own.
    view->SetPanelVisible(
        WaitPanelVisibleAfter(view->panel_visible_, PageEvent::kDocumentCompleted));
    if (!view->load_failed_) view->RunTestScript();
    view->load_failed_ = false;
  }
}

// The engine's own page for a failed load is one bare line in English. The local site's error
// page says the same in the product's language and offers to try again; it is loaded once the
// failed load has ended, so its own start and end are a load like any other.
gboolean BrowserView::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                   gpointer self) {
  auto* view = static_cast<BrowserView*>(self);
  // A load that was stopped or replaced (by the next navigation, or a download) did not fail.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    return FALSE;
  }
  view->load_failed_ = true;
  view->failed_address_ = uri ? uri : "";
  view->failure_ = error && error->message ? error->message : "";
  std::fprintf(stderr, "Trelvan: cannot load %s: %s\n", view->failed_address_.c_str(),
               view->failure_.c_str());
  std::fflush(stderr);
  if (!view->error_page_source_) {
    view->error_page_source_ = g_idle_add(&BrowserView::OnShowErrorPage, view);
  }
  return TRUE;
}

gboolean BrowserView::OnShowErrorPage(gpointer self) {
  auto* view = static_cast<BrowserView*>(self);
  view->error_page_source_ = 0;
  const std::string& folder = view->setup_.site_policy.folder();
  if (IsErrorPage(view->failed_address_, folder)) {
    // The error page itself is missing: a damaged install. Never again the same page.
    std::string page = FallbackErrorPage(view->failed_address_, view->failure_);
    webkit_web_view_load_alternate_html(view->web_view_, page.c_str(),
                                        view->failed_address_.c_str(), nullptr);
  } else {
    webkit_web_view_load_uri(view->web_view_,
                             ErrorPageAddress(folder, view->failed_address_, view->failure_).c_str());
  }
  return G_SOURCE_REMOVE;
}

// The tests' script runs in the page's own world, as a page script would, with nothing more.
void BrowserView::RunTestScript() {
  if (setup_.test_script.empty()) return;
  webkit_web_view_call_async_javascript_function(web_view_, setup_.test_script.c_str(), -1,
                                                 nullptr, nullptr, nullptr, cancellable_,
                                                 &BrowserView::OnTestScriptDone, this);
}

void BrowserView::OnTestScriptDone(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
      WEBKIT_WEB_VIEW(source), result, &error);
  if (!value) {
    // Cancelled: the view is gone, and with it whoever would read this.
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      std::fprintf(stderr, "Trelvan: test script failed: %s\n", error->message);
    }
    g_error_free(error);
    return;
  }
  std::unique_ptr<char, decltype(&g_free)> text(jsc_value_to_string(value), &g_free);
  std::fprintf(stderr, "Trelvan: test script returned: %s\n", text ? text.get() : "");
  std::fflush(stderr);
  g_object_unref(value);
}

void BrowserView::OnDocumentComplete(WebKitUserContentManager*, gpointer, gpointer self) {
  auto* view = static_cast<BrowserView*>(self);
  view->SetPanelVisible(WaitPanelVisibleAfter(view->panel_visible_, PageEvent::kDocumentCompleted));
}

gboolean BrowserView::OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                    WebKitHitTestResult*, gpointer) {
  return TRUE;  // the authoring page offers no browser menu
}

gboolean BrowserView::OnPlacePanel(GtkOverlay* overlay, GtkWidget* child, GdkRectangle* rect,
                                   gpointer self) {
  auto* view = static_cast<BrowserView*>(self);
  if (child != view->panel_) return FALSE;
  int area_width = gtk_widget_get_allocated_width(GTK_WIDGET(overlay));
  PanelRect place = WaitPanelPlacement(area_width);
  if (view->compiling_) {
    // The compile's text and its button need more room than the loading text's fixed strip.
    GtkRequisition natural;
    gtk_widget_get_preferred_size(child, nullptr, &natural);
    place = CompilePanelPlacement(area_width, natural.width, natural.height);
  }
  *rect = {place.x, place.y, place.width, place.height};
  return TRUE;
}

void BrowserView::SetPanelVisible(bool visible) {
  panel_visible_ = visible;
  gtk_widget_set_visible(panel_, visible || compiling_);
}

}  // namespace vmx::host
