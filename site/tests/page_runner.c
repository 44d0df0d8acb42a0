/* page_runner: loads one page of the site in a WebKit view and reports the page's own verdict.
 *
 * The page (or a script run into it once it has loaded) ends by setting document.title to
 * "PASS ..." or "FAIL ...". The page's console lines and uncaught errors go to standard output. The exit status is 0
 * for PASS and 1 for FAIL, a load failure, a script error, a crashed web process or the timeout.
 *
 *   page_runner [--inject FILE]... [--set NAME=VALUE]... [--eval FILE] [--screenshot PNG]
 *               [--timeout SECONDS] [--language TAG] PAGE
 *
 * PAGE is a file name, or an address (with "://") when the page needs a query string.
 *
 * --inject FILE   runs FILE's script in the top frame before any script of the page
 * --set NAME=VAL  defines window.NAME as the text VAL, before any script of the page
 * --eval FILE     each time a page has loaded, runs FILE as the body of an async function
 *                 (a script that reloads the page runs again in the new one)
 * --screenshot    after PASS, writes the visible part of the view (1000 x 650) as a PNG
 * --language TAG  the language the engine gives pages (navigator.language), as Trelvan hands it
 *                 the desktop's; zh-CN unless given
 *
 * A page may ask for real input through the X server, in the order it asks:
 *   await window.webkit.messageHandlers.runnerInput.postMessage(["mousemove", "10", "20", ...])
 * runs xdotool with those arguments, each "WINDOW" replaced by the view's window, and resolves
 * once xdotool has sent them (the page then waits for the events themselves to arrive).
 *   await window.webkit.messageHandlers.runnerInput.postMessage(["screenshot", "NAME.png"])
 * writes the visible part of the view beside the --screenshot file.
 *
 * Each run uses an ephemeral web context, so nothing a page stores outlives the run. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cairo.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

typedef struct {
  GPtrArray *injects;  /* script texts, in order */
  char *eval_body;
  const char *screenshot;
  int timeout_seconds;
  const char *language;
  const char *page;
} Options;

typedef struct {
  Options options;
  WebKitWebView *view;
  int status;        /* -1 while undecided */
} Run;

static void finish(Run *run, int status) {
  if (run->status >= 0) return;
  run->status = status;
  gtk_main_quit();
}

static void on_snapshot(GObject *source, GAsyncResult *result, gpointer data) {
  Run *run = data;
  GError *error = NULL;
  cairo_surface_t *surface =
      webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (surface == NULL) {
    printf("FAIL screenshot: %s\n", error->message);
    g_error_free(error);
    finish(run, 1);
    return;
  }
  char *folder = g_path_get_dirname(run->options.screenshot);
  g_mkdir_with_parents(folder, 0755);
  g_free(folder);
  cairo_status_t written = cairo_surface_write_to_png(surface, run->options.screenshot);
  cairo_surface_destroy(surface);
  if (written != CAIRO_STATUS_SUCCESS) {
    printf("FAIL screenshot: %s: %s\n", run->options.screenshot,
           cairo_status_to_string(written));
    finish(run, 1);
    return;
  }
  printf("screenshot: %s\n", run->options.screenshot);
  finish(run, 0);
}

static void on_title(WebKitWebView *view, GParamSpec *property, gpointer data) {
  (void)property;
  Run *run = data;
  const char *title = webkit_web_view_get_title(view);
  if (title == NULL || run->status >= 0) return;
  if (g_str_has_prefix(title, "FAIL")) {
    printf("%s\n", title);
    finish(run, 1);
  } else if (g_str_has_prefix(title, "PASS")) {
    printf("%s\n", title);
    if (run->options.screenshot == NULL) {
      finish(run, 0);
    } else {
      webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE,
                                   WEBKIT_SNAPSHOT_OPTIONS_NONE, NULL, on_snapshot, run);
    }
  }
}

/* The web process's own console output is block-buffered into a pipe and lost when the process
 * is ended, so the page's console reaches this program through a message channel instead. */
static const char kConsoleForwarder[] =
    "(function () {"
    "  var channel = window.webkit.messageHandlers.runnerLog;"
    "  function post(text) { try { channel.postMessage(String(text)); } catch (e) {} }"
    "  ['log', 'info', 'warn', 'error'].forEach(function (level) {"
    "    var original = console[level];"
    "    console[level] = function () {"
    "      post('console ' + level + ': ' + Array.prototype.map.call(arguments, String).join(' '));"
    "      return original.apply(console, arguments);"
    "    };"
    "  });"
    "  window.addEventListener('error', function (event) {"
    "    post('uncaught: ' + event.message + ' (' + event.filename + ':' + event.lineno + ')');"
    "  });"
    "  window.addEventListener('unhandledrejection', function (event) {"
    "    post('unhandled rejection: ' + event.reason);"
    "  });"
    "})();";

static void on_console(WebKitUserContentManager *manager, WebKitJavascriptResult *message,
                       gpointer data) {
  (void)manager;
  (void)data;
  char *text = jsc_value_to_string(webkit_javascript_result_get_js_value(message));
  printf("%s\n", text);
  fflush(stdout);
  g_free(text);
}

/* Real input for the page: xdotool sends it through the X server to this window, as a user's
 * mouse and keyboard would; a screenshot is written on request. */
typedef struct {
  JSCContext *context;
  WebKitScriptMessageReply *reply;
  char *path;
} Shot;

static void reply_done(WebKitScriptMessageReply *reply, JSCContext *context) {
  JSCValue *yes = jsc_value_new_boolean(context, TRUE);
  webkit_script_message_reply_return_value(reply, yes);
  g_object_unref(yes);
}

static void on_input_shot(GObject *source, GAsyncResult *result, gpointer data) {
  Shot *shot = data;
  GError *error = NULL;
  cairo_surface_t *surface =
      webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (surface == NULL) {
    webkit_script_message_reply_return_error_message(shot->reply, error->message);
    g_error_free(error);
  } else if (cairo_surface_write_to_png(surface, shot->path) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    webkit_script_message_reply_return_error_message(shot->reply, "the screenshot was not written");
  } else {
    cairo_surface_destroy(surface);
    printf("screenshot: %s\n", shot->path);
    reply_done(shot->reply, shot->context);
  }
  webkit_script_message_reply_unref(shot->reply);
  g_object_unref(shot->context);
  g_free(shot->path);
  g_free(shot);
}

static gboolean on_input(WebKitUserContentManager *manager, JSCValue *value,
                         WebKitScriptMessageReply *reply, gpointer data) {
  (void)manager;
  Run *run = data;
  JSCContext *context = jsc_value_get_context(value);
  if (!jsc_value_is_array(value)) {
    webkit_script_message_reply_return_error_message(reply, "runnerInput takes an array");
    return TRUE;
  }
  JSCValue *length_value = jsc_value_object_get_property(value, "length");
  int length = jsc_value_to_int32(length_value);
  g_object_unref(length_value);
  GPtrArray *argv = g_ptr_array_new_with_free_func(g_free);
  g_ptr_array_add(argv, g_strdup("xdotool"));
  GtkWidget *window = gtk_widget_get_toplevel(GTK_WIDGET(run->view));
  char *xid = g_strdup_printf(
      "%lu", (unsigned long)gdk_x11_window_get_xid(gtk_widget_get_window(window)));
  for (int i = 0; i < length; ++i) {
    JSCValue *item = jsc_value_object_get_property_at_index(value, (guint)i);
    char *text = jsc_value_to_string(item);
    g_object_unref(item);
    if (strcmp(text, "WINDOW") == 0) {
      g_free(text);
      text = g_strdup(xid);
    }
    g_ptr_array_add(argv, text);
  }
  g_ptr_array_add(argv, NULL);
  g_free(xid);
  char **args = (char **)argv->pdata;
  if (length == 2 && strcmp(args[1], "screenshot") == 0) {
    Shot *shot = g_new0(Shot, 1);
    shot->context = g_object_ref(context);
    shot->reply = webkit_script_message_reply_ref(reply);
    const char *beside = run->options.screenshot ? run->options.screenshot : "screenshot.png";
    char *folder = g_path_get_dirname(beside);
    g_mkdir_with_parents(folder, 0755);
    shot->path = g_build_filename(folder, args[2], NULL);
    g_free(folder);
    webkit_web_view_get_snapshot(run->view, WEBKIT_SNAPSHOT_REGION_VISIBLE,
                                 WEBKIT_SNAPSHOT_OPTIONS_NONE, NULL, on_input_shot, shot);
    g_ptr_array_free(argv, TRUE);
    return TRUE;
  }
  GError *error = NULL;
  int status = 0;
  char *err = NULL;
  if (!g_spawn_sync(NULL, args, NULL, G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL, NULL,
                    NULL, NULL, &err, &status, &error)) {
    webkit_script_message_reply_return_error_message(reply, error->message);
    g_error_free(error);
  } else if (!g_spawn_check_wait_status(status, NULL)) {
    webkit_script_message_reply_return_error_message(reply, err && *err ? err : "xdotool failed");
  } else {
    reply_done(reply, context);
  }
  g_free(err);
  g_ptr_array_free(argv, TRUE);
  return TRUE;
}

static void on_evaluated(GObject *source, GAsyncResult *result, gpointer data) {
  Run *run = data;
  GError *error = NULL;
  JSCValue *value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value == NULL) {
    printf("FAIL script: %s\n", error->message);
    g_error_free(error);
    finish(run, 1);
    return;
  }
  if (!jsc_value_is_undefined(value)) {
    char *text = jsc_value_to_string(value);
    printf("script result: %s\n", text);
    g_free(text);
  }
  g_object_unref(value);
}

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  Run *run = data;
  if (event != WEBKIT_LOAD_FINISHED || run->options.eval_body == NULL) return;
  webkit_web_view_call_async_javascript_function(view, run->options.eval_body, -1, NULL, NULL,
                                                 NULL, NULL, on_evaluated, run);
}

static gboolean on_load_failed(WebKitWebView *view, WebKitLoadEvent event, char *uri,
                               GError *error, gpointer data) {
  (void)view;
  (void)event;
  printf("FAIL load %s: %s\n", uri, error->message);
  finish(data, 1);
  return TRUE;
}

static void on_crashed(WebKitWebView *view, WebKitWebProcessTerminationReason reason,
                       gpointer data) {
  (void)view;
  printf("FAIL the web process ended (reason %d)\n", (int)reason);
  finish(data, 1);
}

static gboolean on_timeout(gpointer data) {
  Run *run = data;
  const char *title = webkit_web_view_get_title(run->view);
  printf("FAIL no verdict within %d s (title: %s)\n", run->options.timeout_seconds,
         title ? title : "");
  finish(run, 1);
  return G_SOURCE_REMOVE;
}

/* A script whose effect is window[NAME] = "VALUE", the value written as a JSON string. */
static char *define_script(const char *assignment) {
  const char *equals = strchr(assignment, '=');
  if (equals == NULL || equals == assignment) return NULL;
  GString *script = g_string_new("window[\"");
  g_string_append_len(script, assignment, equals - assignment);
  g_string_append(script, "\"] = \"");
  for (const char *c = equals + 1; *c; ++c) {
    if (*c == '"' || *c == '\\') {
      g_string_append_printf(script, "\\%c", *c);
    } else if ((unsigned char)*c < 0x20) {
      g_string_append_printf(script, "\\u%04x", (unsigned)(unsigned char)*c);
    } else {
      g_string_append_c(script, *c);
    }
  }
  g_string_append(script, "\";");
  return g_string_free(script, FALSE);
}

static char *read_text(const char *path) {
  char *text = NULL;
  GError *error = NULL;
  if (!g_file_get_contents(path, &text, NULL, &error)) {
    fprintf(stderr, "page_runner: %s\n", error->message);
    g_error_free(error);
    return NULL;
  }
  return text;
}

static int usage(void) {
  fprintf(stderr,
          "usage: page_runner [--inject FILE]... [--set NAME=VALUE]... [--eval FILE]\n"
          "                   [--screenshot PNG] [--timeout SECONDS] [--language TAG] PAGE\n");
  return 2;
}

static int parse_options(int argc, char **argv, Options *options) {
  options->injects = g_ptr_array_new_with_free_func(g_free);
  options->timeout_seconds = 60;
  options->language = "zh-CN";
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    const char *value = i + 1 < argc ? argv[i + 1] : NULL;
    if (arg[0] != '-' || strcmp(arg, "-") == 0) {
      if (options->page != NULL) return usage();
      options->page = arg;
      continue;
    }
    if (value == NULL) return usage();
    ++i;
    if (strcmp(arg, "--inject") == 0) {
      char *text = read_text(value);
      if (text == NULL) return 2;
      g_ptr_array_add(options->injects, text);
    } else if (strcmp(arg, "--set") == 0) {
      char *text = define_script(value);
      if (text == NULL) return usage();
      g_ptr_array_add(options->injects, text);
    } else if (strcmp(arg, "--eval") == 0) {
      g_free(options->eval_body);
      options->eval_body = read_text(value);
      if (options->eval_body == NULL) return 2;
    } else if (strcmp(arg, "--screenshot") == 0) {
      options->screenshot = value;
    } else if (strcmp(arg, "--language") == 0) {
      options->language = value;
    } else if (strcmp(arg, "--timeout") == 0) {
      options->timeout_seconds = atoi(value);
      if (options->timeout_seconds <= 0) return usage();
    } else {
      return usage();
    }
  }
  return options->page == NULL ? usage() : 0;
}

int main(int argc, char **argv) {
  Run run = {.status = -1};
  int bad = parse_options(argc, argv, &run.options);
  if (bad) return bad;
  gtk_init(&argc, &argv);

  /* A page is a file name, or an address when it needs a query. */
  GError *error = NULL;
  char *uri = NULL;
  if (strstr(run.options.page, "://") != NULL) {
    uri = g_strdup(run.options.page);
  } else {
    char *absolute = g_canonicalize_filename(run.options.page, NULL);
    uri = g_filename_to_uri(absolute, NULL, &error);
    g_free(absolute);
  }
  if (uri == NULL) {
    fprintf(stderr, "page_runner: %s\n", error->message);
    return 2;
  }

  WebKitUserContentManager *scripts = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(scripts, "runnerLog");
  g_signal_connect(scripts, "script-message-received::runnerLog", G_CALLBACK(on_console), NULL);
  webkit_user_content_manager_register_script_message_handler_with_reply(scripts, "runnerInput",
                                                                         NULL);
  g_ptr_array_insert(run.options.injects, 0, g_strdup(kConsoleForwarder));
  for (guint i = 0; i < run.options.injects->len; ++i) {
    WebKitUserScript *script = webkit_user_script_new(
        g_ptr_array_index(run.options.injects, i), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
    webkit_user_content_manager_add_script(scripts, script);
    webkit_user_script_unref(script);
  }
  WebKitWebContext *context = webkit_web_context_new_ephemeral();
  const char *languages[] = {run.options.language, NULL};
  webkit_web_context_set_preferred_languages(context, languages);
  run.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                          "user-content-manager", scripts, NULL));

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 650);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(run.view));
  g_signal_connect(run.view, "notify::title", G_CALLBACK(on_title), &run);
  g_signal_connect(run.view, "load-changed", G_CALLBACK(on_load_changed), &run);
  g_signal_connect(run.view, "load-failed", G_CALLBACK(on_load_failed), &run);
  g_signal_connect(run.view, "web-process-terminated", G_CALLBACK(on_crashed), &run);
  g_signal_connect(scripts, "script-message-with-reply-received::runnerInput",
                   G_CALLBACK(on_input), &run);
  gtk_widget_show_all(window);
  g_timeout_add_seconds(run.options.timeout_seconds, on_timeout, &run);

  webkit_web_view_load_uri(run.view, uri);
  gtk_main();

  fflush(stdout);
  gtk_widget_destroy(window);
  g_object_unref(context);
  g_object_unref(scripts);
  g_free(uri);
  g_free(run.options.eval_body);
  g_ptr_array_free(run.options.injects, TRUE);
  return run.status;
}
