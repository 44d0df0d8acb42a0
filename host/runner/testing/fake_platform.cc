// The recording fake of the three seams.
#include "host/runner/testing/fake_platform.h"

#include <cerrno>

#include "host/runner/site.h"

namespace vmx::host::testing {

std::vector<std::string> FakePlatform::Logged(const std::string& kind) const {
  std::vector<std::string> lines;
  for (const std::string& line : log) {
    // Matches only lines that begin with `kind` and a space: "remove" matches nothing from
    // "remove_folder /x", and "run" matches "run /c a b".
    if (line.compare(0, kind.size() + 1, kind + " ") == 0) lines.push_back(line);
  }
  return lines;
}

std::optional<std::string> FakePlatform::MakeCompileFolder(std::string* failure) {
  log.push_back("make_folder");
  // `failure` is written only when there is no folder; on success the caller's string stays as it
  // was.
  if (!compile_folder) *failure = folder_failure;
  return compile_folder;
}

void FakePlatform::RemoveCompileFolder(const std::string& folder) {
  log.push_back("remove_folder " + folder);
  // Drops only paths strictly inside the folder (prefix folder + "/"); the folder's entry in
  // `others` and the contents in `files` remain.
  std::erase_if(existing, [&](const std::string& path) { return path.starts_with(folder + "/"); });
}

bool FakePlatform::PathExists(const std::string& path) {
  return existing.count(path) > 0 || others.count(path) > 0;
}

PathKind FakePlatform::KindOf(const std::string& path) {
  // `existing` is checked first, so a path in both sets reports kFileOrLink.
  if (existing.count(path)) return PathKind::kFileOrLink;
  return others.count(path) ? PathKind::kOther : PathKind::kNothing;
}

bool FakePlatform::SameFile(const std::string& a, const std::string& b) {
  // Follows one level of `links`; a path that is not a link stands for itself, so a link and its
  // target compare equal.
  auto target = [&](const std::string& path) {
    auto link = links.find(path);
    return link == links.end() ? path : link->second;
  };
  return PathExists(a) && PathExists(b) && target(a) == target(b);
}

bool FakePlatform::Write(const std::string& kind, const std::string& path,
                         std::span<const uint8_t> bytes) {
  log.push_back(kind + " " + path);
  // Logged before this check, so failed writes still appear in `log`, with `files` and `existing`
  // unchanged.
  if (unwritable.count(path)) return false;
  files[path] = std::string(bytes.begin(), bytes.end());
  existing.insert(path);
  return true;
}

bool FakePlatform::WriteFile(const std::string& path, std::span<const uint8_t> bytes) {
  return Write("write", path, bytes);
}

bool FakePlatform::WriteExecutable(const std::string& path, std::span<const uint8_t> bytes) {
  return Write("write_exe", path, bytes);
}

void FakePlatform::DeleteFile(const std::string& path) {
  log.push_back("delete " + path);
  existing.erase(path);
  files.erase(path);
}

ChildResult FakePlatform::RunChild(const std::string& program,
                                   const std::vector<std::string>& args) {
  std::string line = "run " + program;
  for (const std::string& arg : args) line += " " + arg;
  log.push_back(line);
  runs.push_back(args);
  // An unstartable program ends with no exit code and leaves no output, whatever `child` says.
  if (unstartable.count(program)) return {std::nullopt, false, "Permission denied"};
  // The compiler writes, or begins to write, its output; into a folder or special file it cannot.
  if (child.exit_code && !others.count(args.back())) existing.insert(args.back());
  return child;
}

std::optional<std::string> FakePlatform::ReadFile(const std::string& path, size_t limit,
                                                  int* error) {
  auto file = files.find(path);
  if (file == files.end()) {
    *error = ENOENT;
    return std::nullopt;
  }
  // A file exactly `limit` bytes long is still returned.
  if (file->second.size() > limit) {
    *error = EFBIG;
    return std::nullopt;
  }
  return file->second;
}

int FakePlatform::ReplaceFile(const std::string& path, std::string_view bytes, bool) {
  log.push_back("replace " + path);
  if (unwritable.count(path)) return EACCES;
  files[path] = std::string(bytes);
  existing.insert(path);
  return 0;
}

int FakePlatform::MakePrivateFolder(const std::string& folder) {
  // Not logged; the folder joins `others`, so PathExists is true and KindOf reports kOther.
  others.insert(folder);
  return 0;
}

RunnerSeams FakePlatform::runner() {
  // The download address is computed on each call, so `env` changes made before calling runner()
  // take effect.
  return {*this, *this, SiteAddress(GetEnv(kSiteBaseVariable), local_site_base, kDownloadPagePath)};
}

std::optional<std::string> FakePlatform::GetEnv(const std::string& name) {
  auto it = env.find(name);
  if (it == env.end()) return std::nullopt;
  return it->second;
}

bool FakePlatform::AskYesNo(const std::string& text, const std::string& caption) {
  log.push_back("ask " + caption + ": " + text);
  return answer_yes;
}

std::optional<std::string> FakePlatform::AskSavePath(const SaveDialogOptions& options) {
  log.push_back("save_dialog");
  save_dialogs.push_back(options);
  // The hook runs after the options are recorded and before `save_path` is returned.
  if (during_save_dialog) during_save_dialog();
  return save_path;
}

std::optional<std::string> FakePlatform::AskOpenPath(const OpenDialogOptions& options) {
  log.push_back("open_dialog");
  open_dialogs.push_back(options);
  return open_path;
}

}  // namespace vmx::host::testing
