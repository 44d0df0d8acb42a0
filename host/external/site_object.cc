// The local site's second object: method table, argument checks and JSON answers.
#include "host/external/site_object.h"

#include <sstream>

#include "compiler/base/json.h"
#include "host/external/definition_check.h"
#include "host/external/design_files.h"
#include "host/runner/ascii.h"
#include "host/runner/texts.h"
#include "host/runner/url_decode.h"

namespace vmx::host {
namespace {

// The save dialog offers this name when SuggestedDesignName rejects the page's suggestion.
constexpr std::string_view kDefaultDesignName = "frame.xml";
// The largest last path component, in bytes, that SuggestedDesignName keeps. A suggestion of 201
// bytes falls back to the default name.
constexpr size_t kMaxNameBytes = 200;

// A refusal has `ok` false and `pending` false. Its text is the reason the page's promise rejects
// with.
SiteAnswer Refused(std::string reason) { return {false, std::move(reason)}; }

SiteAnswer Json(const std::ostringstream& text) { return {true, text.str()}; }

// A cancelled dialog answers with the JSON literal null and `ok` true, so the page's promise
// resolves with null instead of rejecting.
SiteAnswer Null() { return {true, "null"}; }

std::string BaseName(std::string_view path) {
  // When the path has no slash, rfind gives npos, and npos + 1 wraps to 0, so the whole text is
  // kept. For "a/" the result is empty, which SuggestedDesignName then rejects.
  return std::string(path.substr(path.rfind('/') + 1));
}

// A path goes to the page only when the page can hold it exactly; the address always can.
void PathMember(JsonWriter& json, const std::string& path) {
  if (is_utf8(path)) json.key("path").value(path);
}

// kNone breaks out of the switch and shares the fallback with any value outside the enum. Every
// state therefore gets one of the four texts the page knows.
std::string_view StateName(MakeState state) {
  switch (state) {
    case MakeState::kMade:
      return "made";
    case MakeState::kFailed:
      return "failed";
    case MakeState::kCancelled:
      return "cancelled";
    case MakeState::kNone:
      break;
  }
  return "none";
}

}  // namespace

std::string SuggestedDesignName(std::string_view suggestion) {
  std::string name = BaseName(suggestion);
  bool plain = !name.empty() && name != "." && name != ".." && name.size() <= kMaxNameBytes &&
               is_utf8(name);
  // Any byte below 0x20, or equal to 0x7f, rejects the name; for example "a\nb" becomes
  // "frame.xml". Bytes of 0x80 and above pass here because is_utf8 has already judged them.
  for (char c : name) plain = plain && (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
  if (!plain) return std::string(kDefaultDesignName);
  // The suffix test ignores ASCII case, so "a.XML" stays as it is while "frame" becomes
  // "frame.xml". A name shorter than four bytes always gets the suffix.
  if (name.size() < 4 || !EqualsIgnoringAsciiCase(name.substr(name.size() - 4), ".xml")) {
    name += ".xml";
  }
  return name;
}

// photo_folder_ may be empty, and then CachedCopy caches nothing. The preview queue pairs the
// drawer with `work`, while checks run on their own `check_work`.
SiteObject::SiteObject(Dialogs& dialogs, FilesAndProcesses& files, const CExternal& external,
                       std::string photo_folder, BackgroundWork& work, PreviewDrawer& drawer,
                       BackgroundWork& check_work)
    : dialogs_(dialogs),
      files_(files),
      external_(external),
      photo_folder_(std::move(photo_folder)),
      previews_(work, drawer),
      checks_(check_work) {}

std::span<const SiteMethod> SiteObject::Methods() { return kMethods; }

SiteAnswer SiteObject::Invoke(std::string_view name, std::span<const std::string> args,
                              SiteReply later) {
  // The table is searched by exact, case-sensitive name. The argument count is checked before any
  // handler runs, so handlers index `args` without further bounds checks.
  for (const SiteMethod& method : kMethods) {
    if (method.name != name) continue;
    if (args.size() != method.arguments) return Refused("wrong number of arguments");
    // A row without `start` answers at once through its `run` member pointer.
    if (!method.start) return (this->*method.run)(args);
    if (!later) return Refused("answers later, and the caller takes no later answer");
    // The reply moves into the starting handler, which either refuses at once (and never calls it)
    // or keeps it for the answer that comes later.
    return (this->*method.start)(args, std::move(later));
  }
  return Refused("no such method");
}

SiteAnswer SiteObject::StartPreview(std::span<const std::string> args, SiteReply later) {
  std::string error;
  // PreviewRequestOf checks the page's four texts against the photo folder. A bad request is
  // refused here and `later` is dropped unused.
  std::optional<PreviewRequest> request = PreviewRequestOf(args, photo_folder_, &error);
  if (!request) return Refused(error);
  previews_.Submit(std::move(*request), std::move(later));
  // The pending answer has empty text; the page gets its value only through the reply the queue
  // holds.
  return {true, "", /*pending=*/true};
}

SiteAnswer SiteObject::PreviewLimits(std::span<const std::string>) {
  std::ostringstream text;
  JsonWriter json(text);
  json.begin_object();
  json.key("minFit").value(kMinPreviewFit);
  json.key("maxFit").value(kMaxPreviewFit);
  json.key("maxFrame").value(kMaxPreviewFrame);
  // The byte limit is widened to uint64_t for the writer. The limits come from the same constants
  // the preview itself uses, so the page sees the real bounds.
  json.key("maxPhotoBytes").value(uint64_t{kMaxPreviewPhotoBytes});
  json.end_object();
  return Json(text);
}

// Checked on the worker: a definition near the bridge's cap takes long enough to stall the window.
SiteAnswer SiteObject::StartCheck(std::span<const std::string> args, SiteReply later) {
  std::string error;
  std::optional<CheckRequest> request = CheckRequestOf(args, &error);
  if (!request) return Refused(error);
  // The lambda owns the request by move, so the worker's copy lives on after this call returns.
  checks_.Submit([request = std::move(*request)] { return CheckDefinition(request); },
                 std::move(later));
  return {true, "", /*pending=*/true};
}

SiteAnswer SiteObject::BatchMode(std::span<const std::string>) {
  // The answer is the bare JSON literal true or false, not an object.
  return {true, external_.BatchMode() ? "true" : "false"};
}

SiteAnswer SiteObject::ListFonts(std::span<const std::string>) {
  std::ostringstream text;
  JsonWriter json(text);
  json.begin_array();
  for (const std::string& family : dialogs_.FontFamilies()) {
    // Empty family names, and names that are not valid UTF-8, are dropped. With no fonts left, the
    // answer is an empty array.
    if (!family.empty() && is_utf8(family)) json.value(family);
  }
  json.end_array();
  return Json(text);
}

SiteAnswer SiteObject::ChoosePhoto(std::span<const std::string>) {
  // The photo filter comes first and "all files" second. Extensions are listed without a leading
  // dot.
  OpenDialogOptions options{std::string(kPhotoTitle),
                            {{std::string(kPhotoFilter),
                              {"jpg", "jpeg", "png", "bmp", "gif"}},
                             {std::string(kAllFilesFilter), {}}}};
  std::optional<std::string> path = dialogs_.AskOpenPath(options);
  if (!path) return Null();
  // Only absolute paths are used. A relative answer from the dialog is refused after the dialog
  // has closed.
  if (!path->starts_with('/')) return Refused("not a local file");
  std::ostringstream text;
  JsonWriter json(text);
  json.begin_object();
  // `address` is always written, `path` only when it is UTF-8, and `photo` only when a cache copy
  // was made.
  json.key("address").value(FileAddress(*path));
  PathMember(json, *path);
  json.key("name").value(BaseName(*path));
  if (std::optional<std::string> key = CachedCopy(*path)) json.key("photo").value(*key);
  json.end_object();
  return Json(text);
}

// The preview draws from a copy in the private cache, never from a path the page names: the page
// hands back only the key, which names nothing outside the cache. A photo that cannot be read or
// is too large for previews gets none (the page then says it cannot preview).
std::optional<std::string> SiteObject::CachedCopy(const std::string& path) {
  // An empty folder means no copy can be made, so the answer lacks `photo`.
  if (photo_folder_.empty()) return std::nullopt;
  int code = 0;
  // The read is bounded by kMaxPreviewPhotoBytes, so a failed read and an oversized photo both end
  // here without a key.
  std::optional<std::string> bytes = files_.ReadFile(path, kMaxPreviewPhotoBytes, &code);
  if (!bytes) return std::nullopt;
  // CachePhoto writes the bytes into the folder and gives back the copy's key, or nothing if it
  // could not be stored.
  return CachePhoto(files_, *bytes, photo_folder_, &code);
}

SiteAnswer SiteObject::OpenDesign(std::span<const std::string>) {
  // The combined filter comes first, so the dialog opens showing both definitions (.xml) and
  // frames (.vmf).
  OpenDialogOptions options{std::string(kOpenTitle),
                            {{std::string(kDesignOrFrameFilter), {"xml", "vmf"}},
                             {std::string(kDefinitionFilter), {"xml"}},
                             {std::string(kFrameFilter), {"vmf"}}}};
  std::optional<std::string> path = dialogs_.AskOpenPath(options);
  if (!path) return Null();
  return Opened(*path);
}

SiteAnswer SiteObject::PendingDesign(std::span<const std::string>) {
  if (!pending_design_) return Null();
  // The path is moved out before the reset. A file that then fails to open is still taken, so a
  // second call answers null.
  std::string path = std::move(*pending_design_);
  pending_design_.reset();  // answered once: a reload of the page does not open it again
  return Opened(path);
}

SiteAnswer SiteObject::Opened(const std::string& path) {
  // This is checked here as well as in ChoosePhoto because the pending path comes from the
  // program's start, not from a dialog.
  if (!path.starts_with('/')) return Refused("not a local file");
  std::string error;
  std::optional<OpenedDesign> design = OpenDesignFile(files_, path, photo_folder_, &error);
  if (!design) return Refused(error);
  std::ostringstream text;
  JsonWriter json(text);
  json.begin_object();
  // `kind` picks the members. A definition answers kind, name and text. A frame adds photoAddress
  // (null when it has no photo), photo and notes.
  bool frame = design->kind == DesignKind::kFrame;
  json.key("kind").value(frame ? "vmf" : "xml");
  json.key("name").value(design->name);
  json.key("text").value(design->text);
  if (frame) {
    json.key("photoAddress");
    if (design->photo_path.empty()) {
      json.null();
    } else {
      json.value(FileAddress(design->photo_path));
    }
    // photo_path lies in the cache, so its base name is the key that renderPreview takes, the same
    // name that ends photoAddress.
    if (!design->photo_path.empty()) json.key("photo").value(BaseName(design->photo_path));
    json.key("notes").begin_array();
    for (const std::string& note : design->notes) json.value(note);
    json.end_array();
  }
  json.end_object();
  return Json(text);
}

SiteAnswer SiteObject::SaveDesign(std::span<const std::string> args) {
  // Invoke has already checked the table's count, so exactly two texts are here.
  const std::string& text = args[0];
  const std::string& name = args[1];
  // A text that is not a definition is refused before the dialog, so no dialog is shown for it.
  if (std::string problem = DesignTextProblem(text); !problem.empty()) return Refused(problem);
  SaveDialogOptions options;
  options.title = kSaveTitle;
  // For example, the suggestion "示例/幻格" becomes "幻格.xml". The filter and the default extension
  // both keep the saved file as .xml.
  options.initial_name = SuggestedDesignName(name);
  options.filter_name = std::string(kDefinitionFilter);
  options.filter_pattern = "*.xml";
  options.default_extension = "xml";
  options.confirm_overwrite = true;
  std::optional<std::string> path = dialogs_.AskSavePath(options);
  if (!path) return Null();
  std::string error;
  if (!SaveDesignFile(files_, *path, text, &error)) return Refused(error);
  std::ostringstream answer;
  JsonWriter json(answer);
  json.begin_object();
  // The path is answered exactly as the dialog gave it; a symbolic link's path is not replaced by
  // its target.
  json.key("path").value(*path);
  json.end_object();
  return Json(answer);
}

SiteAnswer SiteObject::LastOutcome(std::span<const std::string>) {
  // The outcome is read from the external object on every call, so the answer follows the latest
  // make. `code` is widened to int64_t for the writer.
  const MakeOutcome& outcome = external_.LastOutcome();
  std::ostringstream text;
  JsonWriter json(text);
  json.begin_object();
  json.key("state").value(StateName(outcome.state));
  json.key("path").value(outcome.path);
  json.key("code").value(int64_t{outcome.code});
  json.key("message").value(outcome.message);
  json.key("reason").value(outcome.reason);
  json.end_object();
  return Json(text);
}

}  // namespace vmx::host
