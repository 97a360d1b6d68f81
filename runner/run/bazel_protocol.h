#pragma once

// The variables a test launcher such as Bazel sets for the test program it starts: which shard
// of the cases to run, where a JUnit copy of the report goes, and two files through which the
// program tells the launcher that it understood sharding and that it ended on purpose. They are
// read here and nowhere else.

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "platform/env.h"
#include "runner/run/io_result.h"
#include "runner/selection/shard.h"

namespace runner {

inline constexpr const char* total_shards_variable = "TEST_TOTAL_SHARDS";
inline constexpr const char* shard_index_variable = "TEST_SHARD_INDEX";
inline constexpr const char* shard_status_file_variable = "TEST_SHARD_STATUS_FILE";
inline constexpr const char* xml_output_file_variable = "XML_OUTPUT_FILE";
inline constexpr const char* premature_exit_file_variable = "TEST_PREMATURE_EXIT_FILE";

/// What the launcher asked for. Everything absent when none of the variables is set.
struct BazelProtocol {
  std::optional<Shard> shard;                      ///< both shard variables set and valid
  std::optional<std::string> shard_status_file;    ///< touched when a run starts
  std::optional<std::string> xml_output_file;      ///< receives the run's JUnit document
  std::optional<std::string> premature_exit_file;  ///< exists while the report is incomplete
};

/// Why the variables cannot be followed; the text of the runner's "error: " line.
struct BazelProtocolError {
  std::string message;
};

using EnvLookup = std::function<platform::EnvValue(const char* name)>;

/// Reads the five variables. A shard variable that is no number, an index not below the total,
/// a total of 0 or only one of the two set is an error. An empty file variable counts as unset;
/// a path is taken as its bytes, valid UTF-8 or not.
std::variant<BazelProtocol, BazelProtocolError> read_bazel_protocol(
    const EnvLookup& lookup = platform::read_env);

/// Before the first case: touches the shard status file and creates the premature-exit file.
/// The error names the file.
IoStatus begin_protocol_run(const BazelProtocol& protocol);

/// After the report is complete: removes the premature-exit file, so the launcher can tell a
/// finished run from one that ended half-way.
IoStatus end_protocol_run(const BazelProtocol& protocol);

}  // namespace runner
