// The operating system as the host's logic sees it, in three seams, one per client:
//   - FilesAndProcesses: what the compiler runner does on the machine (PosixPlatform);
//   - Dialogs: the questions the runner and the site object ask the user (the desktop's);
//   - Environment: the environment and the local site's place, for the application.
//
// The runner's decisions (address decoding, file names, argument vector, exit-code judgement, what
// to offer the user) are platform-free and tested against a recording fake; the desktop program
// supplies the real operations.
//
// All texts are UTF-8. Paths use "/" as separator.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vmx::host {

// How the runner wants the save dialog to behave; the dialog itself belongs to the platform.
struct SaveDialogOptions {
  std::string title;              // "" for the platform's own ("另存为")
  std::string initial_name;       // the name the dialog offers; "" for none
  std::string filter_name;        // the filter entry's text shown to the user
  std::string filter_pattern;     // the filter entry's glob pattern
  std::string default_extension;  // without the dot; appended when the typed name has no extension
                                  // (before the overwrite question, so the question names the
                                  // file that will really be written)
  bool confirm_overwrite = true;  // ask before an existing file is chosen
};

// An open dialog's filters, in the order offered; the first is chosen at first.
struct FileFilter {
  std::string name;                     // shown to the user
  std::vector<std::string> extensions;  // without the dot, matched in any ASCII case; none: all
};

struct OpenDialogOptions {
  std::string title;
  std::vector<FileFilter> filters;
};

enum class PathKind {
  kNothing,     // nothing there
  kFileOrLink,  // a regular file or a symbolic link (to anything, or dangling)
  kOther,       // a folder, a FIFO, a device or a socket
};

// How a child process ended.
struct ChildResult {
  std::optional<int> exit_code;  // nullopt: it could not be started
  bool cancelled = false;        // the user ended it before it ended by itself
  // Why it failed in its own words (the last line of its standard output that does not start
  // with "@"), or why it could not be started; may be "".
  std::string explanation;
};

class FilesAndProcesses {
 public:
  virtual ~FilesAndProcesses() = default;

  // A new folder for one compile's temporary files: private to the current user (mode 0700) and
  // under a name nobody could have prepared, so that neither another host process nor another
  // user can read, replace or block the files the runner writes there and then executes. nullopt,
  // with the reason in *failure, when no such folder can be made.
  virtual std::optional<std::string> MakeCompileFolder(std::string* failure) = 0;

  // Removes a folder MakeCompileFolder made, with everything in it.
  virtual void RemoveCompileFolder(const std::string& folder) = 0;

  // A millisecond counter that may wrap; the runner uses only its remainder modulo 100.
  virtual uint32_t TickCount() = 0;

  // The compiler program carried inside the host, byte for byte. Valid as long as the platform.
  // Empty when the host carries none.
  virtual std::span<const uint8_t> CompilerBytes() = 0;

  // The carried compiler as a program to start without a file of its own: the path of an
  // anonymous file in memory holding CompilerBytes(), made at the first call and kept, sealed,
  // as long as the platform. "" where the system offers none; the runner then writes the
  // compiler into the compile's folder, which a temporary folder mounted "noexec" will not run.
  virtual std::string CompilerInMemory() = 0;

  // Creates the file, or empties an existing one, and writes exactly `bytes` (no line-end
  // conversion). true only when every byte was written and the file was closed without error.
  virtual bool WriteFile(const std::string& path, std::span<const uint8_t> bytes) = 0;

  // As WriteFile, for a program about to be run: afterwards the file holds exactly `bytes`
  // (a longer old file is cut), has mode 0700, and no descriptor of it is open in this process
  // (an open writer makes exec fail with ETXTBSY). true only when all of that holds.
  virtual bool WriteExecutable(const std::string& path, std::span<const uint8_t> bytes) = 0;

  // true when a file or directory exists at `path`; false for an empty path.
  virtual bool PathExists(const std::string& path) = 0;

  // What stands at `path` itself (a symbolic link is not followed).
  virtual PathKind KindOf(const std::string& path) = 0;

  // true when both paths name one existing file, through links and hard links too.
  virtual bool SameFile(const std::string& a, const std::string& b) = 0;

  // Removes the file or symbolic link at `path`. The runner does not examine the outcome.
  virtual void DeleteFile(const std::string& path) = 0;

  // ---- The site object's files: errors are errno values ----

  // The whole regular file at `path`, at most `limit` bytes. nullopt with *error set on failure:
  // EFBIG when it holds more than `limit` bytes (or grows past it while read), EINVAL when it is
  // no regular file.
  virtual std::optional<std::string> ReadFile(const std::string& path, size_t limit,
                                              int* error) = 0;

  // Replaces the file at `path` (through a link, the file it leads to, and the link stays) with
  // `bytes` as a whole: written beside it under a name nobody else uses, synced, and renamed into
  // place once complete, so a failure leaves the old file as it was. An existing file keeps its
  // permissions; a new one is made as any new file is (the umask applies), or with mode 0600 when
  // `private_file`. 0, or the errno value of the failure.
  virtual int ReplaceFile(const std::string& path, std::string_view bytes,
                          bool private_file = false) = 0;

  // Makes `folder` and the folders above it that are missing, each private to the user; it must
  // end up a real folder of this user (not a link, not another's). 0, or the errno value.
  virtual int MakePrivateFolder(const std::string& folder) = 0;

  // Starts `program` as a separate process with exactly these arguments (the child's argv[0] is
  // `program`, followed by `args`; no shell, no splitting of texts), without a window, and waits
  // until it has ended. The child gets standard input and standard error from the host and no
  // other descriptor of it; its standard output is read for the explanation of a failure. The
  // wait has no time limit, but the desktop lets the user cancel it.
  virtual ChildResult RunChild(const std::string& program,
                               const std::vector<std::string>& args) = 0;

  // The folder the photo editor is installed in, as registered in the user's settings file
  // ("Install Path"); "" when the file, the section or the value is missing.
  virtual std::string EditorInstallPath() = 0;

  // Writes one diagnostic line (the text carries no line end) where a developer can see it:
  // standard error.
  virtual void DebugOutput(const std::string& text) = 0;

  // Opens a file with the program the desktop associates with its type, or an address in the
  // default browser. Does not wait for that program; the runner does not examine the outcome.
  virtual void OpenWithDefaultApp(const std::string& file_or_address) = 0;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // A modal question with the buttons Yes and No, no icon, `caption` as its title. It is modal to
  // the main window, so the page's menu stays out of reach while its call waits. true for Yes;
  // closing the box any other way counts as No.
  virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;

  // The application's error box: one OK button, a warning icon, the application title as its
  // caption, modal to the main window. Returns when the user has dismissed it.
  virtual void ShowError(const std::string& text) = 0;

  // A modal save dialog over the main window. Returns the full path of
  // the file the user confirmed (default extension already applied), or nullopt when cancelled.
  virtual std::optional<std::string> AskSavePath(const SaveDialogOptions& options) = 0;

  // A modal open dialog over the main window for one existing local file. Its full path, or
  // nullopt when cancelled.
  virtual std::optional<std::string> AskOpenPath(const OpenDialogOptions& options) = 0;

  // The font families installed, sorted, each once; none where the platform cannot list them.
  virtual std::vector<std::string> FontFamilies() { return {}; }
};

class Environment {
 public:
  virtual ~Environment() = default;

  // The value of an environment variable; nullopt when it is not set.
  virtual std::optional<std::string> GetEnv(const std::string& name) = 0;

  // The file: address of the local site's folder installed with the host, where the site's
  // addresses lead when neither the build nor the environment names another site.
  virtual std::string LocalSiteBase() = 0;
};

}  // namespace vmx::host
