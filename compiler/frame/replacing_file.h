// The file a compile writes until it is complete: a temporary file beside the destination that
// replaces it in one step, so that a compile killed or failing halfway never leaves a partial
// frame at the destination, and a power loss leaves the old file or the new one.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vmx {

// Temporary files are named "<destination name><kTemporaryInfix><six letters or digits>", so
// that those a killed compile leaves behind can be found and removed.
inline constexpr std::string_view kTemporaryInfix = ".vmxmk-";

// Files that commits displaced from their destinations, kept open and locked to serve as the
// temporary files of later ones in the same folder. A server that replaces many small files one
// after another then neither allocates nor frees an inode per file, nor frees and allocates its
// blocks: on a file system without a journal, each new inode was found by stepping over every
// inode freed in the last minutes, which grew to a fifth of a busy server's time. Only small files
// with no other name are kept, and only a few; whoever keeps them gives them up when idle.
class SparePool {
 public:
  struct Spare {
    int fd = -1;       // read-write, holding the lock that marks a temporary file as alive
    std::string path;  // a temporary file's name (see kTemporaryInfix)
    std::string displaced_from;  // the destination whose content it held
  };
  static constexpr size_t kMaxSpares = 64;
  static constexpr int64_t kMaxSpareBytes = 1 << 20;

  SparePool() = default;
  // Removes every spare.
  ~SparePool() { release(); }
  SparePool(const SparePool&) = delete;
  SparePool& operator=(const SparePool&) = delete;

  // A spare in `folder` that its name still stands for, preferably one that `destination`
  // displaced; the caller owns it.
  std::optional<Spare> take(const std::string& folder, const std::string& destination);
  // Keeps `spare` (of `size` bytes) in `folder`, or removes it when it is large or there are
  // enough already.
  void keep(const std::string& folder, Spare spare, int64_t size);
  bool empty() const;
  // Closes and removes every spare.
  void release();

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::vector<Spare>> spares_;  // by folder
  size_t count_ = 0;
};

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
  // Where displaced files are kept for reuse; none by default.
  virtual SparePool* spares() { return nullptr; }
};

class ReplacingFile {
 public:
  // Where to write the new content of `path`; null (with errno set) when nothing can be opened.
  // A symbolic link is followed, so the file it names is replaced and the link stays. A path that
  // exists and is not a regular file (/dev/null, a FIFO) is written in place, as is one whose
  // folder refuses new files while the file itself may be written (see open_in_place). An
  // existing file that may not be written is refused, as opening it for writing would be.
  // With `group`, commit shares its syncs with other files and also syncs the folder; where the
  // group keeps spares, an existing destination is written through a spare when there is one,
  // and the file it displaces becomes one.
  static std::unique_ptr<ReplacingFile> open(const std::string& path, SyncGroup* group = nullptr);
  // What open does with a name it writes in place, after links were followed to `path` and what
  // stands there was examined as `examined` (null: nothing stood there). The name is opened
  // without following a link, and only the very file examined is written: a FIFO swapped for a
  // link, another FIFO or a hard link to somebody's file between the two steps makes it fail
  // (null, errno EAGAIN) before a byte is written or cut. A new file is created only where none
  // stands. In a folder that everybody may write and that is sticky (/tmp), a FIFO or file of
  // another user (not the folder's owner) is refused, so nobody can plant one there to receive
  // our output. A regular file is cut to nothing once it is known to be the one examined.
  static std::unique_ptr<ReplacingFile> open_in_place(const std::string& path,
                                                      const struct stat* examined);
  // Removes the temporary file unless it was committed.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Read and write, close-on-exec; owned by this object.
  int fd() const { return fd_; }
  bool in_place() const { return temporary_.empty(); }

  // Flushes the content to the disk and renames it over the destination (it already carries the
  // permission bits of the file it replaces); with a SyncGroup, the folder's new entry is synced
  // too. False when a step fails: before the rename, the destination is then untouched and the
  // temporary file goes with this object, which holds its lock until its name is removed; a
  // failed folder sync after the rename also counts as failure. `length` is how many bytes the file holds: a reused temporary file may be
  // longer and is cut there (without it, at the descriptor's offset).
  bool commit(int64_t length = -1);

 private:
  ReplacingFile(int fd, std::string temporary, std::string destination, SyncGroup* group)
      : fd_(fd),
        temporary_(std::move(temporary)),
        destination_(std::move(destination)),
        group_(group) {}
  bool commit_by_exchange();

  int fd_;
  std::string temporary_;    // empty when writing in place
  std::string destination_;  // the regular file (after links) that commit replaces
  SyncGroup* group_;
  // Set when the destination existed and the group keeps spares: commit swaps the two files and
  // offers the displaced one.
  SparePool* spares_ = nullptr;
  bool reused_ = false;  // the temporary file is a spare, with bytes of its former life
  bool committed_ = false;
};

}  // namespace vmx
