// Start-up: batch mode and start page, the document named on the command line, the main window.
#include "host/app/application.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "host/app/about_box.h"
#include "host/app/dialogs.h"
#include "host/app/document.h"
#include "host/app/embedded_resources.h"
#include "host/app/menu_label.h"
#include "host/runner/texts.h"
#include "host/browser/origin_policy.h"
#include "host/external/external.h"
#include "host/external/design_files.h"
#include "host/runner/site.h"
#include "host/runner/url_decode.h"

namespace vmx::host {
namespace {

template <typename T>
using GPtr = std::unique_ptr<T, decltype(&g_free)>;

// For the tests only: a script the view runs in each page once it has loaded.
constexpr char kTestScriptVariable[] = "TRELVAN_TEST_SCRIPT";

std::string Canonical(const char* path) {
  GPtr<char> real(realpath(path, nullptr), &free);
  return real ? real.get() : path;
}

// Where this program's local site may be: installed beside it, or the one built with it when it
// runs from its build folder.
std::vector<std::string> SiteFolders() {
  GPtr<char> program(g_file_read_link("/proc/self/exe", nullptr), &g_free);
  if (!program) return {};
  GPtr<char> program_dir(g_path_get_dirname(program.get()), &g_free);
  std::vector<std::string> folders = LocalSiteFolders(
      program_dir.get(), TRELVAN_SITE_FROM_PROGRAM, TRELVAN_BUILD_ROOT_FROM_PROGRAM,
      [](const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR); });
  // Canonical, as the web engine names its pages: the site's pages are known by their addresses.
  for (std::string& folder : folders) folder = Canonical(folder.c_str());
  return folders;
}

// The preview's worker program: installed in the package's libexec folder, or built beside the
// program in its build folder. The installed one's path when neither is there, so that the
// page's failure names what is missing.
std::string PreviewWorkerProgram() {
  GPtr<char> program(g_file_read_link("/proc/self/exe", nullptr), &g_free);
  if (!program) return "";
  GPtr<char> program_dir(g_path_get_dirname(program.get()), &g_free);
  std::string installed = std::string(program_dir.get()) + "/" + TRELVAN_WORKER_FROM_PROGRAM;
  std::string built = std::string(program_dir.get()) + "/" + TRELVAN_BUILT_WORKER_FROM_PROGRAM;
  for (const std::string& path : {installed, built}) {
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_EXECUTABLE) &&
        !g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
      return Canonical(path.c_str());
    }
  }
  return installed;
}

// The preview's bounds: the defaults, or what TRELVAN_PREVIEW_LIMITS says.
PreviewLimits PreviewLimitsFrom(Environment& environment) {
  std::optional<std::string> text = environment.GetEnv(kPreviewLimitsVariable);
  if (!text) return {};
  std::optional<PreviewLimits> limits = PreviewLimitsOf(*text);
  if (!limits) {
    std::fprintf(stderr, "Trelvan: %s: not address=MIB,cpu=SECONDS,wall=SECONDS; ignored\n",
                 kPreviewLimitsVariable);
    return {};
  }
  return *limits;
}

bool IsFolder(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR); }

// The page's full address: a local page resolves against the current directory, the default
// batch page also against the site folders.
std::string FullAddress(const StartPage& page, std::span<const std::string> site_folders) {
  if (!page.is_local) return page.address;
  GPtr<char> cwd(g_get_current_dir(), &g_free);
  auto is_file = [](const std::string& path) {
    return g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR);
  };
  GPtr<char> path(g_canonicalize_filename(
                      LocalPagePath(page, cwd.get(), site_folders, is_file).c_str(), nullptr),
                  &g_free);
  GPtr<char> uri(g_filename_to_uri(path.get(), nullptr, nullptr), &g_free);
  return uri ? uri.get() : std::string("file://") + path.get();
}

// The tests' script, named by an environment variable that only tests set.
std::string TestScript(Environment& environment) {
  std::optional<std::string> path = environment.GetEnv(kTestScriptVariable);
  if (!path || path->empty()) return "";
  gchar* text = nullptr;
  GError* error = nullptr;
  if (!g_file_get_contents(path->c_str(), &text, nullptr, &error)) {
    std::fprintf(stderr, "Trelvan: %s: %s\n", kTestScriptVariable, error->message);
    g_error_free(error);
    return "";
  }
  std::string script = text;
  g_free(text);
  return script;
}

std::string UserFolder(const char* base) {
  GPtr<char> folder(g_build_filename(base, "trelvan", nullptr), &g_free);
  return folder.get();
}

// The document named on the command line must be a file this process can read; a folder is none.
bool CanOpenForReading(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  bool ok = fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
  close(fd);
  return ok;
}

GdkPixbuf* LoadIcon() {
  std::span<const uint8_t> png = CarriedIcon();
  GInputStream* stream =
      g_memory_input_stream_new_from_data(png.data(), static_cast<gssize>(png.size()), nullptr);
  GdkPixbuf* icon = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
  g_object_unref(stream);
  return icon;
}

// The scripts' view of a method table: each row's name and argument count.
template <typename Row>
std::vector<BridgeMethod> BridgeMethodsOf(std::span<const Row> table) {
  std::vector<BridgeMethod> methods;
  for (const Row& row : table) methods.push_back({row.name, static_cast<int>(row.arguments)});
  return methods;
}

}  // namespace

CallAnswer TrelvanApp::CallExternal(const BridgeCall& call) {
  CallOutcome outcome = external_->Invoke(call.method, call.args);
  switch (outcome.status) {
    case CallStatus::kOk:
      return {outcome.result, ""};
    case CallStatus::kUnknownMethod:
      return {std::nullopt, "no such method"};
    case CallStatus::kWrongArgumentCount:
      break;
  }
  return {std::nullopt, "wrong number of arguments"};
}

TrelvanApp::TrelvanApp(std::vector<std::string> args)
    : args_(std::move(args)), files_(CarriedCompiler(), ProcessEnv(), &child_waiter_) {
  site_folders_ = SiteFolders();
  site_folder_ = LocalSiteFolder(site_folders_, IsFolder);
  environment_.set_local_site_base(FileAddress(site_folder_));
  std::string online = SiteAddress(environment_.GetEnv(kSiteBaseVariable),
                                   environment_.LocalSiteBase(), kOnlinePagePath);
  start_page_ = ChooseStartPage(args_, online);
  start_address_ = FullAddress(start_page_, site_folders_);
  document_file_ = DocumentFileArgument(args_);
  design_file_ = DesignFileArgument(args_, [](const std::string& path) {
    return g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR);
  });
  if (design_file_) {
    GPtr<char> absolute(g_canonicalize_filename(design_file_->c_str(), nullptr), &g_free);
    design_file_ = absolute.get();
  }
  std::string download = SiteAddress(environment_.GetEnv(kSiteBaseVariable),
                                     environment_.LocalSiteBase(), kDownloadPagePath);
  external_ = std::make_unique<CExternal>(RunnerSeams{files_, dialogs_, download},
                                          start_page_.batch_mode);
  preview_worker_ = std::make_unique<PreviewWorker>(PreviewWorkerProgram(),
                                                    PreviewLimitsFrom(environment_));
}

TrelvanApp::~TrelvanApp() {
  // A preview under way is given up rather than waited for.
  preview_worker_->Stop();
  child_waiter_.set_compile_progress(nullptr);
  main_window_.reset();
  view_.reset();
  site_object_.reset();
  if (icon_) g_object_unref(icon_);
  if (app_) g_object_unref(app_);
}

int TrelvanApp::Run() {
  g_set_prgname("Trelvan");
  g_set_application_name(std::string(kAppTitle).c_str());
  // Every start is a program of its own, as each one's command line chooses its page and mode.
  app_ = gtk_application_new(kAppId, G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app_, "activate", G_CALLBACK(&TrelvanApp::OnActivate), this);
  int status = g_application_run(G_APPLICATION(app_), 0, nullptr);
  return status != 0 ? status : exit_status_;
}

void TrelvanApp::OnActivate(GtkApplication*, gpointer self) {
  static_cast<TrelvanApp*>(self)->Activate();
}

void TrelvanApp::Activate() {
  if (main_window_) return;
  icon_ = LoadIcon();
  if (icon_) gtk_window_set_default_icon(icon_);
  bridge_methods_ = BridgeMethodsOf(CExternal::Methods());
  site_methods_ = BridgeMethodsOf(SiteObject::Methods());
  site_object_ = std::make_unique<SiteObject>(
      dialogs_, files_, *external_,
      PhotoCacheFolder([this](const std::string& name) { return environment_.GetEnv(name); }),
      previews_, *preview_worker_, checks_);
  if (design_file_) site_object_->OfferDesign(*design_file_);
  // Only pages of the configured site and local pages may call window.external, only the local
  // site's own pages its second object; each script's key is new with every run.
  ViewSetup setup{
      bridge_methods_,
      OriginPolicy(SiteBase(environment_.GetEnv(kSiteBaseVariable), environment_.LocalSiteBase()),
                   NewBridgeKey()),
      [this](const BridgeCall& call) { return CallExternal(call); },
      site_methods_,
      SitePolicy(site_folder_, NewBridgeKey()),
      [this](const BridgeCall& call, SiteReply later) {
        return site_object_->Invoke(call.method, call.args, std::move(later));
      },
      &calls_,
      UserFolder(g_get_user_data_dir()),
      UserFolder(g_get_user_cache_dir()),
      TestScript(environment_),
  };
  view_ = std::make_unique<BrowserView>(std::move(setup));

  std::string title = DocumentTitle(document_file_);
  if (document_file_) {
    GPtr<char> shown(g_filename_display_name(title.c_str()), &g_free);
    title = shown.get();
  }
  main_window_ = std::make_unique<MainWindow>(
      app_, *view_, calls_, WindowCaption(title), icon_,
      MainWindow::Commands{[this] { Refresh(); }, [this] { About(); }});
  dialogs_.set_main_window(main_window_->window());
  child_waiter_.set_compile_progress(this);

  // A document file that cannot be read ends the program before its window is shown.
  if (document_file_ && !CanOpenForReading(*document_file_)) {
    GPtr<char> shown(g_filename_display_name(document_file_->c_str()), &g_free);
    GPtr<char> text(g_strdup_printf(kCannotOpenDocument, shown.get()), &g_free);
    std::fprintf(stderr, "Trelvan: %s\n", text.get());
    ShowMessageBox(main_window_->window(), std::string(kAppTitle), text.get(), BoxIcon::kWarning);
    exit_status_ = 1;
    gtk_widget_destroy(GTK_WIDGET(main_window_->window()));
    return;
  }

  main_window_->Show();
  view_->NavigateTo(start_address_);
}

void TrelvanApp::Refresh() { view_->NavigateTo(start_address_); }

void TrelvanApp::About() { ShowAboutBox(main_window_->window(), icon_); }

void TrelvanApp::CompileStarted() {
  view_->ShowCompilePanel();
  main_window_->SetNavigationEnabled(false);
}

void TrelvanApp::OfferCancel(std::function<void()> cancel) {
  view_->OfferCancel(MenuLabel(kButtonCancel), std::move(cancel));
}

void TrelvanApp::CompileEnded() {
  view_->HideCompilePanel();
  main_window_->SetNavigationEnabled(true);
}

}  // namespace vmx::host
