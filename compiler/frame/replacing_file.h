// The file a compile writes until it is complete: a temporary file beside the destination that
// replaces it in one step, so that a compile killed or failing halfway never leaves a partial
// frame at the destination, and a power loss leaves the old file or the new one.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

namespace vmx {

// Temporary files are named "<destination name><kTemporaryInfix><six letters or digits>", so
// that those a killed compile leaves behind can be found and removed.
inline constexpr std::string_view kTemporaryInfix = ".vmxmk-";

// How finished files reach the disk when many are finished close together (the request server):
// each waits for a flush that it shares with the others, so one sync serves many files. Without
// one, a file syncs itself.
class SyncGroup {
 public:
  virtual ~SyncGroup() = default;
  // Puts the written content of `fd` on the disk; false when that failed.
  virtual bool sync_data(int fd) = 0;
  // Puts the entries of `folder` (a rename just made in it) on the disk.
  virtual bool sync_folder(const std::string& folder) = 0;
};

class ReplacingFile {
 public:
  // Where to write the new content of `path`; null (with errno set) when nothing can be opened.
  // A symbolic link is followed, so the file it names is replaced and the link stays. A path that
  // exists and is not a regular file (/dev/null, a FIFO) is written in place, as is one whose
  // folder refuses new files while the file itself may be written. An existing file that may not
  // be written is refused, as opening it for writing would be.
  // With `group`, commit shares its syncs with other files and also syncs the folder.
  static std::unique_ptr<ReplacingFile> open(const std::string& path, SyncGroup* group = nullptr);
  // Removes the temporary file unless it was committed.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Read and write, close-on-exec; owned by this object.
  int fd() const { return fd_; }
  bool in_place() const { return temporary_.empty(); }

  // Flushes the content to the disk and renames it over the destination (it already carries the
  // permission bits of the file it replaces); with a SyncGroup, the folder's new entry is synced
  // too. False when a step fails; the temporary file is then gone and the destination untouched
  // (a failed folder sync after the rename also counts as failure).
  bool commit();

 private:
  ReplacingFile(int fd, std::string temporary, std::string destination, SyncGroup* group)
      : fd_(fd),
        temporary_(std::move(temporary)),
        destination_(std::move(destination)),
        group_(group) {}
  static std::unique_ptr<ReplacingFile> open_in_place(const std::string& path);

  int fd_;
  std::string temporary_;    // empty when writing in place
  std::string destination_;  // the regular file (after links) that commit replaces
  SyncGroup* group_;
  bool committed_ = false;
};

}  // namespace vmx
