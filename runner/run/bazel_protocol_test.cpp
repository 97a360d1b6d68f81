/*
 * Tests the launcher protocol in two halves. Parsing runs on a map that stands in for the
 * environment, so no test depends on the variables of its own process. The file signals run on
 * real files in a scratch directory, through begin_protocol_run and end_protocol_run in the order
 * a run uses them, and error messages are compared in full.
 */
#include "runner/run/bazel_protocol.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/program_run.h"
#include "tests/support/scratch_directory.h"

namespace runner {
namespace {

using Variables = std::map<std::string, std::string>;

// The lambda holds its own copy of the map, because callers pass temporaries that may be gone when
// the lookup is called. A name not in the map yields a default EnvValue, which the reader has to
// take as absent.
EnvLookup lookup_in(const Variables& variables) {
  return [variables](const char* name) {
    const auto found = variables.find(name);
    if (found == variables.end()) return platform::EnvValue{};
    return platform::EnvValue{platform::EnvValue::State::present, found->second};
  };
}

// One row of the table: an empty `error` means that the read must succeed, and `shard` is then
// compared, with nullopt for no sharding.
struct ShardCase {
  Variables variables;
  std::optional<Shard> shard;  ///< expected when `error` is empty
  std::string error;
};

TEST(ReadBazelProtocol, ReadsOrRejectsTheShardVariables) {
  // The rows pin the edges: a plus sign and leading zeros are accepted ("+1" is 1, "00" is 0),
  // index 2 of 3 is the last valid one, and an empty value is an error, unlike an unset one. The
  // twenty nines exceed the largest 64-bit number, about 1.8e19, and so test overflow.
  const ShardCase cases[] = {
      {{}, std::nullopt, ""},
      {{{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "0"}}, Shard{0, 3}, ""},
      {{{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "2"}}, Shard{2, 3}, ""},
      {{{"TEST_TOTAL_SHARDS", "+1"}, {"TEST_SHARD_INDEX", "00"}}, Shard{0, 1}, ""},
      {{{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "3"}},
       std::nullopt,
       "TEST_SHARD_INDEX must be below TEST_TOTAL_SHARDS (3), not 3"},
      {{{"TEST_TOTAL_SHARDS", "0"}, {"TEST_SHARD_INDEX", "0"}},
       std::nullopt,
       "TEST_TOTAL_SHARDS must be at least 1, not 0"},
      {{{"TEST_TOTAL_SHARDS", "three"}, {"TEST_SHARD_INDEX", "0"}},
       std::nullopt,
       "TEST_TOTAL_SHARDS must be a number, not `three` (invalid digit found in string)"},
      {{{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "-1"}},
       std::nullopt,
       "TEST_SHARD_INDEX must be a number, not `-1` (invalid digit found in string)"},
      {{{"TEST_TOTAL_SHARDS", ""}, {"TEST_SHARD_INDEX", "0"}},
       std::nullopt,
       "TEST_TOTAL_SHARDS must be a number, not `` (cannot parse integer from empty string)"},
      {{{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "99999999999999999999"}},
       std::nullopt,
       "TEST_SHARD_INDEX must be a number, not `99999999999999999999` (number too large to fit in target "
       "type)"},
      {{{"TEST_TOTAL_SHARDS", "3"}}, std::nullopt, "TEST_SHARD_INDEX is not set, but TEST_TOTAL_SHARDS is"},
      {{{"TEST_SHARD_INDEX", "1"}}, std::nullopt, "TEST_TOTAL_SHARDS is not set, but TEST_SHARD_INDEX is"},
  };
  for (const ShardCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.variables));
    const auto read = read_bazel_protocol(lookup_in(c.variables));
    if (c.error.empty()) {
      // The streamed std::get is evaluated only when the assertion fails, that is, when the
      // variant does hold the error.
      ASSERT_TRUE(std::holds_alternative<BazelProtocol>(read)) << std::get<BazelProtocolError>(read).message;
      const auto& shard = std::get<BazelProtocol>(read).shard;
      // Asserted before the values are compared, so that c.shard is known to be set wherever
      // `shard` is.
      ASSERT_EQ(shard.has_value(), c.shard.has_value());
      if (shard) {
        EXPECT_EQ(shard->index, c.shard->index);
        EXPECT_EQ(shard->total, c.shard->total);
      }
    } else {
      ASSERT_TRUE(std::holds_alternative<BazelProtocolError>(read));
      EXPECT_EQ(std::get<BazelProtocolError>(read).message, c.error);
    }
  }
}

TEST(ReadBazelProtocol, TakesFilePathsAsTheyAreAndEmptyOnesAsUnset) {
  const auto read = read_bazel_protocol(lookup_in({{"TEST_SHARD_STATUS_FILE", "/o/status"},
                                                   {"XML_OUTPUT_FILE", "/o/test.xml"},
                                                   {"TEST_PREMATURE_EXIT_FILE", ""}}));
  // Throws, and so fails the test, if the read returned an error.
  const auto& protocol = std::get<BazelProtocol>(read);
  EXPECT_FALSE(protocol.shard);
  EXPECT_EQ(protocol.shard_status_file, "/o/status");
  EXPECT_EQ(protocol.xml_output_file, "/o/test.xml");
  EXPECT_FALSE(protocol.premature_exit_file);
}

TEST(BazelProtocolFiles, StatusFileIsTouchedAndPrematureExitFileLivesUntilTheEnd) {
  const platform::test_support::ScratchDirectory scratch;
  BazelProtocol protocol;
  // The file exists beforehand with content, to show that touching neither truncates it nor adds
  // to it.
  protocol.shard_status_file = scratch.write("status", "kept");
  protocol.premature_exit_file = (scratch.path() / "premature").string();

  // The second begin_protocol_run runs only if the first one failed, to repeat the error for the
  // message.
  ASSERT_TRUE(begin_protocol_run(protocol)) << begin_protocol_run(protocol).error().describe();
  EXPECT_EQ(e2e::read_file(*protocol.shard_status_file), "kept");
  EXPECT_TRUE(std::filesystem::exists(*protocol.premature_exit_file));

  ASSERT_TRUE(end_protocol_run(protocol));
  EXPECT_FALSE(std::filesystem::exists(*protocol.premature_exit_file));
  // Ending the run removes only the premature-exit file; the status file stays for the launcher to
  // find.
  EXPECT_TRUE(std::filesystem::exists(*protocol.shard_status_file));
}

TEST(BazelProtocolFiles, ErrorsNameTheFileThatCouldNotBeMade) {
  const platform::test_support::ScratchDirectory scratch;
  // The parent directory does not exist, and opening a file for appending creates no directories,
  // so the open fails.
  const std::string missing = (scratch.path() / "no such directory" / "file").string();
  // Each round sets just one of the two paths, so the error can only come from that file.
  for (const bool status : {true, false}) {
    BazelProtocol protocol;
    (status ? protocol.shard_status_file : protocol.premature_exit_file) = missing;
    const IoStatus begun = begin_protocol_run(protocol);
    ASSERT_FALSE(begun);
    // The expected text joins the role, the path and the system's reason, so a change to the
    // wording in file_error shows up here.
    EXPECT_EQ(begun.error().describe(), std::string(status ? "cannot touch the shard status file `"
                                                           : "cannot create the premature-exit file `") +
                                            missing + "`: No such file or directory (os error 2)");
  }
}

}  // namespace
}  // namespace runner
