#include "runner/text/linear_regex.h"

#include "platform/utf8.h"

#include <re2/re2.h>

namespace runner::text {

namespace {

re2::RE2::Options linear_regex_options(re2::RE2::Options::Encoding encoding) {
  re2::RE2::Options options;
  // Errors come back as values; the engine must not write to the suite's standard error.
  options.set_log_errors(false);
  options.set_encoding(encoding);
  // Room for long alternations of literal ids; the default (8 MiB) refuses some real patterns.
  options.set_max_mem(64 << 20);
  return options;
}

re2::StringPiece piece(std::string_view text) { return {text.data(), text.size()}; }

}  // namespace

// The pattern read as UTF-8, and the same bytes read as Latin-1 for texts that are not UTF-8:
// there every byte is a character, and a literal's UTF-8 bytes still match themselves.
struct LinearRegex::Programs {
  explicit Programs(std::string_view pattern)
      : utf8(piece(pattern), linear_regex_options(re2::RE2::Options::EncodingUTF8)),
        bytes(piece(pattern), linear_regex_options(re2::RE2::Options::EncodingLatin1)) {}
  re2::RE2 utf8;
  re2::RE2 bytes;
};

LinearRegex::LinearRegex(std::string pattern, std::shared_ptr<const Programs> programs)
    : pattern_(std::move(pattern)), programs_(std::move(programs)) {}

std::variant<LinearRegex, std::string> LinearRegex::compile(std::string_view pattern) {
  auto programs = std::make_shared<const Programs>(pattern);
  if (!programs->utf8.ok()) return programs->utf8.error();
  if (!programs->bytes.ok()) return programs->bytes.error();
  return LinearRegex(std::string(pattern), std::move(programs));
}

const re2::RE2& LinearRegex::program_for(std::string_view text) const {
  return platform::is_valid_utf8(text) ? programs_->utf8 : programs_->bytes;
}

bool LinearRegex::matches_whole(std::string_view text) const {
  return re2::RE2::FullMatch(piece(text), program_for(text));
}

std::optional<std::pair<std::size_t, std::size_t>> LinearRegex::find(std::string_view text,
                                                                     std::size_t from) const {
  if (from > text.size()) return std::nullopt;
  re2::StringPiece match;
  if (!program_for(text).Match(piece(text), from, text.size(), re2::RE2::UNANCHORED, &match, 1)) {
    return std::nullopt;
  }
  const auto begin = static_cast<std::size_t>(match.data() - text.data());
  return std::pair{begin, begin + match.size()};
}

}  // namespace runner::text
