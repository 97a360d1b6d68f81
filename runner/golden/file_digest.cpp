/*
 * Hashes file content through one 64 KiB buffer, so memory use does not grow with the file.
 * file_sha256 opens the path and leaves the hashing to reader_sha256, which also works on a file
 * that is already open. System errors come back as values in the variant.
 */
#include "runner/golden/file_digest.h"

#include "platform/files.h"
#include "platform/sha256.h"

namespace runner::golden {

std::variant<std::optional<std::string>, platform::SystemError> file_sha256(const std::string& path) {
  auto opened = platform::FileReader::open(path);
  if (const auto* error = std::get_if<platform::SystemError>(&opened)) {
    if (error->kind() == "NotFound") return std::optional<std::string>();
    return *error;
  }
  auto digest = reader_sha256(std::get<platform::FileReader>(opened));
  if (const auto* error = std::get_if<platform::SystemError>(&digest)) return *error;
  return std::optional<std::string>(std::move(std::get<std::string>(digest)));
}

std::variant<std::string, platform::SystemError> reader_sha256(const platform::FileReader& reader) {
  platform::Sha256 digest;
  std::string window(std::size_t{1} << 16, '\0');
  for (std::uint64_t offset = 0; offset < reader.size();) {
    const auto got = reader.read_at(offset, window);
    if (const auto* error = std::get_if<platform::SystemError>(&got)) return *error;
    const std::size_t count = std::get<std::size_t>(got);
    // A file cut short after its size was taken gives no more bytes; without this, offset would
    // stand still and the loop would never end.
    if (count == 0) break;
    digest.update(std::string_view(window).substr(0, count));
    offset += count;
  }
  return digest.hex_digest();
}

}  // namespace runner::golden
