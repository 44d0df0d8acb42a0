// Which page the host shows and whether it runs in batch mode, chosen from the command line.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vmx::host {

// The local batch page used when "-bat" names no page. Relative: it resolves against the current
// directory, as every local page given on the command line does.
inline constexpr std::string_view kDefaultBatchPage = "../../../html/zuvuzedu_ol_bat.html";
// The batch page's place in the local site's folder.
inline constexpr std::string_view kSiteBatchPage = "html/zuvuzedu_ol_bat.html";

struct StartPage {
  bool batch_mode = false;
  // The online page's address, or a local page exactly as the command line gave it.
  std::string address;
  bool is_local = false;      // true: `address` is a file path still to be resolved
  bool default_page = false;  // true: `address` is kDefaultBatchPage, as no page was given
};

// `args` are the arguments after the program name. Batch mode needs "-bat" (ASCII letters in any
// case) as the first argument; the page is then the second argument unchanged, or the default
// batch page when it is empty or absent. Anything else shows `online_address`.
StartPage ChooseStartPage(std::span<const std::string> args, std::string_view online_address);

// `path` made absolute against `cwd` (an absolute path stays as it is). The result is not
// normalised; "." and ".." stay for the web view's address parsing to resolve.
std::string AbsolutePath(std::string_view cwd, std::string_view path);

// Where the local site's folder may be, in the order to look: when the program runs from the
// folder it was built in, the built site (with its generated catalogue) in the site folder of
// the build's top folder, `build_root_from_program` from the program's folder, which is known
// for a build's by holding CMake's cache (`is_file` tells); then the installed one,
// `site_from_program` (relative, e.g. "../share/trelvan/site") from the program's folder. Both
// are relative so that the program names no folder of the machine that built it.
std::vector<std::string> LocalSiteFolders(
    std::string_view program_dir, std::string_view site_from_program,
    std::string_view build_root_from_program,
    const std::function<bool(const std::string& path)>& is_file);

// The local site's folder: the first of `folders` that `is_folder` finds, else the first (a site
// that is missing makes its pages fail to load, which the view then says).
std::string LocalSiteFolder(std::span<const std::string> folders,
                            const std::function<bool(const std::string& path)>& is_folder);

// The local page's path, made absolute against `cwd`. The default batch page keeps its place
// relative to the current folder first; when no file is there, the first site folder that holds
// the batch page gives it (an installed program started from anywhere, or one in its build tree).
std::string LocalPagePath(const StartPage& page, std::string_view cwd,
                          std::span<const std::string> site_folders,
                          const std::function<bool(const std::string& path)>& is_file);

}  // namespace vmx::host
