// SiteObject: what the local site's own pages get from the host beside the external object, as
// `window.trelvanSite` (choose a photo, open and save a design, the last make's outcome, batch
// mode). Platform-free: its dialogs come from the Platform, its answers are JSON texts that the
// page's script turns into the values its promises resolve to.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "host/external/external.h"
#include "host/runner/platform.h"

namespace vmx::host {

struct SiteMethod {
  std::string_view name;  // as the page calls it (exact case, as a script's property is)
  size_t arguments;
};

// A call's answer: a JSON text when `ok`; else the reason, which the page's promise rejects with.
struct SiteAnswer {
  bool ok = false;
  std::string text;
};

class SiteObject {
 public:
  // `external` reports the outcome and the mode; `photo_folder` (PhotoCacheFolder) receives the
  // photos of opened frame files. All must outlive the object.
  SiteObject(Platform& platform, const CExternal& external, std::string photo_folder);

  // The method table; the page's script offers exactly these.
  static std::span<const SiteMethod> Methods();

  // Runs one method with the page's texts (UTF-8):
  //   choosePhoto()          -> {"address", "path", "name"} | null when cancelled
  //   openDesign()           -> {"kind": "xml", "name", "text"} |
  //                             {"kind": "vmf", "name", "text", "photoAddress", "notes"} | null
  //   saveDesign(text, name) -> {"path"} | null
  //   lastOutcome()          -> {"state": "none"|"made"|"failed"|"cancelled", "path", "code",
  //                              "message", "reason"}
  //   batchMode()            -> true | false
  //   listFonts()            -> ["family", ...], the installed fonts' names
  SiteAnswer Invoke(std::string_view name, std::span<const std::string> args);

 private:
  SiteAnswer ChoosePhoto();
  SiteAnswer OpenDesign();
  SiteAnswer SaveDesign(const std::string& text, const std::string& name);
  SiteAnswer LastOutcome() const;
  SiteAnswer ListFonts();

  Platform& platform_;
  const CExternal& external_;
  std::string photo_folder_;
};

// The name the save dialog offers for the page's suggestion: its last path component, with
// ".xml" added unless it ends so; "frame.xml" for a suggestion that is empty, "." or "..", holds
// control characters or is not UTF-8.
std::string SuggestedDesignName(std::string_view suggestion);

}  // namespace vmx::host
