/*
 * Writes a proposal's record as one line of JSON and reads such a line back, refusing what does
 * not hold together. Writing pairs a fixed list of keys with the record's values; reading runs a
 * small parser into a map of strings, then checks that map field by field before a record is
 * returned. Both directions share the key list and the action names, so a change to either changes
 * what is written and what is accepted. Every refusal travels as the string alternative of the
 * returned variant.
 */
#include "runner/golden/proposal_meta.h"

#include <array>
#include <cstdint>
#include <map>

#include "platform/utf8.h"
#include "runner/formatters/json_escape.h"

namespace runner::golden {
namespace {

// `meta_line` pairs these by index with its own array of values, so the two orders must change
// together. `parse_meta_line` looks for missing keys in this order too, and names the first.
constexpr std::array<std::string_view, 6> meta_keys = {"case", "golden", "action", "sha256", "platform", "suite"};

// Uppercase digits are refused, which leaves each digest a single spelling.
bool is_digest(std::string_view text) {
  if (text.size() != 64) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// A reader for the one shape a meta line has: an object whose values are all strings.
class MetaReader {
 public:
  // Keeps a view, so the text must outlive the reader; the strings it returns are copies of their
  // own.
  explicit MetaReader(std::string_view text) : text_(text) {}

  std::variant<std::map<std::string, std::string>, std::string> read_object() {
    std::map<std::string, std::string> fields;
    skip_blanks();
    if (!take('{')) return "not a JSON object";
    skip_blanks();
    // `{}` is accepted here; `parse_meta_line` then refuses it for its missing keys.
    if (take('}')) return finish(std::move(fields));
    for (;;) {
      skip_blanks();
      std::string key, value;
      // `read_string` leaves only the cause in `error_`; where it happened is added here.
      if (!read_string(key)) return error_ + " in a key";
      skip_blanks();
      if (!take(':')) return "no `:` after the key \"" + key + "\"";
      skip_blanks();
      if (!read_string(value)) return error_ + " in the value of \"" + key + "\" (every value is a string)";
      if (!fields.emplace(key, std::move(value)).second) return "the key \"" + key + "\" is given twice";
      skip_blanks();
      if (take('}')) return finish(std::move(fields));
      // After a comma the loop demands another key, so a trailing comma as in `{"a": "b",}` ends
      // in "no string in a key".
      if (!take(',')) return "no `,` or `}` after the value of \"" + key + "\"";
    }
  }

 private:
  std::variant<std::map<std::string, std::string>, std::string> finish(std::map<std::string, std::string> fields) {
    skip_blanks();
    if (at_ < text_.size()) return "text after the JSON object";
    return fields;
  }

  void skip_blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }

  bool take(char c) {
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  // `at_` moves only past characters known to exist, so it never exceeds the size and this
  // subtraction cannot wrap. Each digit shifts the earlier ones up by four bits: `00e9` gives 0,
  // 0, 0xE, 0xE9.
  std::optional<std::uint32_t> hex4() {
    if (text_.size() - at_ < 4) return std::nullopt;
    std::uint32_t code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      code <<= 4;
      if (c >= '0' && c <= '9') code |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') code |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') code |= static_cast<std::uint32_t>(c - 'A' + 10);
      else return std::nullopt;
    }
    return code;
  }

  // Returns false so that a caller can record the cause and give up in one statement.
  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  // Called with `at_` just past the backslash; appends the decoded character to `out`.
  bool read_escape(std::string& out) {
    if (at_ >= text_.size()) return fail("an unfinished escape");
    const char c = text_[at_++];
    switch (c) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return fail("an unknown escape");
    }
    std::optional<std::uint32_t> code = hex4();
    if (!code) return fail("a malformed \\u escape");
    if (*code >= 0xD800 && *code <= 0xDBFF) {
      if (!take('\\') || !take('u')) return fail("a lone surrogate");
      const std::optional<std::uint32_t> low = hex4();
      if (!low || *low < 0xDC00 || *low > 0xDFFF) return fail("a lone surrogate");
      code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
    } else if (*code >= 0xDC00 && *code <= 0xDFFF) {
      return fail("a lone surrogate");
    }
    platform::append_utf8(out, static_cast<char32_t>(*code));
    return true;
  }

  // Appends to `out` as it goes, so after a failure `out` may hold part of the string. Bytes from
  // 0x80 up are copied without a check of their UTF-8.
  bool read_string(std::string& out) {
    if (!take('"')) return fail("no string");
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return true;
      // Where `char` is signed, bytes from 0x80 up are negative and would pass for control
      // characters without the cast.
      if (static_cast<unsigned char>(c) < 0x20) return fail("a control character");
      if (c != '\\') {
        out += c;
      } else if (!read_escape(out)) {
        return false;
      }
    }
    return fail("an unfinished string");
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string error_;
};

}  // namespace

std::string_view action_name(ProposalAction action) {
  switch (action) {
    case ProposalAction::create: return "create";
    case ProposalAction::change: return "change";
    case ProposalAction::remove: return "delete";
  }
  // Reached only by a value that is none of the three enumerators.
  return "change";
}

// Searches through `action_name`, so a name is spelled in one place for both directions.
std::optional<ProposalAction> action_named(std::string_view name) {
  for (const ProposalAction action : {ProposalAction::create, ProposalAction::change, ProposalAction::remove})
    if (action_name(action) == name) return action;
  return std::nullopt;
}

std::string meta_line(const ProposalMeta& meta) {
  // Views into `meta`, in the order of `meta_keys`; they are used only during this call.
  const std::array<std::string_view, meta_keys.size()> values = {
      meta.case_name, meta.golden, action_name(meta.action), meta.golden_sha256, meta.platform, meta.suite};
  std::string line = "{";
  for (std::size_t i = 0; i < meta_keys.size(); ++i) {
    if (i > 0) line += ", ";
    line += '"';
    line += meta_keys[i];
    line += "\": \"";
    append_json_escaped(line, values[i]);
    line += '"';
  }
  line += "}\n";
  return line;
}

// The checks run from form to meaning: syntax, missing keys, action, case, path, digest, and last
// whether action and digest agree. A line with several faults reports the first of these.
std::variant<ProposalMeta, std::string> parse_meta_line(std::string_view text) {
  auto read = MetaReader(text).read_object();
  if (auto* error = std::get_if<std::string>(&read)) return std::move(*error);
  auto& fields = std::get<std::map<std::string, std::string>>(read);
  for (const std::string_view key : meta_keys)
    if (!fields.contains(std::string(key))) return "the key \"" + std::string(key) + "\" is missing";
  ProposalMeta meta;
  meta.case_name = std::move(fields["case"]);
  meta.golden = std::move(fields["golden"]);
  meta.golden_sha256 = std::move(fields["sha256"]);
  meta.platform = std::move(fields["platform"]);
  meta.suite = std::move(fields["suite"]);
  // Not moved out like the other fields, since the message below reads it again.
  const std::optional<ProposalAction> action = action_named(fields["action"]);
  if (!action) return "unknown action \"" + json_escape(fields["action"]) + "\" (create, change or delete)";
  meta.action = *action;
  if (meta.case_name.empty() && meta.action != ProposalAction::remove)
    return "the case is empty (only a deletion is proposed by no case)";
  if (!stays_inside_project(meta.golden))
    return "the golden file \"" + json_escape(meta.golden) + "\" is not a path inside the project";
  if (meta.golden_sha256 != absent_golden_file && !is_digest(meta.golden_sha256))
    return "the sha256 \"" + json_escape(meta.golden_sha256) + "\" is neither 64 lowercase hexadecimal digits nor \"absent\"";
  // True when just one side holds: `create` needs "absent", and the other two need a real digest.
  // `change` with "absent" compares false with true and is refused.
  if ((meta.action == ProposalAction::create) != (meta.golden_sha256 == absent_golden_file))
    return "the action " + std::string(action_name(meta.action)) + " does not fit the sha256 \"" +
           meta.golden_sha256 + "\"";
  return meta;
}

bool stays_inside_project(std::string_view relative) {
  if (relative.empty() || relative.front() == '/') return false;
  // Catches `C:/x` and also `c:x`, on every platform, so a record means the same wherever it is
  // read.
  if (relative.size() >= 2 && relative[1] == ':') return false;
  if (relative.find('\\') != std::string_view::npos || relative.find('\0') != std::string_view::npos) return false;
  for (std::size_t start = 0;;) {
    const std::size_t slash = relative.find('/', start);
    // With no further slash the length is `npos`, which takes the rest. For `a/` the last part
    // starts at the end of the text and is empty, so a trailing slash is refused just as `a//b`
    // is.
    const std::string_view part = relative.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

}  // namespace runner::golden
