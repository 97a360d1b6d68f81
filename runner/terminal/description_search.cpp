#include "runner/terminal/description_search.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <filesystem>

#include "platform/files.h"
#include "runner/terminal/compiled_reader.h"

namespace runner {
namespace {

constexpr std::string_view default_terminfo_directory = "/usr/share/terminfo";

// The most a compiled description can hold up to the end of its string table, the last part
// the reader looks at: the header, the largest names field and string table that the signed
// 16-bit sizes allow, every boolean with the padding byte, 32-bit numbers and every offset.
// Reading no more than this cannot change a result, and bounds what a stray large file costs.
constexpr std::size_t largest_description_size = 12 + 32767 + 44 + 1 + 39 * 4 + 414 * 2 + 32767;

// Names that would lead the search out of the description directories (or onto them): a name
// holding a path separator, "." and "..". Terminal libraries refuse these too.
bool names_a_description(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(platform::path_separators) == std::string_view::npos;
}

// The first character as its bytes and its code point; a malformed lead byte counts alone.
std::pair<std::string_view, std::uint32_t> first_character(std::string_view name) {
  const auto lead = static_cast<std::uint8_t>(name[0]);
  std::size_t length = 1;
  std::uint32_t code_point = lead;
  if (lead >= 0xC0 && lead < 0xE0)
    length = 2, code_point = lead & 0x1Fu;
  else if (lead >= 0xE0 && lead < 0xF0)
    length = 3, code_point = lead & 0x0Fu;
  else if (lead >= 0xF0 && lead < 0xF8)
    length = 4, code_point = lead & 0x07u;
  if (length > name.size()) return {name.substr(0, 1), lead};
  for (std::size_t i = 1; i < length; ++i)
    code_point = code_point << 6 | (static_cast<std::uint8_t>(name[i]) & 0x3Fu);
  return {name.substr(0, length), code_point};
}

std::string lower_hex(std::uint32_t value) {
  std::array<char, 8> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value, 16).ptr;
  return std::string(digits.data(), end);
}

}  // namespace

DescriptionSearchEnvironment DescriptionSearchEnvironment::from_process() {
  DescriptionSearchEnvironment environment;
  if (auto terminfo = platform::read_env("TERMINFO"); terminfo.state != platform::EnvValue::State::absent)
    environment.terminfo = std::move(terminfo.value);
  environment.terminfo_dirs = platform::env_text("TERMINFO_DIRS");
  environment.home = platform::home_directory();
  return environment;
}

std::vector<std::string> description_directories(const DescriptionSearchEnvironment& environment) {
  std::vector<std::string> directories;
  if (environment.terminfo) directories.push_back(*environment.terminfo);
  if (environment.terminfo_dirs) {
    std::string_view rest = *environment.terminfo_dirs;
    for (;;) {
      const auto colon = rest.find(':');
      const auto part = rest.substr(0, colon);
      directories.emplace_back(part.empty() ? default_terminfo_directory : part);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  } else {
    if (environment.home)
      directories.push_back((std::filesystem::path(*environment.home) / ".terminfo").string());
    for (const char* fixed :
         {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/boot/system/data/terminfo"})
      directories.emplace_back(fixed);
  }
  return directories;
}

std::optional<std::string> find_description_file(std::string_view name,
                                                 const DescriptionSearchEnvironment& environment) {
  if (!names_a_description(name)) return std::nullopt;
  const auto [character, code_point] = first_character(name);
  for (const auto& directory : description_directories(environment)) {
    if (!platform::path_exists(directory)) continue;
    for (const auto& subdirectory : {std::string(character), lower_hex(code_point)}) {
      std::string candidate = directory;
      candidate.append("/").append(subdirectory).append("/").append(name);
      // Any kind of entry ends the search; only a regular file is then read.
      if (platform::path_exists(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

std::optional<std::string> find_description_file(std::string_view name) {
  return find_description_file(name, DescriptionSearchEnvironment::from_process());
}

TextResult<TerminalDescription> load_description_file(const std::string& path) {
  std::string bytes;
  if (const auto error = platform::read_regular_file(path, bytes, largest_description_size))
    return ErrorText{"cannot read " + path + ": " + error->display()};
  return read_compiled_description(std::string_view(bytes));
}

TerminalDescription builtin_mintty_description() {
  TerminalDescription description;
  description.names = {"cygwin"};
  description.numbers.emplace("colors", 8);
  description.strings.emplace("sgr0", "\x1b[0m");
  description.strings.emplace("bold", "\x1b[1m");
  description.strings.emplace("setaf", "\x1b[3%p1%dm");
  description.strings.emplace("setab", "\x1b[4%p1%dm");
  return description;
}

DescriptionEnvironment DescriptionEnvironment::from_process() {
  DescriptionEnvironment environment;
  environment.term = platform::read_env("TERM");
  if (auto msyscon = platform::read_env("MSYSCON"); msyscon.state != platform::EnvValue::State::absent)
    environment.msyscon = std::move(msyscon.value);
  environment.search = DescriptionSearchEnvironment::from_process();
  return environment;
}

TextResult<TerminalDescription> load_description_from_environment(const DescriptionEnvironment& environment) {
  if (environment.term.state != platform::EnvValue::State::present) return ErrorText{"TERM is not set"};
  const auto path = find_description_file(environment.term.value, environment.search);
  auto loaded = path ? load_description_file(*path)
                     : TextResult<TerminalDescription>(ErrorText{"terminfo file not found"});
  if (!loaded && environment.msyscon == "mintty.exe") return builtin_mintty_description();
  return loaded;
}

TextResult<TerminalDescription> load_description_from_environment() {
  return load_description_from_environment(DescriptionEnvironment::from_process());
}

}  // namespace runner
