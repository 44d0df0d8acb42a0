// The compiler runner: turns the page's definition text and photo address into a frame file by
// running the carried compiler, then offers the result to the photo editor.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/runner/platform.h"

namespace vmx::host {

inline constexpr std::string_view kTempDefinitionName = "vimoxvmf.xml";
inline constexpr std::string_view kEditorProgramName = "vimox.exe";

// What became of the last make, for the page to show: the frame file made, or why not.
enum class MakeState { kNone, kMade, kFailed, kCancelled };

struct MakeOutcome {
  MakeState state = MakeState::kNone;
  std::string path;  // the frame file made, or the one the make was for ("" before it was known)
  // A failure's numbered message ("场景制作产生错误 5!") and its number; for a compile the user
  // cancelled, those of the failure it counts as. 0 and "" otherwise.
  int code = 0;
  std::string message;
  std::string reason;  // the compiler's own last line, or the host's reason
};

// What a compile needs: the machine's files and processes, the user's dialogs, and where the
// editor's download page is (the second question after a compile leads there).
struct RunnerSeams {
  FilesAndProcesses& files;
  Dialogs& dialogs;
  std::string download_page;
};

// Arguments arrive as the page's texts. The definition ends at its first zero byte, as a C string
// would; a photo address whose path holds a zero byte (raw or escaped as %00) and a batch name
// with one are refused. A photo that is missing is named below message 3.

// The interactive form: errors in the application's error box, a save dialog for the output, and
// afterwards the offer to open the frame file. Always returns 0: the page learns the outcome only
// from `outcome` (when given), which a page of the local site may read.
int32_t FinishMake(const RunnerSeams& seams, std::string_view definition, std::string_view photo_address,
                   MakeOutcome* outcome = nullptr);

// The batch form, without any dialog: the output goes beside the photo as `name` + ".vmf" and
// errors go to the debug output. Returns -1 without doing anything when `batch_mode` is off,
// otherwise 0 whatever happened. A name that is empty, "." or "..", or holds a "/" or a zero byte
// is refused before anything is written.
// `outcome` is left as it was when batch mode is off.
int32_t FinishMakeBat(const RunnerSeams& seams, bool batch_mode, std::string_view name,
                      std::string_view definition, std::string_view photo_address,
                      MakeOutcome* outcome = nullptr);

// The compile steps behind the two forms, once the photo path is known to exist. 0 on success,
// -1 on any failure or cancel, as `outcome` (when given) tells. Each compile runs in a private folder of its own, removed when it
// ends; an output path that names the photo is refused before anything is touched, and only a
// file or a link standing at the output path is ever removed.
int32_t MakeFrame(const RunnerSeams& seams, std::string_view definition, const std::string& photo_path,
                  MakeOutcome* outcome = nullptr);
int32_t MakeFrameBat(const RunnerSeams& seams, std::string_view name, std::string_view definition,
                     const std::string& photo_path, MakeOutcome* outcome = nullptr);

// The name the save dialog of a make offers: the definition's header <name> when it is plain text,
// else the photo's name, with ".vmf"; "" when neither gives one. Characters a file name cannot
// hold become "_".
std::string SuggestedFrameName(std::string_view definition, std::string_view photo_path);

// Writes the carried compiler to `path` as a program. false when there are no bytes to write or
// the platform could not write all of them.
bool WriteCompilerFile(FilesAndProcesses& files, const std::string& path);

// true when the photo editor's program exists in its registered folder.
bool IsPhotoEditorInstalled(FilesAndProcesses& files);

// The temporary compiler's name for a tick count: "vmxmk0.exe" to "vmxmk99.exe".
std::string TempCompilerName(uint32_t tick_count);

}  // namespace vmx::host
