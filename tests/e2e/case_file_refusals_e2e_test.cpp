// Case files that must never run as written, end to end: a NUL byte in what reaches a process,
// nesting deep enough to exhaust the TOML reader's stack, a case that judges nothing, golden
// names two cases would share, and values that used to be misreported. Each fails its own case
// at its place in the file and stays listed; a case file in a subfolder is a case like any other.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/support/case_file_suite.h"

namespace e2e {
namespace {

class CaseFileRefusals : public CaseFileSuite {
 protected:
  /// Every file of the golden folder, relative to it.
  std::set<std::string> golden_files() const {
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir_))
      found.insert(fs::relative(entry.path(), dir_).string());
    return found;
  }
  /// Whether the suite lists the case.
  bool is_listed(const std::string& name) {
    const Names names = listed();
    return std::find(names.begin(), names.end(), "golden_" + name) != names.end();
  }
  static Names exact(const std::vector<std::string>& stems) {
    Names args{"--exact"};
    for (const std::string& stem : stems) args.push_back("golden_" + stem);
    return args;
  }
};

const std::string at = "tests/golden/zix/";

/// A case file and the failure it must end with: "<line>:<column>: <message>" after its path.
struct Refused {
  std::string stem;
  std::string text;
  std::string failure;
};

constexpr const char* list_step = "[[step]]\nargs = [\"list\"]\n";
const std::string nul_carried = " holds a NUL byte (\\u0000), which no argument, variable or path can carry";

// A NUL would cut or shift what a process gets; an update must not write `<stem>.a` for a step
// named "a\0" either.
TEST_F(CaseFileRefusals, ANulByteThatWouldReachAProcessFailsItsCaseWhereItStandsAndWritesNothing) {
  const std::vector<Refused> cases = {
      {"nul_shell", "[[step]]\nshell = \"echo a\\u0000b\"\n", "2:9: `step.shell`" + nul_carried},
      {"nul_args", "[[step]]\nargs = [\"list\", \"x\\u0000y\"]\n", "2:17: `step.args[]`" + nul_carried},
      {"nul_cwd", "cwd = \"a\\u0000b\"\n" + std::string(list_step), "1:7: `cwd`" + nul_carried},
      {"nul_env_name", "[env]\n\"A\\u0000B\" = \"x\"\n" + std::string(list_step), "2:1: a name in `env`" + nul_carried},
      {"nul_env_value", "[env]\nA = \"x\\u0000\"\n" + std::string(list_step), "2:5: `env.A`" + nul_carried},
      {"nul_env_remove", "env_remove = [\"A\\u0000\"]\n" + std::string(list_step), "1:15: `env_remove[]`" + nul_carried},
      {"nul_step_name", "[[step]]\nname = \"a\\u0000\"\nargs = [\"list\"]\n[[step]]\nname = \"b\"\nargs = [\"list\"]\n",
       "2:8: `step.name`" + nul_carried},
      {"nul_pattern", "[patterns]\nID = \"a\\u0000\"\n" + std::string(list_step), "2:6: `patterns.ID`" + nul_carried},
      {"nul_pattern_name", "[patterns]\n\"I\\u0000D\" = \"a\"\n" + std::string(list_step),
       "2:1: a name in `patterns`" + nul_carried},
      {"nul_stdin_file", std::string(list_step) + "stdin_file = \"in\\u0000put\"\n", "3:14: `step.stdin_file`" + nul_carried},
  };
  std::vector<std::string> stems;
  for (const Refused& refused : cases) {
    put(refused.stem + ".case.toml", refused.text);
    stems.push_back(refused.stem);
  }
  const std::set<std::string> files_before = golden_files();
  const CaseRun suite = run(exact(stems), {{"GOLDEN_UPDATE", "1"}});
  for (const Refused& refused : cases) {
    EXPECT_EQ(suite.result(refused.stem), "FAILED") << refused.stem;
    EXPECT_EQ(suite.failure(refused.stem), at + refused.stem + ".case.toml:" + refused.failure);
    EXPECT_TRUE(is_listed(refused.stem)) << refused.stem;
  }
  EXPECT_TRUE(suite.run.out.ends_with("\n\ngolden files written: 0\n")) << suite.run.out;
  EXPECT_EQ(golden_files(), files_before);
}

// The reader recurses once per level: 200,000 parts of one key used to crash the whole suite,
// its listing included, so that CTest could find none of its cases.
TEST_F(CaseFileRefusals, NestingBeyondTheLimitFailsOnlyItsOwnCaseAndTheListingStillWorks) {
  std::string key = "a";
  for (int part = 1; part < 200'000; ++part) key += ".a";
  const std::string too_deep = ": nested more than 32 levels deep (brackets, braces or the parts of a dotted key): a case "
                               "needs a few";
  const std::vector<Refused> cases = {
      {"deep_key", key + " = 1\n" + list_step, "1:64" + too_deep},
      {"deep_arrays", "x = " + std::string(100'000, '[') + std::string(100'000, ']') + "\n" + list_step, "1:37" + too_deep},
      {"deep_tables", [] {
         std::string text = "x = ";
         for (int level = 0; level < 50'000; ++level) text += "{a = ";
         return text + "1" + std::string(50'000, '}') + "\n" + list_step;
       }(),
       "1:165" + too_deep},
  };
  std::vector<std::string> stems;
  for (const Refused& refused : cases) {
    put(refused.stem + ".case.toml", refused.text);
    stems.push_back(refused.stem);
  }
  const ProgramRun listing = list();
  EXPECT_EQ(listing.exit_status, 0) << listing.err;
  for (const Refused& refused : cases)
    EXPECT_NE(listing.out.find("golden_" + refused.stem + ": test\n"), std::string::npos) << listing.out;
  const CaseRun suite = run(exact(stems));
  for (const Refused& refused : cases) {
    EXPECT_EQ(suite.result(refused.stem), "FAILED") << refused.stem;
    EXPECT_EQ(suite.failure(refused.stem), at + refused.stem + ".case.toml:" + refused.failure);
  }
  EXPECT_EQ(suite.run.exit_status, 101);
}

TEST_F(CaseFileRefusals, ACaseThatJudgesNothingFailsSayingSo) {
  const std::string judges_nothing =
      ": the case judges nothing: no step checks its exit code or output (`check`, `stdout_has`, `stderr_has`) or the "
      "home (`exists`, `absent`), and there is no ";
  put("empty_check.case.toml", "[[step]]\nargs = [\"list\"]\ncheck = []\n");
  put("all_ignored.case.toml", "\n[[step]]\nargs = [\"list\"]\nignore_result = true\n");
  // Judged by what it looks for, or by its tree, `check = []` is a choice, not an oversight.
  put("token_only.case.toml", "[[step]]\nargs = [\"list\"]\ncheck = []\nstderr_has = [\"No online listeners\"]\n");
  put("tree_only.case.toml", "[[step]]\nargs = [\"list\"]\ncheck = []\n");
  put("tree_only.out/.keep", "");
  const CaseRun suite = run(exact({"empty_check", "all_ignored", "token_only", "tree_only"}));
  suite.expect({{"empty_check", "FAILED"}, {"all_ignored", "FAILED"}, {"token_only", "ok"}, {"tree_only", "ok"}});
  EXPECT_EQ(suite.failure("empty_check"), at + "empty_check.case.toml:1:1" + judges_nothing + "empty_check.out/ to compare it with");
  EXPECT_EQ(suite.failure("all_ignored"), at + "all_ignored.case.toml:2:1" + judges_nothing + "all_ignored.out/ to compare it with");
}

// Named `<folder>/<stem>`, its golden files beside it; what lies in a case's `.in/` or `.out/`
// tree is the tool's data, whatever its name.
TEST_F(CaseFileRefusals, ACaseFileInASubfolderIsACaseWithItsGoldenFilesBesideIt) {
  put("group/deeper/setup_then_list.case.toml", "[[step]]\nargs = [\"setup\", \"barid\"]\nignore_result = true\n"
                                                "[[step]]\nargs = [\"list\"]\ncheck = [\"exitcode\", \"stdout\"]\n");
  put("holder.case.toml", "[[step]]\nargs = [\"list\"]\n");
  put("holder.exitcode", "0\n");
  put("holder.in/data.case.toml", "not a case\n");
  put("holder.out/data.case.toml", "not a case\n");
  const Names names = listed();
  EXPECT_NE(std::find(names.begin(), names.end(), "golden_group/deeper/setup_then_list"), names.end());
  for (const std::string& name : names) EXPECT_EQ(name.find("data"), std::string::npos) << name;

  const std::string name = "group/deeper/setup_then_list";
  const CaseRun updated = run(exact({name}), {{"GOLDEN_UPDATE", "1"}});
  updated.expect({{name, "ok"}});
  EXPECT_EQ(golden("group/deeper/setup_then_list.exitcode"), "0\n");
  EXPECT_EQ(golden("group/deeper/setup_then_list.stdout"), "barid\n");
  EXPECT_FALSE(has("setup_then_list.stdout"));
  run(exact({name})).expect({{name, "ok"}});
  put("group/deeper/setup_then_list.stdout", "someone else\n");
  const CaseRun changed = run(exact({name}));
  changed.expect({{name, "FAILED"}});
  EXPECT_NE(changed.run.out.find("tests/golden/zix/group/deeper/setup_then_list.stdout"), std::string::npos)
      << changed.run.out;
}

TEST_F(CaseFileRefusals, OddValuesFailTheirCaseAtTheirPlaceInTheFile) {
  const std::string built_in = " is a built-in placeholder; choose another name";
  const std::vector<Refused> cases = {
      {"timeout_huge", "timeout = 1e300\n" + std::string(list_step), "1:11: `timeout` must be at most 86400 seconds"},
      {"timeout_inf", "timeout = inf\n" + std::string(list_step), "1:11: `timeout` must be at most 86400 seconds"},
      {"timeout_tiny", "timeout = 1e-300\n" + std::string(list_step),
       "1:11: `timeout` must have at most 9 decimal places (nanoseconds)"},
      {"timeout_fine", "timeout = 0.0000000001\n" + std::string(list_step),
       "1:11: `timeout` must have at most 9 decimal places (nanoseconds)"},
      {"pattern_home", "[patterns]\nHOME = \"x\"\n" + std::string(list_step), "2:8: `patterns.HOME`: [HOME]" + built_in},
      {"pattern_tool", "[patterns]\nTOOL = \"x\"\n" + std::string(list_step), "2:8: `patterns.TOOL`: [TOOL]" + built_in},
      {"pattern_zix", "[patterns]\nZIX = \"x\"\n" + std::string(list_step), "2:7: `patterns.ZIX`: [ZIX]" + built_in},
      {"pattern_case_dir", "[patterns]\nCASE_DIR = \"x\"\n" + std::string(list_step),
       "2:12: `patterns.CASE_DIR`: [CASE_DIR]" + built_in},
      {"cwd_removed", "cwd = \"work\"\n[[step]]\nshell = \"cd ..; rmdir work\"\nignore_result = true\n" + std::string(list_step),
       "1:7: `cwd` `work` is missing from the home before step 2: an earlier step removed it"},
      // `shared` with a step `b` and `shared.b` would both judge and write `shared.b.exitcode`.
      {"shared", "[[step]]\nname = \"b\"\nargs = [\"list\"]\n[[step]]\nname = \"c\"\nargs = [\"list\"]\n",
       "1:1: the golden files `shared.b.*` of step `b` are also those of " + at +
           "shared.b.case.toml:1:1; rename the step or one of the case files"},
      {"shared.b", list_step,
       "1:1: the golden files `shared.b.*` of this case are also those of step `b` of " + at +
           "shared.case.toml:1:1; rename the step or one of the case files"},
  };
  std::vector<std::string> stems;
  for (const Refused& refused : cases) {
    put(refused.stem + ".case.toml", refused.text);
    stems.push_back(refused.stem);
  }
  // Judged and recorded, the case going on: one message for every missing golden file, and
  // no guessing between a text and a byte golden file of one stream.
  put("missing_exitcode.case.toml", list_step);
  put("both_kinds.case.toml", "[[step]]\nshell = \"echo x\"\n");
  put("both_kinds.exitcode", "0\n");
  put("both_kinds.stdout", "x\n");
  put("both_kinds.stdout.bin", "x\n");
  stems.insert(stems.end(), {"missing_exitcode", "both_kinds"});

  const CaseRun suite = run(exact(stems));
  for (const Refused& refused : cases) {
    EXPECT_EQ(suite.result(refused.stem), "FAILED") << refused.stem;
    EXPECT_EQ(suite.failure(refused.stem), at + refused.stem + ".case.toml:" + refused.failure);
    // Where the report places it: the case file, never the engine's source.
    EXPECT_NE(suite.report.failure_blocks.at("golden_" + refused.stem)
                  .find(") panicked at " + at + refused.stem + ".case.toml:" +
                        refused.failure.substr(0, refused.failure.find(": ")) + ":\n"),
              std::string::npos)
        << suite.report.failure_blocks.at("golden_" + refused.stem);
  }
  EXPECT_EQ(suite.recorded("missing_exitcode"),
            (Names{at + "missing_exitcode.case.toml:1:1:\ngolden file " + at +
                   "missing_exitcode.exitcode does not exist (GOLDEN_UPDATE=1 writes it)"}));
  EXPECT_EQ(suite.recorded("both_kinds"),
            (Names{at + "both_kinds.case.toml:1:1:\ngolden files " + at + "both_kinds.stdout and " + at +
                   "both_kinds.stdout.bin are both there: a stream has one golden file, text or bytes; remove the other"}));
}

}  // namespace
}  // namespace e2e
