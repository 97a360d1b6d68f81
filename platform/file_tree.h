#pragma once

// A folder's tree read, and changed, without ever following a link: what a case's `.in`, `.out`
// and home hold is judged as it is, and nothing outside the folder is read or written through a
// link a tool left there.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/files.h"
#include "platform/system_error.h"

namespace platform {

/// One entry of a tree that is not a folder.
struct TreeEntry {
  /// `other`: a FIFO, a socket or a device, listed but never opened.
  enum class Kind { file, link, other };
  Kind kind = Kind::file;
  std::string bytes;  ///< a file's bytes, or a link's target as the link holds it; else empty
  bool operator==(const TreeEntry&) const = default;
};

/// The entries below a folder, by their paths relative to it (`/` between the parts).
using TreeEntries = std::map<std::string, TreeEntry>;

/// Why a tree could not be read or changed: the entry (relative to the folder; empty for the
/// folder itself) and the system's error.
struct TreeError {
  std::string relative;
  SystemError error;
};

/// The platform's errors for an entry read_tree refuses: a file that turned into something else
/// while it was opened (InvalidInput), a file larger than the limit, and a folder that is a
/// link itself (FilesystemLoop).
SystemError tree_entry_kind_error();
SystemError tree_entry_too_large_error();
SystemError tree_folder_is_a_link_error();

/// Every entry below `dir`, links read as links (their target text), never followed; `dir`
/// itself must be a folder, not a link to one. A FIFO, a socket or a device is listed as `other`
/// without being opened; a file larger than `file_limit` is refused by its size, unread; any entry that cannot be
/// opened or read is an error naming it, never passed over. On POSIX each folder is left for
/// the next one by its descriptor and reached back through `..` checked to be the same folder,
/// so at most two are open at a time whatever the depth; on Windows each folder on the way is
/// held by a handle without delete sharing, so none can be moved or swapped meanwhile.
/// Entries that are not folders and for which `left_out` (when given) holds are neither read nor
/// listed.
using TreeFilter = std::function<bool(const std::string& relative)>;
std::variant<TreeEntries, TreeError> read_tree(const std::string& dir, std::size_t file_limit,
                                               const TreeFilter& left_out = nullptr);

/// Makes `relative` below the folder `root` a regular file holding what `content` writes,
/// replaced whole as replace_whole_file does. Every folder on the way is opened without
/// following a link (and made when missing); a link at the last part is replaced, its target
/// never written.
std::optional<TreeError> replace_file_below(
    const std::string& root, const std::string& relative,
    const std::function<std::optional<SystemError>(const WritePiece&)>& content);

/// Makes `relative` below `root` a link holding `target`, in place of whatever file or link was
/// there; folders on the way as replace_file_below.
std::optional<TreeError> replace_link_below(const std::string& root, const std::string& relative,
                                            const std::string& target);

/// Removes the file or link `relative` below `root` (a link itself, never its target); folders
/// on the way as replace_file_below, none made. Nothing there is no error.
std::optional<TreeError> remove_file_below(const std::string& root, const std::string& relative);

}  // namespace platform
