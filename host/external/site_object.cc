// The local site's second object: method table, argument checks and JSON answers.
#include "host/external/site_object.h"

#include <sstream>

#include "host/external/design_files.h"
#include "host/runner/ascii.h"
#include "host/runner/url_decode.h"
#include "tool/json.h"

namespace vmx::host {
namespace {

constexpr SiteMethod kMethods[] = {
    {"choosePhoto", 0}, {"openDesign", 0}, {"saveDesign", 2}, {"lastOutcome", 0}, {"batchMode", 0},
    {"listFonts", 0},
};

constexpr std::string_view kPhotoTitle = "选择照片";
constexpr std::string_view kOpenTitle = "打开设计";
constexpr std::string_view kSaveTitle = "保存场景定义";
constexpr std::string_view kDefaultDesignName = "frame.xml";
constexpr size_t kMaxNameBytes = 200;

SiteAnswer Refused(std::string reason) { return {false, std::move(reason)}; }

SiteAnswer Json(const std::ostringstream& text) { return {true, text.str()}; }

SiteAnswer Null() { return {true, "null"}; }

std::string BaseName(std::string_view path) {
  return std::string(path.substr(path.rfind('/') + 1));
}

// A path goes to the page only when the page can hold it exactly; the address always can.
void PathMember(tool::JsonWriter& json, const std::string& path) {
  if (tool::is_utf8(path)) json.key("path").value(path);
}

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
               tool::is_utf8(name);
  for (char c : name) plain = plain && (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
  if (!plain) return std::string(kDefaultDesignName);
  if (name.size() < 4 || !EqualsIgnoringAsciiCase(name.substr(name.size() - 4), ".xml")) {
    name += ".xml";
  }
  return name;
}

SiteObject::SiteObject(Platform& platform, const CExternal& external, std::string photo_folder)
    : platform_(platform), external_(external), photo_folder_(std::move(photo_folder)) {}

std::span<const SiteMethod> SiteObject::Methods() { return kMethods; }

SiteAnswer SiteObject::Invoke(std::string_view name, std::span<const std::string> args) {
  const SiteMethod* method = nullptr;
  for (const SiteMethod& m : kMethods) {
    if (m.name == name) method = &m;
  }
  if (!method) return Refused("no such method");
  if (args.size() != method->arguments) return Refused("wrong number of arguments");
  if (name == "choosePhoto") return ChoosePhoto();
  if (name == "openDesign") return OpenDesign();
  if (name == "saveDesign") return SaveDesign(args[0], args[1]);
  if (name == "lastOutcome") return LastOutcome();
  if (name == "listFonts") return ListFonts();
  return {true, external_.BatchMode() ? "true" : "false"};
}

SiteAnswer SiteObject::ListFonts() {
  std::ostringstream text;
  tool::JsonWriter json(text);
  json.begin_array();
  for (const std::string& family : platform_.FontFamilies()) {
    if (!family.empty() && tool::is_utf8(family)) json.value(family);
  }
  json.end_array();
  return Json(text);
}

SiteAnswer SiteObject::ChoosePhoto() {
  OpenDialogOptions options{std::string(kPhotoTitle),
                            {{"照片 (*.jpg, *.jpeg, *.png, *.bmp, *.gif)",
                              {"jpg", "jpeg", "png", "bmp", "gif"}},
                             {"所有文件", {}}}};
  std::optional<std::string> path = platform_.AskOpenPath(options);
  if (!path) return Null();
  if (!path->starts_with('/')) return Refused("not a local file");
  std::ostringstream text;
  tool::JsonWriter json(text);
  json.begin_object();
  json.key("address").value(FileAddress(*path));
  PathMember(json, *path);
  json.key("name").value(BaseName(*path));
  json.end_object();
  return Json(text);
}

SiteAnswer SiteObject::OpenDesign() {
  OpenDialogOptions options{std::string(kOpenTitle),
                            {{"场景定义或幻格文件 (*.xml, *.vmf)", {"xml", "vmf"}},
                             {"场景定义 (*.xml)", {"xml"}},
                             {"幻格文件 (*.vmf)", {"vmf"}}}};
  std::optional<std::string> path = platform_.AskOpenPath(options);
  if (!path) return Null();
  if (!path->starts_with('/')) return Refused("not a local file");
  std::string error;
  std::optional<OpenedDesign> design = OpenDesignFile(*path, photo_folder_, &error);
  if (!design) return Refused(error);
  std::ostringstream text;
  tool::JsonWriter json(text);
  json.begin_object();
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
    json.key("notes").begin_array();
    for (const std::string& note : design->notes) json.value(note);
    json.end_array();
  }
  json.end_object();
  return Json(text);
}

SiteAnswer SiteObject::SaveDesign(const std::string& text, const std::string& name) {
  if (std::string problem = DesignTextProblem(text); !problem.empty()) return Refused(problem);
  SaveDialogOptions options;
  options.title = kSaveTitle;
  options.initial_name = SuggestedDesignName(name);
  options.filter_name = "场景定义 (*.xml)";
  options.filter_pattern = "*.xml";
  options.default_extension = "xml";
  options.confirm_overwrite = true;
  std::optional<std::string> path = platform_.AskSavePath(options);
  if (!path) return Null();
  std::string error;
  if (!SaveDesignFile(*path, text, &error)) return Refused(error);
  std::ostringstream answer;
  tool::JsonWriter json(answer);
  json.begin_object();
  json.key("path").value(*path);
  json.end_object();
  return Json(answer);
}

SiteAnswer SiteObject::LastOutcome() const {
  const MakeOutcome& outcome = external_.LastOutcome();
  std::ostringstream text;
  tool::JsonWriter json(text);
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
