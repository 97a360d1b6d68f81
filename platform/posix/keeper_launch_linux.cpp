#include "platform/posix/keeper_launch.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/posix/io.h"

namespace platform::posix {
namespace {

// The file: this header, then the program, the working directory, the arguments and the
// environment, each as its length (a TextLength) followed by its bytes and a NUL, which lets the
// keeper hand the texts to posix_spawn where they lie.
struct LaunchHeader {
  std::uint32_t arg_count;  ///< with the program as argv[0]
  std::uint32_t env_count;
  std::uint32_t search_path;
  sigset_t default_signals;
};

using TextLength = std::uint64_t;

bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace

std::variant<Fd, SystemError> write_launch(const ToolLaunch& launch) {
  LaunchHeader header{};
  header.arg_count = static_cast<std::uint32_t>(launch.args.size() + 1);
  header.env_count = static_cast<std::uint32_t>(launch.environment.size());
  header.search_path = launch.search_path ? 1 : 0;
  header.default_signals = launch.default_signals;
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  bool refused = false;
  const auto add = [&](std::string_view text) {
    refused = refused || holds_nul(text);
    const TextLength length = text.size();
    bytes.append(reinterpret_cast<const char*>(&length), sizeof length);
    bytes += text;
    bytes += '\0';
  };
  add(launch.program);
  add(launch.working_directory);
  for (const std::string& arg : launch.args) add(arg);
  for (const std::string& entry : launch.environment) add(entry);
  if (refused) return SystemError{EINVAL};
  Fd file(::memfd_create("golden-tool-launch", MFD_CLOEXEC));
  if (file.get() < 0) return SystemError{errno};
  if (const int error = write_all(file.get(), bytes)) return SystemError{error};
  return file;
}

bool read_launch(int file, MappedLaunch& launch) noexcept {
  struct stat status {};
  if (::fstat(file, &status) != 0 || status.st_size < static_cast<off_t>(sizeof(LaunchHeader))) return false;
  const auto size = static_cast<std::size_t>(status.st_size);
  void* texts = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, file, 0);
  if (texts == MAP_FAILED) return false;
  launch.texts = texts;
  launch.texts_size = size;
  LaunchHeader header;
  std::memcpy(&header, texts, sizeof header);
  char* at = static_cast<char*>(texts) + sizeof header;
  char* const end = static_cast<char*>(texts) + size;
  // Every text takes at least its length and its NUL: counts beyond that are not whole.
  const std::size_t most_texts = size / (sizeof(TextLength) + 1);
  if (header.arg_count == 0 || header.arg_count > most_texts || header.env_count > most_texts) return false;
  const std::size_t pointers_size = (std::size_t{header.arg_count} + header.env_count + 2) * sizeof(char*);
  void* pointers = ::mmap(nullptr, pointers_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pointers == MAP_FAILED) return false;
  launch.pointers = pointers;
  launch.pointers_size = pointers_size;
  const auto next = [&]() -> char* {
    TextLength length = 0;
    if (static_cast<std::size_t>(end - at) < sizeof length) return nullptr;
    std::memcpy(&length, at, sizeof length);
    at += sizeof length;
    if (length >= static_cast<std::size_t>(end - at) || at[length] != '\0') return nullptr;
    char* text = at;
    if (std::memchr(text, '\0', length) != nullptr) return nullptr;
    at += length + 1;
    return text;
  };
  if ((launch.program = next()) == nullptr || (launch.working_directory = next()) == nullptr) return false;
  launch.argv = static_cast<char**>(pointers);
  launch.envp = launch.argv + header.arg_count + 1;
  launch.argv[0] = launch.program;
  for (std::uint32_t i = 1; i < header.arg_count; ++i)
    if ((launch.argv[i] = next()) == nullptr) return false;
  for (std::uint32_t i = 0; i < header.env_count; ++i)
    if ((launch.envp[i] = next()) == nullptr) return false;
  launch.search_path = header.search_path != 0;
  launch.default_signals = header.default_signals;
  // Nothing after the last text: a launch that says less than it holds is not whole either.
  return at == end;
}

void unmap_launch(MappedLaunch& launch) noexcept {
  if (launch.texts != nullptr) ::munmap(launch.texts, launch.texts_size);
  if (launch.pointers != nullptr) ::munmap(launch.pointers, launch.pointers_size);
  launch = MappedLaunch{};
}

}  // namespace platform::posix
