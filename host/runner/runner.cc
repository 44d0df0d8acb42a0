// The compiler runner's steps, in the order the user experiences them.
#include "host/runner/runner.h"

#include <optional>
#include <vector>

#include "host/runner/texts.h"
#include "host/runner/paths.h"
#include "host/runner/site.h"
#include "host/runner/url_decode.h"

namespace vmx::host {
namespace {

// Where failures go: the interactive form shows them, the batch form must never block on a box.
enum class Report { kErrorBox, kDebugOutput };

// A numbered message, with what explains it below: the compiler's own words, or the host's
// reason; "" when the number says it all.
struct Failure {
  std::string_view message;
  std::string explanation;
  bool cancelled = false;  // the user ended the compile
};

// The number of a numbered message: the digits before its "!".
int MessageNumber(std::string_view message) {
  size_t end = message.find_last_of("0123456789");
  if (end == std::string_view::npos) return 0;
  size_t start = message.find_last_not_of("0123456789", end);
  start = start == std::string_view::npos ? 0 : start + 1;
  int number = 0;
  for (char c : message.substr(start, end + 1 - start)) number = number * 10 + (c - '0');
  return number;
}

void Record(MakeOutcome* outcome, MakeOutcome value) {
  if (outcome) *outcome = std::move(value);
}

MakeOutcome Failed(const Failure& failure, std::string path) {
  return {failure.cancelled ? MakeState::kCancelled : MakeState::kFailed, std::move(path),
          MessageNumber(failure.message), std::string(failure.message), failure.explanation};
}

// The explanation also goes to the debug output, where a developer or a test reads it.
void ReportError(const RunnerSeams& seams, Report report, const Failure& failure) {
  if (report == Report::kDebugOutput) seams.files.DebugOutput(std::string(failure.message));
  if (!failure.explanation.empty()) seams.files.DebugOutput(failure.explanation);
  if (report == Report::kErrorBox) {
    std::string text(failure.message);
    if (!failure.explanation.empty()) text += "\n" + failure.explanation;
    seams.dialogs.ShowError(text);
  }
}

// `pattern` with its "%s" replaced by `argument`.
std::string WithArgument(std::string_view pattern, std::string_view argument) {
  std::string text(pattern);
  size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, argument);
  return text;
}

std::string_view UpToZero(std::string_view text) { return text.substr(0, text.find('\0')); }

// A text for a person to read, its zero bytes shown as "\0".
std::string ShownWithZeros(std::string_view text) {
  std::string shown(text);
  for (size_t at = shown.find('\0'); at != std::string::npos; at = shown.find('\0', at)) {
    shown.replace(at, 1, "\\0");
  }
  return shown;
}

// The photo path the address names, once it has passed the checks; else the failing check.
std::optional<std::string> CheckedPhotoPath(FilesAndProcesses& platform, std::string_view definition,
                                            std::string_view photo_address, Failure* failure) {
  if (definition.empty()) {
    *failure = {kErrorEmptyDefinition, ""};
    return std::nullopt;
  }
  std::string decoded = UrlDecoded(photo_address);
  std::optional<std::string> path = PhotoPathFromAddress(decoded);
  if (!path) {
    *failure = {kErrorNotFileAddress, ""};
    return std::nullopt;
  }
  // A zero byte would cut the path short and another file would be compiled: refused, as a name
  // holding one is.
  if (path->find('\0') != std::string::npos) {
    *failure = {kErrorNoPhoto, WithArgument(kReasonPhotoPathHasZero, ShownWithZeros(*path))};
    return std::nullopt;
  }
  if (path->empty() || !platform.PathExists(*path)) {
    *failure = {kErrorNoPhoto, WithArgument(kReasonNoPhoto, path->empty() ? decoded : *path)};
    return std::nullopt;
  }
  return path;
}

// A batch name must stay a file name inside the photo's folder.
bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// The compile's private folder, removed with everything in it when the compile ends, however it
// ends: a cancelled dialog, a failure or success leave nothing behind.
class CompileFolder {
 public:
  explicit CompileFolder(FilesAndProcesses& platform) : platform_(platform) {
    path_ = platform.MakeCompileFolder(&failure_);
  }
  ~CompileFolder() {
    if (path_) platform_.RemoveCompileFolder(*path_);
  }
  CompileFolder(const CompileFolder&) = delete;
  CompileFolder& operator=(const CompileFolder&) = delete;

  const std::optional<std::string>& path() const { return path_; }
  const std::string& failure() const { return failure_; }

 private:
  FilesAndProcesses& platform_;
  std::optional<std::string> path_;
  std::string failure_;
};

struct TempFiles {
  std::string folder;
  std::string definition;
  std::string compiler;
  bool compiler_in_memory = false;
};

// The compiler written into the compile's folder as a program; false when it cannot be.
bool WriteCompilerCopy(FilesAndProcesses& platform, TempFiles* files) {
  files->compiler = JoinPath(files->folder, TempCompilerName(platform.TickCount()));
  files->compiler_in_memory = false;
  return WriteCompilerFile(platform, files->compiler);
}

// Writes the definition file into the compile's folder, and the temporary compiler beside it
// unless the compiler can run from memory (a temporary folder may be mounted "noexec"). Without
// the folder or the definition, nothing can be compiled: both are message 6, as a compiler that
// cannot be written is, with the reason below.
std::optional<Failure> WriteTempFiles(FilesAndProcesses& platform, const CompileFolder& folder,
                                      std::string_view definition, TempFiles* files) {
  if (!folder.path()) {
    return Failure{kErrorCompilerNotWritten,
                   WithArgument(kReasonNoCompileFolder, folder.failure())};
  }
  files->folder = *folder.path();
  files->definition = JoinPath(files->folder, kTempDefinitionName);
  // The compiler reads the file as a C string, so the terminating zero goes with it.
  std::vector<uint8_t> bytes(definition.begin(), definition.end());
  bytes.push_back(0);
  if (!platform.WriteFile(files->definition, bytes)) {
    return Failure{kErrorCompilerNotWritten, std::string(kReasonDefinitionNotWritten)};
  }
  files->compiler = platform.CompilerInMemory();
  files->compiler_in_memory = !files->compiler.empty();
  if (!files->compiler_in_memory && !WriteCompilerCopy(platform, files)) {
    return Failure{kErrorCompilerNotWritten, ""};
  }
  return std::nullopt;
}

// Only a file or a link is ever removed from the output path: a folder or a special file the user
// named is left for the compiler to refuse or to write into.
void ClearOutput(FilesAndProcesses& platform, const std::string& output_path) {
  if (platform.KindOf(output_path) == PathKind::kFileOrLink) platform.DeleteFile(output_path);
}

// Clears the output path, runs the compiler and judges its outcome; nullopt when the frame file
// was made.
std::optional<Failure> RunCompiler(FilesAndProcesses& platform, TempFiles& files,
                                   const std::string& photo_path, const std::string& output_path) {
  // Clearing the output would destroy the photo itself, and make no frame.
  if (platform.SameFile(output_path, photo_path)) {
    return Failure{kErrorCompileFailed, WithArgument(kReasonOutputIsPhoto, output_path)};
  }
  // A stale file must not pass for the result of this compile.
  ClearOutput(platform, output_path);
  const std::vector<std::string> args{"-if", files.definition, "-ii", photo_path, "-o",
                                      output_path};
  ChildResult result = platform.RunChild(files.compiler, args);
  // A system that will not start a program from memory (a security policy) may still start the
  // copy written the way it always was.
  if (!result.exit_code && files.compiler_in_memory) {
    if (!WriteCompilerCopy(platform, &files)) return Failure{kErrorCompilerNotWritten, ""};
    result = platform.RunChild(files.compiler, args);
  }
  if (!result.exit_code) {
    return Failure{kErrorCompileFailed,
                   WithArgument(kReasonCompilerNotStarted, result.explanation)};
  }
  if (result.cancelled || *result.exit_code != 0) {
    // A compiler that was ended, or died of a signal, cannot remove what it began to write.
    ClearOutput(platform, output_path);
    return Failure{kErrorCompileFailed,
                   result.cancelled ? std::string(kReasonCancelled) : result.explanation,
                   result.cancelled};
  }
  return std::nullopt;
}

// One compile in a folder of its own, removed before anything is reported: an error box may stay
// open for long. `output_path` gives the output once the temporary files are written (the
// interactive form asks for it then); nullopt from it ends the compile without a message, as
// cancelled. true when the frame file was made.
template <typename OutputPath>
bool Compile(const RunnerSeams& seams, Report report, std::string_view definition,
             const std::string& photo_path, OutputPath output_path, MakeOutcome* outcome) {
  std::optional<Failure> failure;
  std::string output;
  {
    FilesAndProcesses& platform = seams.files;
    CompileFolder folder(platform);
    TempFiles files;
    failure = WriteTempFiles(platform, folder, definition, &files);
    if (!failure) {
      std::optional<std::string> chosen = output_path();
      if (!chosen) {
        Record(outcome, {MakeState::kCancelled, "", 0, "", ""});
        return false;
      }
      output = *chosen;
      failure = RunCompiler(platform, files, photo_path, output);
    }
  }
  if (failure) {
    Record(outcome, Failed(*failure, output));
    ReportError(seams, report, *failure);
    return false;
  }
  Record(outcome, {MakeState::kMade, output, 0, "", ""});
  return true;
}

}  // namespace

std::string TempCompilerName(uint32_t tick_count) {
  return "vmxmk" + std::to_string(tick_count % 100) + ".exe";
}

bool WriteCompilerFile(FilesAndProcesses& platform, const std::string& path) {
  std::span<const uint8_t> bytes = platform.CompilerBytes();
  if (bytes.empty()) return false;
  return platform.WriteExecutable(path, bytes);
}

bool IsPhotoEditorInstalled(FilesAndProcesses& platform) {
  // A missing registration leaves the folder empty, so the test is made at the root.
  return platform.PathExists(JoinPath(platform.EditorInstallPath(), kEditorProgramName));
}

namespace {

// The text between `open` and `close` within `text`, or nothing.
std::optional<std::string_view> Between(std::string_view text, std::string_view open,
                                        std::string_view close) {
  size_t start = text.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  start += open.size();
  size_t end = text.find(close, start);
  if (end == std::string_view::npos) return std::nullopt;
  return text.substr(start, end - start);
}

std::string Trimmed(std::string_view text) {
  constexpr std::string_view kBlank = " \t\r\n";
  size_t start = text.find_first_not_of(kBlank);
  if (start == std::string_view::npos) return "";
  return std::string(text.substr(start, text.find_last_not_of(kBlank) - start + 1));
}

}  // namespace

std::string SuggestedFrameName(std::string_view definition, std::string_view photo_path) {
  std::string name;
  // Only a plain name is taken: one written with markup or references is left to the photo.
  std::optional<std::string_view> header = Between(definition, "<header>", "</header>");
  std::optional<std::string_view> own = header ? Between(*header, "<name>", "</name>") : std::nullopt;
  if (own && own->find_first_of("<&") == std::string_view::npos) name = Trimmed(*own);
  if (name.empty()) {
    std::string_view base = photo_path.substr(photo_path.find_last_of('/') + 1);
    size_t dot = base.find_last_of('.');
    name = Trimmed(dot == std::string_view::npos || dot == 0 ? base : base.substr(0, dot));
  }
  if (name.empty() || name == "." || name == "..") return "";
  for (char& c : name) {
    if (c == '/' || static_cast<unsigned char>(c) < 0x20) c = '_';
  }
  return name + ".vmf";
}

int32_t MakeFrame(const RunnerSeams& seams, std::string_view definition,
                  const std::string& photo_path, MakeOutcome* outcome) {
  std::optional<std::string> output_path;
  auto ask = [&] {
    SaveDialogOptions options;
    options.initial_name = SuggestedFrameName(definition, photo_path);
    options.filter_name = ".vmf";
    options.filter_pattern = "*.vmf";
    options.default_extension = "vmf";
    options.confirm_overwrite = true;
    output_path = seams.dialogs.AskSavePath(options);
    return output_path;
  };
  if (!Compile(seams, Report::kErrorBox, definition, photo_path, ask, outcome)) return -1;

  const std::string caption(kQuestionCaption);
  if (IsPhotoEditorInstalled(seams.files)) {
    // The desktop's association for ".vmf" hands the file to the editor.
    if (seams.dialogs.AskYesNo(std::string(kQuestionApplyNow), caption)) {
      seams.files.OpenWithDefaultApp(*output_path);
    }
  } else if (seams.dialogs.AskYesNo(std::string(kQuestionDownloadEditor), caption)) {
    seams.files.OpenWithDefaultApp(seams.download_page);
  }
  return 0;
}

int32_t MakeFrameBat(const RunnerSeams& seams, std::string_view name, std::string_view definition,
                     const std::string& photo_path, MakeOutcome* outcome) {
  // Checked before anything is written: a name with a "/" would put the frame file, and delete
  // what stood there, anywhere the user can write.
  if (!IsPlainName(name)) {
    Failure failure{kErrorCompileFailed, WithArgument(kReasonBadBatchName, ShownWithZeros(name))};
    Record(outcome, Failed(failure, ""));
    ReportError(seams, Report::kDebugOutput, failure);
    return -1;
  }
  std::string output_path = JoinPath(RemoveFileSpec(photo_path), std::string(name) + ".vmf");
  auto beside_photo = [&] { return std::optional<std::string>(output_path); };
  return Compile(seams, Report::kDebugOutput, definition, photo_path, beside_photo, outcome)
             ? 0
             : -1;
}

int32_t FinishMake(const RunnerSeams& seams, std::string_view definition,
                   std::string_view photo_address, MakeOutcome* outcome) {
  definition = UpToZero(definition);
  Failure failure;
  std::optional<std::string> photo_path =
      CheckedPhotoPath(seams.files, definition, photo_address, &failure);
  if (photo_path) {
    MakeFrame(seams, definition, *photo_path, outcome);
  } else {
    Record(outcome, Failed(failure, ""));
    ReportError(seams, Report::kErrorBox, failure);
  }
  return 0;
}

int32_t FinishMakeBat(const RunnerSeams& seams, bool batch_mode, std::string_view name,
                      std::string_view definition, std::string_view photo_address,
                      MakeOutcome* outcome) {
  if (!batch_mode) return -1;
  definition = UpToZero(definition);
  Failure failure;
  std::optional<std::string> photo_path =
      CheckedPhotoPath(seams.files, definition, photo_address, &failure);
  // The name is passed whole: one that a zero byte would cut short is refused, not shortened.
  if (photo_path) {
    MakeFrameBat(seams, name, definition, *photo_path, outcome);
  } else {
    Record(outcome, Failed(failure, ""));
    ReportError(seams, Report::kDebugOutput, failure);
  }
  return 0;
}

}  // namespace vmx::host
