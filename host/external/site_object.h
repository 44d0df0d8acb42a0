// SiteObject: what the local site's own pages get from the host beside the external object, as
// `window.trelvanSite` (choose a photo, open and save a design, the last make's outcome, batch
// mode). Platform-free: its dialogs come from the Dialogs seam, its answers are JSON texts that the
// page's script turns into the values its promises resolve to.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/external/external.h"
#include "host/runner/platform.h"

namespace vmx::host {

// A call's answer: a JSON text when `ok`; else the reason, which the page's promise rejects with.
struct SiteAnswer {
  bool ok = false;
  std::string text;
};

class SiteObject;

// One row of the method table: the name the page calls (exact case, as a script's property is),
// its argument count and what runs it. A new method is one row and its handler: the bridge's
// scripts and the host's checks take the table as it is.
struct SiteMethod {
  std::string_view name;
  size_t arguments;
  SiteAnswer (SiteObject::*run)(std::span<const std::string> args);
};

class SiteObject {
 public:
  // `external` reports the outcome and the mode; `photo_folder` (PhotoCacheFolder) receives the
  // photos of opened frame files. All must outlive the object.
  SiteObject(Dialogs& dialogs, FilesAndProcesses& files, const CExternal& external,
             std::string photo_folder);
  SiteObject(const SiteObject&) = delete;
  SiteObject& operator=(const SiteObject&) = delete;

  // The method table; the page's script offers exactly these.
  static std::span<const SiteMethod> Methods();

  // The design file (an absolute path) the program was started to open: the page takes it once
  // with pendingDesign, as if the user had chosen it in the open dialog.
  void OfferDesign(std::string path) { pending_design_ = std::move(path); }

  // Runs one method with the page's texts (UTF-8):
  //   choosePhoto()          -> {"address", "path", "name"} | null when cancelled
  //   openDesign()           -> {"kind": "xml", "name", "text"} |
  //                             {"kind": "vmf", "name", "text", "photoAddress", "notes"} | null
  //   saveDesign(text, name) -> {"path"} | null
  //   lastOutcome()          -> {"state": "none"|"made"|"failed"|"cancelled", "path", "code",
  //                              "message", "reason"}
  //   batchMode()            -> true | false
  //   listFonts()            -> ["family", ...], the installed fonts' names
  //   pendingDesign()        -> as openDesign, for the file the program was started with; null
  //                             when there is none or it was taken already
  SiteAnswer Invoke(std::string_view name, std::span<const std::string> args);

 private:
  SiteAnswer ChoosePhoto(std::span<const std::string> args);
  SiteAnswer OpenDesign(std::span<const std::string> args);
  SiteAnswer SaveDesign(std::span<const std::string> args);
  SiteAnswer LastOutcome(std::span<const std::string> args);
  SiteAnswer BatchMode(std::span<const std::string> args);
  SiteAnswer ListFonts(std::span<const std::string> args);
  SiteAnswer PendingDesign(std::span<const std::string> args);
  SiteAnswer Opened(const std::string& path);

  static constexpr SiteMethod kMethods[] = {
      {"choosePhoto", 0, &SiteObject::ChoosePhoto},
      {"openDesign", 0, &SiteObject::OpenDesign},
      {"saveDesign", 2, &SiteObject::SaveDesign},
      {"lastOutcome", 0, &SiteObject::LastOutcome},
      {"batchMode", 0, &SiteObject::BatchMode},
      {"listFonts", 0, &SiteObject::ListFonts},
      {"pendingDesign", 0, &SiteObject::PendingDesign},
  };

  Dialogs& dialogs_;
  FilesAndProcesses& files_;
  const CExternal& external_;
  std::string photo_folder_;
  std::optional<std::string> pending_design_;
};

// The name the save dialog offers for the page's suggestion: its last path component, with
// ".xml" added unless it ends so; "frame.xml" for a suggestion that is empty, "." or "..", holds
// control characters or is not UTF-8.
std::string SuggestedDesignName(std::string_view suggestion);

}  // namespace vmx::host
