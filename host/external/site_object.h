// SiteObject: what the local site's own pages get from the host beside the external object, as
// `window.trelvanSite` (choose a photo, open and save a design, the last make's outcome, batch
// mode, the design's preview and checks). Platform-free: its dialogs come from the Dialogs seam, its answers are JSON texts that the
// page's script turns into the values its promises resolve to.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/external/external.h"
#include "host/external/latest_work.h"
#include "host/external/preview.h"
#include "host/external/site_answer.h"
#include "host/runner/platform.h"

namespace vmx::host {

class SiteObject;

// One row of the method table: the name the page calls (exact case, as a script's property is),
// its argument count and what runs it: `run` answers at once; `start`, for a method that answers
// later, answers through the reply it is given unless it answers at once (refusals). A new
// method is one row and its handler: the bridge's scripts and the host's checks take the table as
// it is.
struct SiteMethod {
  std::string_view name;
  size_t arguments;
  SiteAnswer (SiteObject::*run)(std::span<const std::string> args);
  SiteAnswer (SiteObject::*start)(std::span<const std::string> args, SiteReply later) = nullptr;
};

class SiteObject {
 public:
  // `external` reports the outcome and the mode; `photo_folder` (PhotoCacheFolder) receives the
  // photos of opened frame files and of chosen photos, which previews are drawn from; `drawer`
  // draws them through `work`, and `check_work` checks definitions meanwhile (each runs one piece
  // at a time, and a check need not wait for a drawing). All must outlive the object.
  SiteObject(Dialogs& dialogs, FilesAndProcesses& files, const CExternal& external,
             std::string photo_folder, BackgroundWork& work, PreviewDrawer& drawer,
             BackgroundWork& check_work);
  SiteObject(const SiteObject&) = delete;
  SiteObject& operator=(const SiteObject&) = delete;

  // The method table; the page's script offers exactly these.
  static std::span<const SiteMethod> Methods();

  // The design file (an absolute path) the program was started to open: the page takes it once
  // with pendingDesign, as if the user had chosen it in the open dialog.
  void OfferDesign(std::string path) { pending_design_ = std::move(path); }

  // Runs one method with the page's texts (UTF-8):
  //   choosePhoto()          -> {"address", "path", "name", "photo"} | null when cancelled
  //   openDesign()           -> {"kind": "xml", "name", "text"} |
  //                             {"kind": "vmf", "name", "text", "photoAddress", "photo", "notes"} |
  //                             null
  //                             ("photo": the photo's key in the cache, for renderPreview; absent
  //                             when it could not be put there)
  //   saveDesign(text, name) -> {"path"} | null
  //   lastOutcome()          -> {"state": "none"|"made"|"failed"|"cancelled", "path", "code",
  //                              "message", "reason"}
  //   batchMode()            -> true | false
  //   listFonts()            -> ["family", ...], the installed fonts' names
  //   pendingDesign()        -> as openDesign, for the file the program was started with; null
  //                             when there is none or it was taken already
  //   renderPreview(text, photo, fit, frame) -> later, see RenderPreview and PreviewQueue
  //   previewLimits()        -> {"minFit", "maxFit", "maxFrame", "maxPhotoBytes"}: what
  //                             renderPreview takes, and the largest photo a preview is drawn from
  //   checkDefinition(text, language) -> later, see CheckDefinition; the newest check only
  // A method that answers later answers `pending` and then through `later`.
  SiteAnswer Invoke(std::string_view name, std::span<const std::string> args,
                    SiteReply later = nullptr);

 private:
  SiteAnswer ChoosePhoto(std::span<const std::string> args);
  SiteAnswer OpenDesign(std::span<const std::string> args);
  SiteAnswer SaveDesign(std::span<const std::string> args);
  SiteAnswer LastOutcome(std::span<const std::string> args);
  SiteAnswer BatchMode(std::span<const std::string> args);
  SiteAnswer ListFonts(std::span<const std::string> args);
  SiteAnswer PendingDesign(std::span<const std::string> args);
  SiteAnswer Opened(const std::string& path);
  SiteAnswer StartPreview(std::span<const std::string> args, SiteReply later);
  SiteAnswer PreviewLimits(std::span<const std::string> args);
  SiteAnswer StartCheck(std::span<const std::string> args, SiteReply later);
  std::optional<std::string> CachedCopy(const std::string& path);

  static constexpr SiteMethod kMethods[] = {
      {"choosePhoto", 0, &SiteObject::ChoosePhoto},
      {"openDesign", 0, &SiteObject::OpenDesign},
      {"saveDesign", 2, &SiteObject::SaveDesign},
      {"lastOutcome", 0, &SiteObject::LastOutcome},
      {"batchMode", 0, &SiteObject::BatchMode},
      {"listFonts", 0, &SiteObject::ListFonts},
      {"pendingDesign", 0, &SiteObject::PendingDesign},
      {"renderPreview", 4, nullptr, &SiteObject::StartPreview},
      {"previewLimits", 0, &SiteObject::PreviewLimits},
      {"checkDefinition", 2, nullptr, &SiteObject::StartCheck},
  };

  Dialogs& dialogs_;
  FilesAndProcesses& files_;
  const CExternal& external_;
  std::string photo_folder_;
  std::optional<std::string> pending_design_;
  PreviewQueue previews_;
  LatestWork checks_;
};

// The name the save dialog offers for the page's suggestion: its last path component, with
// ".xml" added unless it ends so; "frame.xml" for a suggestion that is empty, "." or "..", holds
// control characters or is not UTF-8.
std::string SuggestedDesignName(std::string_view suggestion);

}  // namespace vmx::host
