// The command line, the help text and the listing, seen from outside: the built sample suite is
// run as a user would run it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "golden_test_programs.h"
#include "tests/support/golden_cases.h"
#include "tests/support/program_run.h"

namespace {

using Args = std::vector<std::string>;
using Env = std::map<std::string, std::optional<std::string>>;

const std::string sample_suite = test_programs::sample_suite;
const std::string listing_suite = test_programs::listing_suite;
const std::string golden_zix = test_programs::golden_zix;
const std::string expected_dir = test_paths::expected_dir;

// The variable is set to an empty string: its presence is enough to open the gate, no value is
// looked for. Rows that pass `-Zunstable-options` need it, or the run ends with the "only accepted
// on experimental builds" error.
const Env gate_open{{"GOLDEN_EXPERIMENTAL", ""}};
// Joined after the flag, option or format at fault. The refusal of `-Z` itself is spelled out in
// its own row, because that message stops after "builds of the runner".
const std::string gate_closed_tail =
    "is only accepted on experimental builds of the runner with -Z unstable-options";

// The brackets keep empty and spaced arguments visible in a failure message: `{"--list", ""}`
// gives ` [--list] []`.
std::string describe(const Args& args) {
  std::string text;
  for (const std::string& arg : args) text += " [" + arg + "]";
  return text;
}

e2e::ProgramRun run_sample(const Args& args, const Env& env = {}) {
  e2e::ProgramOptions options;
  options.env = env;
  return e2e::run_program(sample_suite, args, options);
}

// The real program name stands in the first line; bash's exec -a gives the suite a fixed one.
e2e::ProgramRun run_sample_named(const std::string& name, const Args& args) {
  // After `-c` and its command, bash takes the next word as `$0` and the rest as `$@`. With the
  // name `golden_zix` and `--help` it therefore runs `exec -a golden_zix <sample suite> --help`.
  // Since `exec` replaces the shell, the exit status and both streams are those of the suite
  // itself.
  Args bash_args{"-c", "exec -a \"$0\" \"$@\"", name, sample_suite};
  bash_args.insert(bash_args.end(), args.begin(), args.end());
  return e2e::run_program("/bin/bash", bash_args);
}

std::string expected(const std::string& file) { return e2e::read_file(expected_dir + "/" + file); }

// A fresh directory for files that a run writes, removed afterwards.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    // mkdtemp writes the chosen name over the six X's in place, so the pattern has to be a
    // writable string, and `path_` may be set from it only after the call succeeded.
    std::string pattern = (std::filesystem::temp_directory_path() / "cli-e2e-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchDirectory() {
    // The overload taking an error code reports a failed removal there instead of throwing, which
    // would end the program if it happened in a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // An empty name gives the directory itself with a trailing slash, which the test of unusable log
  // files relies on to get a path that cannot be opened for writing.
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// `message` leaves out the leading "error: " and the line end; the loop over the table adds both.
struct ErrorCase {
  Args args;
  Env env;
  std::string message;
};

TEST(CommandLineEndToEnd, ErrorsEndWith101AndOneLineOnStandardError) {
  // The rows also fix which error wins. An unknown option is reported before a repeated one
  // (`--list --list --bogus`) and even when `--help` is present. A short and a long form count as
  // the same option (`-h --help`), and a value may begin with a dash, so `--shuffle-seed -1` fails
  // as a number and not as an option. 99999999999999999999 lies above the largest unsigned 64-bit
  // value, 18446744073709551615, hence "too large".
  const ErrorCase cases[] = {
      {{"--bogus"}, {}, "Unrecognized option: 'bogus'"},
      {{"--bogus=1", "--list"}, {}, "Unrecognized option: 'bogus'"},
      {{"-hx"}, {}, "Unrecognized option: 'x'"},
      {{"--list", "--list", "--bogus"}, {}, "Unrecognized option: 'bogus'"},
      {{"--help", "--bogus"}, {}, "Unrecognized option: 'bogus'"},
      {{"--list", "--test-threads"}, {}, "Argument to option 'test-threads' missing"},
      {{"-Z"}, {}, "Argument to option 'Z' missing"},
      {{"--help=yes"}, {}, "Option 'help' does not take an argument"},
      {{"--exact", "--exact"}, {}, "Option 'exact' given more than once"},
      {{"-h", "--help"}, {}, "Option 'help' given more than once"},
      {{"-q", "--quiet", "--list"}, {}, "Option 'quiet' given more than once"},
      {{"-Z", "unstable-options", "--shuffle"},
       {},
       "the option `Z` is only accepted on experimental builds of the runner"},
      {{"-Z", "stable", "--list"}, gate_open, "Unrecognized option to `Z`"},
      {{"--force-run-in-process"}, {}, "The \"force-run-in-process\" flag " + gate_closed_tail},
      {{"--exclude-should-panic"}, {}, "The \"exclude-should-panic\" flag " + gate_closed_tail},
      {{"--fail-fast"}, {}, "The \"fail-fast\" flag " + gate_closed_tail},
      {{"--report-time"}, {}, "The \"report-time\" flag " + gate_closed_tail},
      {{"--ensure-time"}, {}, "The \"ensure-time\" flag " + gate_closed_tail},
      {{"--shuffle", "--list"}, {}, "The \"shuffle\" flag " + gate_closed_tail},
      {{"--shuffle-seed", "1"}, {}, "The \"shuffle-seed\" option " + gate_closed_tail},
      {{"--format", "json"}, {}, "The \"json\" format " + gate_closed_tail},
      {{"-q", "--format=junit"}, {}, "The \"junit\" format " + gate_closed_tail},
      {{"-Zunstable-options", "--shuffle-seed", "-1"},
       gate_open,
       "argument for --shuffle-seed must be a number (error: invalid digit found in string)"},
      {{"--include-ignored", "--ignored"},
       {},
       "the options --include-ignored and --ignored are mutually exclusive"},
      {{"--test-threads="},
       {},
       "argument for --test-threads must be a number > 0 (error: cannot parse integer from empty string)"},
      {{"--test-threads", "-1"},
       {},
       "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
      {{"--test-threads", "99999999999999999999"},
       {},
       "argument for --test-threads must be a number > 0 (error: number too large to fit in target type)"},
      {{"--test-threads", "0"}, {}, "argument for --test-threads must not be 0"},
      {{"--color", "Always"}, {}, "argument for --color must be auto, always, or never (was Always)"},
      {{"--format", "xml"}, {}, "argument for --format must be pretty, terse, json or junit (was xml)"},
      // A command-line error comes before the --logfile warning could be written.
      {{"--logfile", "x.log", "--color=bogus"},
       {},
       "argument for --color must be auto, always, or never (was bogus)"},
  };
  // Both streams are compared whole, so a second line on standard error, or anything printed
  // before the error was noticed, fails the row.
  for (const ErrorCase& c : cases) {
    const e2e::ProgramRun run = run_sample(c.args, c.env);
    EXPECT_EQ(run.exit_status, 101) << describe(c.args);
    EXPECT_EQ(run.err, "error: " + c.message + "\n") << describe(c.args);
    EXPECT_EQ(run.out, "") << describe(c.args);
  }
}

TEST(CommandLineEndToEnd, HelpTextByteForByte) {
  // The usage line holds the program name, so a fixed name keeps the expected file independent of
  // where the suite was built.
  const e2e::ProgramRun run = run_sample_named("golden_zix", {"--help"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, expected("help.txt"));

  // No option line is wider than the description column plus the 54-byte wrapping width.
  const std::size_t options_start = run.out.find("Options:\n") + 9;
  // The options block ends at the first blank line; the text after it is not held to the width
  // limit.
  const std::size_t options_end = run.out.find("\n\n", options_start);
  std::istringstream rows(run.out.substr(options_start, options_end - options_start));
  // getline drops the line end, so the limit is 78 bytes of text for each row.
  for (std::string line; std::getline(rows, line);) EXPECT_LE(line.size(), 24u + 54u) << line;
}

TEST(CommandLineEndToEnd, HelpComesBeforeAnyValueIsChecked) {
  const std::string help = expected("help.txt");
  // Everything in front of " [OPTIONS]" in the expected file is the fixed program name's usage
  // line, so it is replaced by the path this test really starts.
  const std::string with_path = "Usage: " + sample_suite + help.substr(help.find(" [OPTIONS]"));
  // Apart from the plain `-h` and `-qh`, these carry something that would be refused or warned
  // about without the help option: a bad color, two exclusive options, a log file in a missing
  // directory, an unknown `-Z` value. Only errors of the option syntax itself, such as `--bogus`,
  // come before help, as the error table shows.
  for (const Args& args : {Args{"-h"}, Args{"-qh"}, Args{"--help", "--color=bogus"},
                           Args{"--include-ignored", "--ignored", "-h"},
                           Args{"-h", "--logfile", "/nonexistent/dir/x.log", "--list"},
                           Args{"-Z", "x", "--help", "--shuffle"}}) {
    // The malformed seed variable is set with the gate open, so it would stop the runner if help
    // did not come first.
    const e2e::ProgramRun run =
        run_sample(args, {{"GOLDEN_SHUFFLE_SEED", "not a number"}, {"GOLDEN_EXPERIMENTAL", ""}});
    EXPECT_EQ(run.exit_status, 0) << describe(args);
    EXPECT_EQ(run.err, "") << describe(args);
    // The program name as it was given, here the full path.
    EXPECT_EQ(run.out, with_path) << describe(args);
  }
}

TEST(CommandLineEndToEnd, MalformedSeedVariableStopsTheRunner) {
  // One listing and one run, because the variable is read for both, even though a listing is never
  // reordered.
  for (const Args& args :
       {Args{"-Zunstable-options", "--list"}, Args{"-Zunstable-options", "--shuffle", "passes"}}) {
    const e2e::ProgramRun run =
        run_sample(args, {{"GOLDEN_EXPERIMENTAL", ""}, {"GOLDEN_SHUFFLE_SEED", "+1 2"}});
    EXPECT_EQ(run.exit_status, 101) << describe(args);
    EXPECT_EQ(run.out, "") << describe(args);
    // The message is searched for, not compared whole, so other text around it is allowed. The
    // next check makes sure that it does not come in the "error: " form of a command-line mistake.
    EXPECT_NE(run.err.find("GOLDEN_SHUFFLE_SEED is `+1 2`, should be a number.\n"), std::string::npos)
        << describe(args) << run.err;
    EXPECT_EQ(run.err.find("error: "), std::string::npos) << "a failure, not a command-line error";
  }
  // Closed gate: the variable is not read at all.
  const e2e::ProgramRun closed = run_sample({"--list", "passes"}, {{"GOLDEN_SHUFFLE_SEED", "+1 2"}});
  EXPECT_EQ(closed.exit_status, 0);
  EXPECT_EQ(closed.out, "passes: test\n\n1 test, 0 benchmarks\n");
  // An explicit seed wins; the variable is then not read either.
  const e2e::ProgramRun explicit_seed =
      run_sample({"-Zunstable-options", "--shuffle-seed=3", "--list", "passes"},
                 {{"GOLDEN_EXPERIMENTAL", ""}, {"GOLDEN_SHUFFLE_SEED", "x"}});
  EXPECT_EQ(explicit_seed.exit_status, 0);
  EXPECT_EQ(explicit_seed.err, "");
}

TEST(CommandLineEndToEnd, MalformedTimeLimitVariableStopsAListingButNotHelp) {
  // The value is split at the comma and the parts are judged one by one: 10 is accepted, and the
  // message names only `x`.
  const Env env{{"GOLDEN_EXPERIMENTAL", ""}, {"GOLDEN_TIME_UNIT", "10,x"}};
  const e2e::ProgramRun listing =
      run_sample({"-Zunstable-options", "--report-time", "--list", "passes"}, env);
  // The limits are read as soon as `--report-time` is given, although a listing times nothing.
  EXPECT_EQ(listing.exit_status, 101);
  EXPECT_EQ(listing.out, "");
  EXPECT_NE(
      listing.err.find("Duration value in variable GOLDEN_TIME_UNIT is expected to be a number, but got x\n"),
      std::string::npos)
      << listing.err;

  const e2e::ProgramRun help = run_sample({"-Zunstable-options", "--report-time", "--help"}, env);
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.err, "");

  // The gate is still open and the variable still malformed; only `--report-time` is gone, which
  // shows that the flag is what makes the runner read it.
  const e2e::ProgramRun without_flag = run_sample({"-Zunstable-options", "--list", "--exact", "passes"}, env);
  EXPECT_EQ(without_flag.exit_status, 0);
  EXPECT_EQ(without_flag.out, "passes: test\n\n1 test, 0 benchmarks\n");
}

// `program` points at one of the path constants above, which outlive every table. `out` is
// compared after normalize_report, so durations are written as `<time>` in it.
struct ListingCase {
  const std::string* program;
  Args args;
  Env env;
  std::string out;
};

TEST(ListingEndToEnd, PrettyAndTerseByteForByte) {
  const std::string pretty =
      "alpha: test\n"
      "alpha_ignored: test\n"
      "bench_sum: benchmark\n"
      "beta_should_panic: test\n"
      "zeta_bench: benchmark\n"
      "\n"
      "3 tests, 2 benchmarks\n";
  // The first "\n\n" begins with the line end of the last case. Adding one keeps that line end and
  // drops the blank line and the count, which is just what a terse listing leaves out.
  const std::string terse = pretty.substr(0, pretty.find("\n\n") + 1);
  const std::string* const fixed = &listing_suite;
  const std::string* const sample = &sample_suite;
  // Some rows turn on small differences. An empty filter is part of every name and selects all,
  // but with `--exact` it equals none. In the row with "a" and `--skip bench`, `zeta_bench`
  // matches the filter and is then dropped, while `bench_sum` has no "a" to begin with. Several
  // exact names come out in the suite's order, not in the order they were given.
  const ListingCase cases[] = {
      {fixed, {"--list"}, {}, pretty},
      {fixed, {"--list", "--format", "pretty", "--color", "always"}, {}, pretty},
      {fixed, {"--list", "-q"}, {}, terse},
      {fixed, {"--list", "--format=terse", "--show-output"}, {}, terse},
      {fixed, {"-Zunstable-options", "--list", "--format", "junit"}, gate_open, pretty},
      // Neither benchmark mode nor the ignored mode changes the kind words.
      {fixed, {"--list", "--bench"}, {}, pretty},
      {fixed, {"--list", "--include-ignored"}, {}, pretty},
      // Shuffling never reorders a listing.
      {fixed, {"-Zunstable-options", "--list", "--shuffle"}, gate_open, pretty},
      {fixed, {"-Zunstable-options", "--list", "--shuffle-seed", "42"}, gate_open, pretty},
      {fixed,
       {"-Zunstable-options", "--list", "-q"},
       {{"GOLDEN_EXPERIMENTAL", ""}, {"GOLDEN_SHUFFLE", "1"}},
       terse},
      // Counts: "1 test", "1 benchmark", zero of either.
      {fixed,
       {"--list", "--ignored"},
       {},
       "alpha_ignored: test\nzeta_bench: benchmark\n\n1 test, 1 benchmark\n"},
      {fixed, {"--list", "bench_sum"}, {}, "bench_sum: benchmark\n\n0 tests, 1 benchmark\n"},
      {fixed, {"--list", "--exact", "alpha"}, {}, "alpha: test\n\n1 test, 0 benchmarks\n"},
      {fixed,
       {"--list", "a", "--skip", "bench"},
       {},
       "alpha: test\nalpha_ignored: test\nbeta_should_panic: test\n\n3 tests, 0 benchmarks\n"},
      {fixed,
       {"-Zunstable-options", "--list", "--exclude-should-panic", "beta"},
       gate_open,
       "0 tests, 0 benchmarks\n"},
      {fixed, {"--list", "no such case"}, {}, "0 tests, 0 benchmarks\n"},
      {fixed, {"--list", "-q", "no such case"}, {}, ""},
      {fixed, {"--list", ""}, {}, pretty},
      {fixed, {"--list", "--exact", ""}, {}, "0 tests, 0 benchmarks\n"},
      // After "--" even "--list" is a filter, so this runs (nothing).
      {fixed,
       {"--", "--list"},
       {},
       "\nrunning 0 tests\n\ntest result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; 5 filtered out; "
       "finished in <time>s\n\n"},
      // The sample suite's names: substring and exact matching by bytes.
      {sample, {"--list", "--exact", "passes"}, {}, "passes: test\n\n1 test, 0 benchmarks\n"},
      {sample, {"--exact", "passes", "--list", "-q"}, {}, "passes: test\n"},
      {sample,
       {"--list", "--exact", "slow", "passes", "net::tcp::connects"},
       {},
       "net::tcp::connects: test\npasses: test\nslow: test\n\n3 tests, 0 benchmarks\n"},
      {sample,
       {"--list", "util/math.h - add"},
       {},
       "util/math.h - add (line 5): test\n\n1 test, 0 benchmarks\n"},
      {sample, {"--list", "--exact", "connects"}, {}, "0 tests, 0 benchmarks\n"},
      {sample, {"--list", "PASSES"}, {}, "0 tests, 0 benchmarks\n"},
  };
  // An empty selection is still a success, so the status is 0 for all rows. The row after "--"
  // really runs and prints a duration, which is why the output is normalized first.
  for (const ListingCase& c : cases) {
    e2e::ProgramOptions options;
    options.env = c.env;
    const e2e::ProgramRun run = e2e::run_program(*c.program, c.args, options);
    EXPECT_EQ(run.exit_status, 0) << describe(c.args);
    EXPECT_EQ(run.err, "") << describe(c.args);
    EXPECT_EQ(e2e::normalize_report(run.out), c.out) << describe(c.args);
  }
}

// The golden suite's cases, in registry order, as its own listing gives them; the expected
// selections are worked out from them, so a case added to the suite changes no expectation.
const Args& golden_cases() {
  // The suite is started for its listing on the first call only; later calls share the same list,
  // so all expectations in this process rest on one listing.
  static const Args names = e2e::listed_cases(golden_zix);
  return names;
}

// The listing lines of the golden cases for which `keep` holds, and how many there are.
std::pair<std::string, std::size_t> golden_lines(const std::function<bool(const std::string&)>& keep) {
  std::string out;
  std::size_t count = 0;
  // The comma makes the append and the count one statement under the `if`, so both happen only for
  // a kept name. Splitting them without braces would count every case.
  for (const std::string& name : golden_cases())
    if (keep(name)) out += name + ": test\n", ++count;
  return {out, count};
}

// A name filter matches any part of the name.
std::function<bool(const std::string&)> containing(const Args& parts) {
  // `parts` is copied into the returned function, which can then outlive the argument. With no
  // parts it matches nothing, unlike a command line without filters, so the full listing uses a
  // predicate that is always true.
  return [parts](const std::string& name) {
    return std::any_of(parts.begin(), parts.end(),
                       [&](const std::string& p) { return name.find(p) != std::string::npos; });
  };
}

std::string count_line(std::size_t tests) {
  // Only exactly one case gets the singular: 0 gives "0 tests", 1 gives "1 test".
  return std::to_string(tests) + (tests == 1 ? " test" : " tests") + ", 0 benchmarks\n";
}

// A pretty listing: the lines, a blank line and the count.
std::string pretty_listing(const std::pair<std::string, std::size_t>& lines) {
  // Meant for selections with at least one case. An empty one would start with a blank line here,
  // while the suite prints the count alone, so tests spell that listing out.
  return lines.first + "\n" + count_line(lines.second);
}

TEST(ListingEndToEnd, GoldenSuiteSelections) {
  const auto every = golden_lines([](const std::string&) { return true; });
  const std::string all = every.first;
  const std::string listed = pretty_listing(every);
  // As the expectations come from the suite's own listing, a case missing from it would go
  // unnoticed by the rows below. This check against a separate list of names catches that.
  for (const char* name : e2e::specified_golden_cases)
    EXPECT_NE(all.find("golden_" + std::string(name) + ": test\n"), std::string::npos) << name;
  const auto deliver = golden_lines(containing({"golden_deliver"}));
  // The two names must be neighbours and in this order, which also proves that `golden_deliver` as
  // a filter selects more than the case of that name.
  EXPECT_NE(deliver.first.find("golden_deliver: test\ngolden_deliver_no_target: test\n"), std::string::npos);
  const std::string none = "0 tests, 0 benchmarks\n";
  const std::string nothing_run =
      "\nrunning 0 tests\n\ntest result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; " +
      std::to_string(every.second) + " filtered out; finished in <time>s\n\n";
  // `--exact` applies to `--skip` too: no case is called just "stop", so with both options nothing
  // is skipped. In the same way `--exact deliver` selects nothing, because the listed name is
  // `golden_deliver`.
  const ListingCase cases[] = {
      {&golden_zix, {"--list"}, {}, listed},
      {&golden_zix, {"--list", "-q"}, {}, all},
      {&golden_zix, {"-Zunstable-options", "--list", "--format", "junit"}, gate_open, listed},
      {&golden_zix, {"-Zunstable-options", "--list", "--shuffle-seed=1"}, gate_open, listed},
      {&golden_zix, {"--list", "setup"}, {}, pretty_listing(golden_lines(containing({"setup"})))},
      {&golden_zix, {"--list", "golden_deliver"}, {}, pretty_listing(deliver)},
      {&golden_zix,
       {"--list", "--exact", "golden_deliver"},
       {},
       "golden_deliver: test\n\n1 test, 0 benchmarks\n"},
      {&golden_zix, {"--list", "--exact", "deliver"}, {}, none},
      {&golden_zix,
       {"--list", "stop", "setup"},
       {},
       pretty_listing(golden_lines(containing({"stop", "setup"})))},
      {&golden_zix, {"--list", "-q", "--skip", "stop"}, {}, golden_lines([](const std::string& name) {
                                                              return name.find("stop") == std::string::npos;
                                                            }).first},
      {&golden_zix, {"--list", "-q", "--skip", "stop", "--exact"}, {}, all},
      {&golden_zix, {"--list", "-q", ""}, {}, all},
      {&golden_zix, {"--list", "--exact", ""}, {}, none},
      {&golden_zix, {"--list", "--ignored"}, {}, none},
      {&golden_zix, {"--list", "-q", "--include-ignored"}, {}, all},
      {&golden_zix, {"--list", "nothing matches"}, {}, none},
      {&golden_zix, {"--list", "-q", "nothing matches"}, {}, ""},
      // Runs that start nothing: the selection's counts show in the summary line.
      {&golden_zix, {"--ignored"}, {}, nothing_run},
      {&golden_zix, {"--exact", "deliver"}, {}, nothing_run},
  };
  for (const ListingCase& c : cases) {
    e2e::ProgramOptions options;
    options.env = c.env;
    const e2e::ProgramRun run = e2e::run_program(*c.program, c.args, options);
    EXPECT_EQ(run.exit_status, 0) << describe(c.args);
    EXPECT_EQ(run.err, "") << describe(c.args);
    EXPECT_EQ(e2e::normalize_report(run.out), c.out) << describe(c.args);
  }
}

TEST(ListingEndToEnd, GoldenSuiteBenchWithoutTestIgnoresEveryCase) {
  // With `--bench` alone, cases of kind test are reported as ignored instead of started. They
  // count as ignored and not as filtered out, so the summary ends with "0 filtered out".
  const e2e::ProgramRun run = e2e::run_program(golden_zix, {"--bench", "--test-threads", "1"});
  EXPECT_EQ(run.exit_status, 0);
  const std::string out = e2e::normalize_report(run.out);
  const std::string count = std::to_string(golden_cases().size());
  std::string expected = "\nrunning " + count + " tests\n";
  for (const std::string& name : golden_cases()) expected += "test " + name + " ... ignored\n";
  EXPECT_EQ(out, expected + "\ntest result: ok. 0 passed; 0 failed; " + count +
                     " ignored; 0 measured; 0 filtered out; finished in <time>s\n\n");
}

TEST(ListingEndToEnd, LogFileGetsKindAndNameAfterTheWarning) {
  const ScratchDirectory scratch;
  const std::string log = scratch.file("list.log");
  {
    // The file is filled beforehand so that the comparison below fails if the runner appends to an
    // existing log instead of replacing it.
    std::FILE* stale = std::fopen(log.c_str(), "w");
    ASSERT_NE(stale, nullptr);
    std::fputs("stale content that must go\n", stale);
    std::fclose(stale);
  }
  // The filter `_` leaves out `alpha`, the only name without an underscore, so the log is shown to
  // hold the selected cases and not the whole suite.
  const e2e::ProgramRun pretty = e2e::run_program(listing_suite, {"--list", "--logfile", log, "_"});
  EXPECT_EQ(pretty.exit_status, 0);
  EXPECT_EQ(pretty.err, "");
  // No line end after the warning: the first listed case joins its line.
  EXPECT_EQ(pretty.out,
            "warning: `--logfile` is deprecatedalpha_ignored: test\nbench_sum: benchmark\n"
            "beta_should_panic: test\nzeta_bench: benchmark\n\n2 tests, 2 benchmarks\n");
  EXPECT_EQ(e2e::read_file(log),
            "test alpha_ignored\nbenchmark bench_sum\ntest beta_should_panic\nbenchmark zeta_bench\n");

  // The log still holds four lines from the run above. It must end up empty although no case is
  // listed, so the file has to be emptied on opening and not when the first line is written.
  const e2e::ProgramRun empty = run_sample({"--list", "-q", "--logfile=" + log, "no such case"});
  EXPECT_EQ(empty.exit_status, 0);
  EXPECT_EQ(empty.out, "warning: `--logfile` is deprecated");
  EXPECT_EQ(e2e::read_file(log), "");
}

TEST(ListingEndToEnd, UnusableLogFileEndsTheListingWith101) {
  const ScratchDirectory scratch;
  struct Unusable {
    std::string path;
    std::string diagnostic;
  };
  // The diagnostics are the system's texts for errors 2 and 21. The second path is the scratch
  // directory itself, with the trailing slash that `file("")` leaves, and the message must repeat
  // it as given.
  const Unusable cases[] = {
      {scratch.file("missing/dir/list.log"), "No such file or directory (os error 2)"},
      {scratch.file(""), "Is a directory (os error 21)"},
  };
  for (const Unusable& c : cases) {
    // Pretty and terse listings must fail alike.
    for (const Args& format : {Args{}, Args{"-q"}}) {
      Args args{"--list", "--logfile", c.path};
      args.insert(args.end(), format.begin(), format.end());
      const e2e::ProgramRun run = run_sample(args);
      EXPECT_EQ(run.exit_status, 101) << describe(args);
      // The warning was written while the command line was read; nothing is listed after it.
      EXPECT_EQ(run.out, "warning: `--logfile` is deprecated") << describe(args);
      EXPECT_EQ(run.err, "error: io error when listing tests: cannot create the log file `" + c.path +
                             "`: " + c.diagnostic + "\n")
          << describe(args);
    }
  }
}

// The order in which a one-thread run starts its cases.
std::vector<std::string> started_order(const e2e::ProgramRun& run) {
  std::vector<std::string> names;
  std::size_t at = 0;
  // Looking for the line end together with "test " finds only lines that begin with it, not the
  // word inside a name or in "running 5 tests".
  while ((at = run.out.find("\ntest ", at)) != std::string::npos) {
    // Steps over the six bytes of "\ntest ", which puts `at` on the name and lets the next search
    // move on instead of finding the same line again.
    at += 6;
    const std::size_t line_end = run.out.find('\n', at);
    const std::size_t verdict = run.out.find(" ... ", at);
    // The " ... " has to stand on the same line. "test result: ok." has none, so the search gives
    // npos or a later line's position, and the summary is not taken for a case.
    if (verdict < line_end) names.push_back(run.out.substr(at, verdict - at));
  }
  return names;
}

// Each of these filters picks exactly one case of the sample suite (`connects` picks
// `net::tcp::connects`), so a run starts as many cases as there are filters. The last shuffle test
// counts on that.
const Args shuffle_selection{"integration_case", "kind_unknown", "connects", "passes", "slow"};

// `-Zunstable-options` is always passed, so an environment given in place of the default must set
// GOLDEN_EXPERIMENTAL itself. One thread is needed for the order of the report to be the order of
// starting.
e2e::ProgramRun run_shuffled(const Args& seed_args, Env env = gate_open) {
  Args args{"-Zunstable-options", "--test-threads", "1"};
  args.insert(args.end(), seed_args.begin(), seed_args.end());
  args.insert(args.end(), shuffle_selection.begin(), shuffle_selection.end());
  return run_sample(args, env);
}

TEST(ShuffleEndToEnd, SeedGivesTheReferenceOrder) {
  // Orders from an independent script that uses CPython's SipHash-1-3 (PYTHONHASHSEED=0).
  struct SeedCase {
    Args seed_args;
    Env env;
    std::vector<std::string> order;
  };
  // The rows cover three ways to ask for a shuffle: a seed alone, a seed together with
  // `--shuffle`, and only the variable. The last uses the largest unsigned 64-bit number, 2^64 -
  // 1, so a seed read into a narrower or signed type would show up.
  const SeedCase cases[] = {
      {{"--shuffle-seed", "42"},
       gate_open,
       {"integration_case", "passes", "kind_unknown", "net::tcp::connects", "slow"}},
      {{"--shuffle-seed=7", "--shuffle"},
       gate_open,
       {"net::tcp::connects", "passes", "integration_case", "kind_unknown", "slow"}},
      {{},
       {{"GOLDEN_EXPERIMENTAL", ""}, {"GOLDEN_SHUFFLE_SEED", "18446744073709551615"}},
       {"integration_case", "net::tcp::connects", "passes", "slow", "kind_unknown"}},
  };
  for (const SeedCase& c : cases) {
    const e2e::ProgramRun run = run_shuffled(c.seed_args, c.env);
    EXPECT_EQ(run.exit_status, 0) << describe(c.seed_args);
    EXPECT_EQ(started_order(run), c.order) << describe(c.seed_args) << run.out;
  }
}

TEST(ShuffleEndToEnd, PrintedSeedReproducesTheOrder) {
  // No seed is given here, only the wish to shuffle, so the runner picks one and has to print it.
  const e2e::ProgramRun first = run_shuffled({}, {{"GOLDEN_EXPERIMENTAL", ""}, {"GOLDEN_SHUFFLE", "yes"}});
  ASSERT_EQ(first.exit_status, 0) << first.err;
  const std::string marker = "(shuffle seed: ";
  const std::size_t at = first.out.find(marker);
  ASSERT_NE(at, std::string::npos) << first.out;
  // The length is the distance from the marker's start to the closing bracket, less the marker's
  // 15 bytes: with the marker at 100 and the bracket at 118, three digits are taken.
  const std::string seed = first.out.substr(at + marker.size(), first.out.find(')', at) - at - marker.size());
  // This run uses the default environment, without GOLDEN_SHUFFLE, so the order can come only from
  // the printed seed.
  const e2e::ProgramRun again = run_shuffled({"--shuffle-seed", seed});
  EXPECT_EQ(started_order(again), started_order(first));
  // Two empty orders would also be equal; the count makes sure that the cases were really started
  // and found in the report.
  EXPECT_EQ(started_order(first).size(), shuffle_selection.size());
}

}  // namespace
