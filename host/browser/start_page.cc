// Start page and batch mode from the command line.
#include "host/browser/start_page.h"

#include "host/runner/ascii.h"

namespace vmx::host {

StartPage ChooseStartPage(std::span<const std::string> args, std::string_view online_address) {
  StartPage page;
  // Only the first argument decides: "-BAT" and "-Bat" count, while "-batch" and "/bat" do not.
  if (!args.empty() && EqualsIgnoringAsciiCase(args[0], "-bat")) {
    page.batch_mode = true;
    page.is_local = true;
    // For example, {"-bat"} or {"-bat", ""} selects kDefaultBatchPage and marks it as the default;
    // a third argument is never read.
    page.default_page = args.size() < 2 || args[1].empty();
    page.address = page.default_page ? std::string(kDefaultBatchPage) : args[1];
  } else {
    page.address = online_address;
  }
  return page;
}

std::string AbsolutePath(std::string_view cwd, std::string_view path) {
  if (path.starts_with('/')) return std::string(path);
  std::string out(cwd);
  // Avoids a doubled slash: cwd "/" and "p.html" give "/p.html", not "//p.html".
  if (!out.ends_with('/')) out += '/';
  out += path;
  return out;
}

std::vector<std::string> LocalSiteFolders(
    std::string_view program_dir, std::string_view site_from_program,
    std::string_view build_root_from_program,
    const std::function<bool(const std::string& path)>& is_file) {
  std::vector<std::string> folders;
  if (!build_root_from_program.empty()) {
    const std::string root = AbsolutePath(program_dir, build_root_from_program);
    // The build-tree site comes first only when CMakeCache.txt is found in the build root:
    // "/src/build/host/app" with "../.." gives "/src/build/host/app/../../site".
    if (is_file(AbsolutePath(root, "CMakeCache.txt"))) folders.push_back(AbsolutePath(root, "site"));
  }
  folders.push_back(AbsolutePath(program_dir, site_from_program));
  return folders;
}

std::string LocalSiteFolder(std::span<const std::string> folders,
                            const std::function<bool(const std::string& path)>& is_folder) {
  for (const std::string& folder : folders) {
    if (is_folder(folder)) return folder;
  }
  // An empty list gives an empty string.
  return folders.empty() ? std::string() : folders.front();
}

std::string LocalPagePath(const StartPage& page, std::string_view cwd,
                          std::span<const std::string> site_folders,
                          const std::function<bool(const std::string& path)>& is_file) {
  std::string path = AbsolutePath(cwd, page.address);
  // A page the user named, or a default page found under cwd, is returned unchecked; only a
  // missing default page is looked for in each site folder in turn.
  if (!page.default_page || is_file(path)) return path;
  for (const std::string& folder : site_folders) {
    std::string candidate = AbsolutePath(folder, kSiteBatchPage);
    if (is_file(candidate)) return candidate;
  }
  return path;  // the page that is not there, for the view to say so
}

}  // namespace vmx::host
