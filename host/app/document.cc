// Document file, title and caption.
#include "host/app/document.h"

#include "host/runner/ascii.h"

namespace vmx::host {

std::optional<std::string> DocumentFileArgument(std::span<const std::string> args) {
  for (const std::string& arg : args) {
    // Only a leading "-" marks a switch, so an absolute path such as "/srv/batch.html" counts as
    // the file, and empty arguments are skipped.
    if (!arg.empty() && arg[0] != '-') return arg;
  }
  return std::nullopt;
}

std::optional<std::string> DesignFileArgument(
    std::span<const std::string> args, const std::function<bool(const std::string&)>& is_file) {
  // Exactly one argument is required; five characters is the least that leaves a name before a
  // four-character extension, so ".vmf" alone is rejected while "a.vmf" passes.
  if (args.size() != 1 || args[0].size() < 5 || args[0][0] == '-') return std::nullopt;
  std::string_view extension = std::string_view(args[0]).substr(args[0].size() - 4);
  if (!EqualsIgnoringAsciiCase(extension, ".vmf") && !EqualsIgnoringAsciiCase(extension, ".xml")) {
    return std::nullopt;
  }
  if (!is_file(args[0])) return std::nullopt;
  return args[0];
}

std::string DocumentTitle(const std::optional<std::string>& file) {
  if (!file) return std::string(kNewDocumentTitle);
  size_t slash = file->find_last_of('/');
  // "/srv/pages/batch.html" has its last slash at index 10, so the title is "batch.html"; without
  // a slash the whole argument is the title.
  return slash == std::string::npos ? *file : file->substr(slash + 1);
}

std::string WindowCaption(std::string_view document_title) {
  std::string caption(document_title);
  caption += " - ";
  caption += kFrameTitle;
  return caption;
}

}  // namespace vmx::host
