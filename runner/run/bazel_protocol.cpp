/*
 * Turns the launcher's environment variables into a BazelProtocol and carries out its file
 * signals. read_bazel_protocol validates the shard pair first and returns its error before it
 * looks at the file variables. begin_protocol_run and end_protocol_run then bracket the run: the
 * premature-exit file exists between them, so a process that dies in the middle leaves it behind.
 * Failures come back as values that name the variable or the file.
 */
#include "runner/run/bazel_protocol.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "runner/cli/number.h"

namespace runner {
namespace {

using State = platform::EnvValue::State;

std::optional<std::string> path_variable(const EnvLookup& lookup, const char* name) {
  platform::EnvValue value = lookup(name);
  // Only absent or empty values are dropped; a value in the not_unicode state still passes with
  // its bytes.
  if (value.state == State::absent || value.value.empty()) return std::nullopt;
  return std::move(value.value);
}

std::variant<std::size_t, BazelProtocolError> shard_number(const platform::EnvValue& value,
                                                           const char* name) {
  const auto parsed = parse_unsigned<std::size_t>(value.value);
  if (value.state == State::not_unicode || !parsed)
    return BazelProtocolError{
        std::string(name) + " must be a number, not `" + value.value + "` (" +
        std::string(value.state == State::not_unicode ? "not valid UTF-8" : parsed.reason()) + ")"};
  return *parsed.value;
}

std::variant<std::optional<Shard>, BazelProtocolError> read_shard(const EnvLookup& lookup) {
  const platform::EnvValue total_value = lookup(total_shards_variable);
  const platform::EnvValue index_value = lookup(shard_index_variable);
  const bool has_total = total_value.state != State::absent;
  const bool has_index = index_value.state != State::absent;
  // Set is judged by state, not by content: an empty total counts as set and is rejected later as
  // not a number.
  if (!has_total && !has_index) return std::nullopt;
  if (!has_total || !has_index)
    return BazelProtocolError{std::string(has_total ? shard_index_variable : total_shards_variable) +
                              " is not set, but " +
                              (has_total ? total_shards_variable : shard_index_variable) + " is"};

  const auto total = shard_number(total_value, total_shards_variable);
  if (const auto* error = std::get_if<BazelProtocolError>(&total)) return *error;
  const auto index = shard_number(index_value, shard_index_variable);
  if (const auto* error = std::get_if<BazelProtocolError>(&index)) return *error;
  const Shard shard{std::get<std::size_t>(index), std::get<std::size_t>(total)};
  // Checked before the index, because with a total of 0 every index would fail the next test and
  // the message would blame the wrong variable.
  if (shard.total == 0)
    return BazelProtocolError{std::string(total_shards_variable) + " must be at least 1, not 0"};
  // Indexes count from 0, so a total of 3 accepts 0, 1 and 2.
  if (shard.index >= shard.total)
    return BazelProtocolError{std::string(shard_index_variable) + " must be below " + total_shards_variable +
                              " (" + std::to_string(shard.total) + "), not " + std::to_string(shard.index)};
  return shard;
}

IoError file_error(std::string_view role, const std::string& path, const IoError& cause) {
  return IoError{cause.code, "cannot " + std::string(role) + " `" + path + "`: " + cause.describe()};
}

// Falls back to EIO when the failed call left errno at 0, so that a failure is never reported with
// the code for success. It must be called before anything else can change errno.
IoError last_errno() { return IoError::from_errno(errno != 0 ? errno : EIO); }

/// Creates the file, or keeps it and its content when it exists.
IoStatus touch(const std::string& path) {
  // Cleared so that an error left by an earlier call is not taken for the reason fopen failed.
  errno = 0;
  // Append mode creates a missing file and does not truncate an existing one; "e" asks C libraries
  // that know it to close the descriptor on exec, so child programs do not inherit it.
  std::FILE* file = std::fopen(path.c_str(), "abe");
  if (file == nullptr) return last_errno();
  if (std::fclose(file) != 0) return last_errno();
  // Only its existence matters to a launcher, but a touch that leaves the time alone surprises.
  std::error_code ignored;
  std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now(), ignored);
  return {};
}

}  // namespace

std::variant<BazelProtocol, BazelProtocolError> read_bazel_protocol(const EnvLookup& lookup) {
  BazelProtocol protocol;
  auto shard = read_shard(lookup);
  // Must come before the std::get below, which would throw if the variant held the error.
  if (auto* error = std::get_if<BazelProtocolError>(&shard)) return std::move(*error);
  protocol.shard = std::get<std::optional<Shard>>(shard);
  protocol.shard_status_file = path_variable(lookup, shard_status_file_variable);
  protocol.xml_output_file = path_variable(lookup, xml_output_file_variable);
  protocol.premature_exit_file = path_variable(lookup, premature_exit_file_variable);
  return protocol;
}

IoStatus begin_protocol_run(const BazelProtocol& protocol) {
  // The status file comes first; if it cannot be touched, the premature-exit file is not created.
  if (protocol.shard_status_file)
    if (IoStatus touched = touch(*protocol.shard_status_file); !touched)
      return file_error("touch the shard status file", *protocol.shard_status_file, touched.error());
  if (protocol.premature_exit_file)
    if (IoStatus touched = touch(*protocol.premature_exit_file); !touched)
      return file_error("create the premature-exit file", *protocol.premature_exit_file, touched.error());
  return {};
}

IoStatus end_protocol_run(const BazelProtocol& protocol) {
  if (!protocol.premature_exit_file) return {};
  std::error_code error;
  // Removing a file that is already gone is no error here, so a second call also succeeds.
  std::filesystem::remove(*protocol.premature_exit_file, error);
  if (error)
    return file_error("remove the premature-exit file", *protocol.premature_exit_file, IoError{error, {}});
  return {};
}

}  // namespace runner
