/*
 * Feeds argument lists and environment variables to parse_command_line and checks the outcome
 * against an expected error message or expected RunnerConfig fields. The fixture hides the
 * runner's variables, and its parse helper installs just the ones a case lists, so nothing carries
 * over from the developer's shell or from the case before. Two tables hold the plain errors and
 * the settled configurations, with loops that name a row's arguments when it fails. Malformed
 * variables have tests of their own, because they surface as a thrown Failure and not as a
 * returned CommandLineError. The environment belongs to the whole process, so these tests must not
 * run on several threads of one process.
 */
#include "runner/cli/parse_command_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runner/cli/environment.h"
#include "runner/run/failure.h"
#include "runner/time/time_limits.h"

namespace runner {
namespace {

using Args = std::vector<std::string>;
using Env = std::map<std::string, std::string>;

// Saving, clearing and restoring all walk this list. A variable that a case sets but that is
// missing here would stay set after the test and reach later cases.
const char* const runner_variables[] = {capture_variable,     shuffle_variable,   shuffle_seed_variable,
                                        bootstrap_variable,   time_unit_variable, time_integration_variable,
                                        time_doctest_variable};

// Clears the runner's variables for the test and puts the developer's values back afterwards.
class RunnerEnvironment {
 public:
  // Only variables that are present get an entry in saved_, those with an empty value included, so
  // the destructor can tell an empty variable from an absent one.
  RunnerEnvironment() {
    for (const char* name : runner_variables) {
      // The value is copied into a std::string before unsetenv, since the pointer from getenv may
      // not stay valid once the environment changes.
      if (const char* value = std::getenv(name)) saved_[name] = value;
      unsetenv(name);
    }
  }
  // A name without an entry is removed instead of being set to an empty string. The difference
  // matters: an empty override variable counts as present and opens the gate.
  ~RunnerEnvironment() {
    for (const char* name : runner_variables) {
      const auto it = saved_.find(name);
      if (it == saved_.end())
        unsetenv(name);
      else
        setenv(name, it->second.c_str(), 1);
    }
  }
  // Replaces the runner's variables instead of adding to them. After {shuffle_variable, "1"} in
  // one case, a later call with an empty map leaves that variable unset.
  void set(const Env& env) {
    for (const char* name : runner_variables) unsetenv(name);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  // Values found at construction, by variable name; a missing key means the variable was not set.
  std::map<std::string, std::string> saved_;
};

// GoogleTest builds a new fixture for each test, so the environment is saved before the test body
// and put back after it, even when a fatal assertion ends the body early.
class ParseCommandLine : public testing::Test {
 protected:
  // Adds the program name that parse_command_line expects in front, so the cases list only what
  // follows it. Leaving out env means that the runner's variables are all unset, not that they are
  // inherited.
  CommandLineResult parse(const Args& args, const Env& env = {}) {
    environment_.set(env);
    Args argv{"prog"};
    argv.insert(argv.end(), args.begin(), args.end());
    return parse_command_line(argv);
  }

  // Its lifetime does the work: construction clears the variables and destruction restores them.
  RunnerEnvironment environment_;
};

// Presence is what counts, so an empty value is enough. This is only half of the gate; a case also
// has to pass -Z unstable-options before gated options are accepted.
const Env gate_open{{bootstrap_variable, ""}};

// The brackets keep empty arguments and spaces visible: {"--test-threads", " 4"} becomes "
// [--test-threads] [ 4]", and an empty argument shows as " []".
std::string describe(const Args& args) {
  std::string text;
  for (const std::string& arg : args) text += " [" + arg + "]";
  return text;
}

// One command line that must be refused, with the exact text of the message. An empty env stands
// for a run with none of the runner's variables set.
struct ErrorCase {
  Args args;
  Env env;
  std::string message;
};

// The wording is compared in full, and rows with two mistakes also fix which one is reported. For
// instance --list --list --bogus names 'bogus', because an unknown option ends the scan before
// repeats are looked for.
TEST_F(ParseCommandLine, ErrorMessages) {
  // The common ending of the gate messages. The rows put the quoted name and the word flag, option
  // or format in front of it.
  const std::string gate = "is only accepted on experimental builds of the runner with -Z unstable-options";
  // The order of checks is part of what these rows pin down. With --test-threads=0 --color=bogus
  // the thread count is reported, and with --format=json --include-ignored --ignored the conflict
  // comes before the format's gate. Moving a settling step in the parser changes the message of
  // such rows.
  const ErrorCase cases[] = {
      // Scanning.
      {{"--bogus"}, {}, "Unrecognized option: 'bogus'"},
      {{"--bogus=1"}, {}, "Unrecognized option: 'bogus'"},
      {{"--List"}, {}, "Unrecognized option: 'List'"},
      {{"--lis"}, {}, "Unrecognized option: 'lis'"},
      {{"---list"}, {}, "Unrecognized option: '-list'"},
      {{"--=x"}, {}, "Unrecognized option: ''"},
      {{"-x"}, {}, "Unrecognized option: 'x'"},
      {{"-hx"}, {}, "Unrecognized option: 'x'"},
      {{"-q\xc3\xa9"}, {}, "Unrecognized option: '\xc3\xa9'"},
      {{"--list", "--list", "--bogus"}, {}, "Unrecognized option: 'bogus'"},
      {{"--bogus", "--help"}, {}, "Unrecognized option: 'bogus'"},
      {{"--help", "--bogus"}, {}, "Unrecognized option: 'bogus'"},
      {{"--test-threads"}, {}, "Argument to option 'test-threads' missing"},
      {{"--list", "--skip"}, {}, "Argument to option 'skip' missing"},
      {{"-Z"}, {}, "Argument to option 'Z' missing"},
      {{"-qZ"}, {}, "Argument to option 'Z' missing"},
      {{"--help=yes"}, {}, "Option 'help' does not take an argument"},
      {{"--list="}, {}, "Option 'list' does not take an argument"},
      {{"--nocapture=1"}, {}, "Option 'nocapture' does not take an argument"},
      // Occurrence check: the primary name, the first repeated row in table order.
      {{"--exact", "--exact"}, {}, "Option 'exact' given more than once"},
      {{"-h", "-h"}, {}, "Option 'help' given more than once"},
      {{"-hh"}, {}, "Option 'help' given more than once"},
      {{"-q", "--quiet"}, {}, "Option 'quiet' given more than once"},
      {{"--color", "never", "--color=never"}, {}, "Option 'color' given more than once"},
      {{"--exact", "--exact", "--list", "--list"}, {}, "Option 'list' given more than once"},
      {{"--nocapture", "--nocapture"}, {}, "Option 'nocapture' given more than once"},
      {{"-Za", "-Zb"}, {}, "Option 'Z' given more than once"},
      // The gate comes first of all settling steps.
      {{"-Z", "unstable-options"},
       {},
       "the option `Z` is only accepted on experimental builds of the runner"},
      {{"-Z", "unstable-options", "--shuffle"},
       {},
       "the option `Z` is only accepted on experimental builds of the runner"},
      {{"-Zunstable-options", "--test-threads=0"},
       {},
       "the option `Z` is only accepted on experimental builds of the runner"},
      {{"-Z", "unstable"}, gate_open, "Unrecognized option to `Z`"},
      {{"-Z", "Unstable-Options", "--include-ignored", "--ignored"}, gate_open, "Unrecognized option to `Z`"},
      {{"-Z", ""}, gate_open, "Unrecognized option to `Z`"},
      // Gate messages, in settling order.
      {{"--force-run-in-process"}, {}, "The \"force-run-in-process\" flag " + gate},
      {{"--exclude-should-panic"}, {}, "The \"exclude-should-panic\" flag " + gate},
      {{"--fail-fast"}, {}, "The \"fail-fast\" flag " + gate},
      {{"--report-time"}, {}, "The \"report-time\" flag " + gate},
      {{"--ensure-time"}, {}, "The \"ensure-time\" flag " + gate},
      {{"--ensure-time", "--report-time"}, {}, "The \"report-time\" flag " + gate},
      {{"--shuffle"}, {}, "The \"shuffle\" flag " + gate},
      {{"--shuffle-seed", "1"}, {}, "The \"shuffle-seed\" option " + gate},
      {{"--shuffle-seed=x"}, {}, "The \"shuffle-seed\" option " + gate},
      {{"--format", "json"}, {}, "The \"json\" format " + gate},
      {{"--format=junit"}, {}, "The \"junit\" format " + gate},
      {{"-q", "--format", "json"}, {}, "The \"json\" format " + gate},
      {{"--shuffle", "--fail-fast"}, {}, "The \"fail-fast\" flag " + gate},
      {{"--shuffle-seed=1", "--shuffle"}, {}, "The \"shuffle\" flag " + gate},
      {{"--format=json", "--include-ignored", "--ignored"},
       {},
       "the options --include-ignored and --ignored are mutually exclusive"},
      // Values.
      {{"-Zunstable-options", "--shuffle-seed", "x"},
       gate_open,
       "argument for --shuffle-seed must be a number (error: invalid digit found in string)"},
      {{"-Zunstable-options", "--shuffle-seed="},
       gate_open,
       "argument for --shuffle-seed must be a number (error: cannot parse integer from empty string)"},
      {{"-Zunstable-options", "--shuffle-seed", "18446744073709551616"},
       gate_open,
       "argument for --shuffle-seed must be a number (error: number too large to fit in target type)"},
      {{"-Zunstable-options", "--shuffle-seed", "-1"},
       gate_open,
       "argument for --shuffle-seed must be a number (error: invalid digit found in string)"},
      {{"--include-ignored", "--ignored"},
       {},
       "the options --include-ignored and --ignored are mutually exclusive"},
      {{"--include-ignored", "--ignored", "--test-threads=0"},
       {},
       "the options --include-ignored and --ignored are mutually exclusive"},
      {{"--test-threads="},
       {},
       "argument for --test-threads must be a number > 0 (error: cannot parse integer from empty string)"},
      {{"--test-threads", "-1"},
       {},
       "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
      {{"--test-threads", "+"},
       {},
       "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
      {{"--test-threads", " 4"},
       {},
       "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
      {{"--test-threads", "18446744073709551616"},
       {},
       "argument for --test-threads must be a number > 0 (error: number too large to fit in target type)"},
      {{"--test-threads", "0"}, {}, "argument for --test-threads must not be 0"},
      {{"--test-threads", "+00"}, {}, "argument for --test-threads must not be 0"},
      {{"--test-threads=0", "--color=bogus"}, {}, "argument for --test-threads must not be 0"},
      {{"--color", "Always"}, {}, "argument for --color must be auto, always, or never (was Always)"},
      {{"--color="}, {}, "argument for --color must be auto, always, or never (was )"},
      {{"--color=bogus", "--format=bogus"},
       {},
       "argument for --color must be auto, always, or never (was bogus)"},
      {{"--format", "Pretty"}, {}, "argument for --format must be pretty, terse, json or junit (was Pretty)"},
      {{"--format", "xml"},
       gate_open,
       "argument for --format must be pretty, terse, json or junit (was xml)"},
  };
  // Each row gets a fresh set of variables through parse, so rows can be added or reordered
  // without affecting one another.
  for (const ErrorCase& c : cases) {
    const CommandLineResult result = parse(c.args, c.env);
    const auto* error = std::get_if<CommandLineError>(&result);
    // A fatal assertion, because the next line dereferences the pointer. It is null when the
    // parser returned a configuration or showed the help, and the remaining rows are then not run.
    ASSERT_NE(error, nullptr) << describe(c.args);
    EXPECT_EQ(error->message, c.message) << describe(c.args);
  }
}

// The expectation is a function, so a row can check just the fields it is about and leave the
// others to the test of the defaults.
struct ConfigCase {
  Args args;
  Env env;
  std::function<void(const RunnerConfig&)> check;
};

// Fatal GoogleTest assertions need a function returning void, so this records a non-fatal failure
// and returns a default configuration. The caller's checks still run on it, but the test has
// already failed by then, whatever they find.
RunnerConfig config_of(const CommandLineResult& result, const Args& args) {
  if (const auto* error = std::get_if<CommandLineError>(&result)) {
    ADD_FAILURE() << describe(args) << ": " << error->message;
    return {};
  }
  // At this point the result is no error, so a failure here means that the help was shown instead.
  EXPECT_TRUE(std::holds_alternative<RunnerConfig>(result)) << describe(args);
  if (const auto* config = std::get_if<RunnerConfig>(&result)) return *config;
  return {};
}

// These are the values that the rows of the next test build on; changing a default in RunnerConfig
// has to be matched here.
TEST_F(ParseCommandLine, NoArgumentsGiveTheDefaults) {
  // An argument vector without even a program name must give the same defaults as one with nothing
  // after the name. The parse helper can't express that, as it adds "prog" itself.
  for (const Args& argv : {Args{"prog"}, Args{}}) {
    environment_.set({});
    const RunnerConfig config = config_of(parse_command_line(argv), argv);
    EXPECT_FALSE(config.list);
    EXPECT_TRUE(config.filters.empty());
    EXPECT_FALSE(config.exact);
    EXPECT_TRUE(config.skip.empty());
    EXPECT_EQ(config.ignored_mode, IgnoredMode::exclude);
    EXPECT_FALSE(config.exclude_should_panic);
    // Tests are on without being asked for, while benchmarks have to be requested.
    EXPECT_TRUE(config.tests_enabled);
    EXPECT_FALSE(config.run_benchmarks);
    EXPECT_FALSE(config.force_run_in_process);
    EXPECT_FALSE(config.fail_fast);
    EXPECT_FALSE(config.no_capture);
    EXPECT_FALSE(config.show_output);
    EXPECT_EQ(config.logfile, std::nullopt);
    // No value means that no count was given; zero can't stand for that, since the parser refuses
    // it as an argument.
    EXPECT_EQ(config.test_threads, std::nullopt);
    EXPECT_EQ(config.color, ColorChoice::auto_detect);
    EXPECT_EQ(config.format, ReportFormat::pretty);
    EXPECT_FALSE(config.shuffle);
    EXPECT_EQ(config.shuffle_seed, std::nullopt);
    EXPECT_FALSE(config.time_limits.has_value());
  }
}

// Covers accepted command lines, including how options, their defaults and the environment
// variables override one another.
TEST_F(ParseCommandLine, SettledConfiguration) {
  using Filters = std::vector<std::string>;
  // The lambdas capture nothing but may use gate_open and the variable names, which have namespace
  // scope. Integer limits are tried at 18446744073709551615, the largest 64-bit unsigned value;
  // one more is an error in the table of messages.
  const ConfigCase cases[] = {
      // Positionals and the end of options.
      {{"--", "--list"},
       {},
       [](const RunnerConfig& c) {
         // The first "--" is dropped and what follows is a filter even though it looks like an
         // option.
         EXPECT_EQ(c.filters, Filters{"--list"});
         EXPECT_FALSE(c.list);
       }},
      {{"-"}, {}, [](const RunnerConfig& c) { EXPECT_EQ(c.filters, Filters{"-"}); }},
      {{""}, {}, [](const RunnerConfig& c) { EXPECT_EQ(c.filters, Filters{""}); }},
      {{"a", "--list", "b", "--", "-q", "--"},
       {},
       [](const RunnerConfig& c) {
         // Only the first "--" ends the options. The second is an ordinary filter, and so is "-q",
         // which is why the format below stays pretty.
         EXPECT_EQ(c.filters, (Filters{"a", "b", "-q", "--"}));
         EXPECT_TRUE(c.list);
         EXPECT_EQ(c.format, ReportFormat::pretty);
       }},
      // Value options take the next argument whatever it looks like.
      {{"--skip", "--exact"},
       {},
       [](const RunnerConfig& c) {
         // The value is taken without looking at it, so --exact is used up here and never seen as
         // a flag.
         EXPECT_EQ(c.skip, Filters{"--exact"});
         EXPECT_FALSE(c.exact);
       }},
      {{"--skip", "--", "x"},
       {},
       [](const RunnerConfig& c) {
         // Here "--" is the value of --skip and does not end the options; x is a filter simply
         // because it has no leading dash.
         EXPECT_EQ(c.skip, Filters{"--"});
         EXPECT_EQ(c.filters, Filters{"x"});
       }},
      {{"--skip=b", "--skip", "a", "--skip="},
       {},
       [](const RunnerConfig& c) {
         // Values keep their command-line order and are not sorted. The empty one from "--skip="
         // is kept too.
         EXPECT_EQ(c.skip, (Filters{"b", "a", ""}));
       }},
      {{"--exact", "x"},
       {},
       [](const RunnerConfig& c) {
         // A flag takes no value from the next argument, so x remains a filter.
         EXPECT_TRUE(c.exact);
         EXPECT_EQ(c.filters, Filters{"x"});
       }},
      // Thread count.
      {{"--test-threads", "4"}, {}, [](const RunnerConfig& c) { EXPECT_EQ(c.test_threads, 4u); }},
      {{"--test-threads=4"}, {}, [](const RunnerConfig& c) { EXPECT_EQ(c.test_threads, 4u); }},
      {{"--test-threads=+4"}, {}, [](const RunnerConfig& c) { EXPECT_EQ(c.test_threads, 4u); }},
      {{"--test-threads", "18446744073709551615"},
       {},
       [](const RunnerConfig& c) { EXPECT_EQ(c.test_threads, std::size_t{18446744073709551615ULL}); }},
      // Formats and quiet.
      {{"-q"}, {}, [](const RunnerConfig& c) { EXPECT_EQ(c.format, ReportFormat::terse); }},
      {{"--quiet"}, {}, [](const RunnerConfig& c) { EXPECT_EQ(c.format, ReportFormat::terse); }},
      {{"-q", "--format", "pretty"},
       {},
       [](const RunnerConfig& c) { EXPECT_EQ(c.format, ReportFormat::pretty); }},
      {{"--format=terse"}, {}, [](const RunnerConfig& c) { EXPECT_EQ(c.format, ReportFormat::terse); }},
      {{"-q", "-Zunstable-options", "--format", "json"},
       gate_open,
       [](const RunnerConfig& c) { EXPECT_EQ(c.format, ReportFormat::json); }},
      {{"-Z", "unstable-options", "--format=junit"},
       gate_open,
       [](const RunnerConfig& c) { EXPECT_EQ(c.format, ReportFormat::junit); }},
      // Colour.
      {{"--color", "auto"}, {}, [](const RunnerConfig& c) { EXPECT_EQ(c.color, ColorChoice::auto_detect); }},
      {{"--color=always"}, {}, [](const RunnerConfig& c) { EXPECT_EQ(c.color, ColorChoice::always); }},
      {{"--color", "never"}, {}, [](const RunnerConfig& c) { EXPECT_EQ(c.color, ColorChoice::never); }},
      // Ignored mode, benchmarks, plain flags.
      {{"--include-ignored"},
       {},
       [](const RunnerConfig& c) { EXPECT_EQ(c.ignored_mode, IgnoredMode::include); }},
      {{"--ignored"}, {}, [](const RunnerConfig& c) { EXPECT_EQ(c.ignored_mode, IgnoredMode::only); }},
      {{"--bench"},
       {},
       [](const RunnerConfig& c) {
         // Asking for benchmarks alone switches the tests off; the next row shows that --test
         // brings them back.
         EXPECT_TRUE(c.run_benchmarks);
         EXPECT_FALSE(c.tests_enabled);
       }},
      {{"--bench", "--test"},
       {},
       [](const RunnerConfig& c) {
         EXPECT_TRUE(c.run_benchmarks);
         EXPECT_TRUE(c.tests_enabled);
       }},
      {{"--test"},
       {},
       [](const RunnerConfig& c) {
         // The same outcome as with no arguments: --test makes a difference only next to --bench.
         EXPECT_FALSE(c.run_benchmarks);
         EXPECT_TRUE(c.tests_enabled);
       }},
      {{"--show-output", "--list"},
       {},
       [](const RunnerConfig& c) {
         EXPECT_TRUE(c.show_output);
         EXPECT_TRUE(c.list);
       }},
      // Capture.
      {{"--no-capture"}, {}, [](const RunnerConfig& c) { EXPECT_TRUE(c.no_capture); }},
      {{"--nocapture"}, {}, [](const RunnerConfig& c) { EXPECT_TRUE(c.no_capture); }},
      {{"--no-capture", "--nocapture"}, {}, [](const RunnerConfig& c) { EXPECT_TRUE(c.no_capture); }},
      {{}, {{capture_variable, "0"}}, [](const RunnerConfig& c) { EXPECT_FALSE(c.no_capture); }},
      {{}, {{capture_variable, "00"}}, [](const RunnerConfig& c) { EXPECT_TRUE(c.no_capture); }},
      {{}, {{capture_variable, "1"}}, [](const RunnerConfig& c) { EXPECT_TRUE(c.no_capture); }},
      {{}, {{capture_variable, ""}}, [](const RunnerConfig& c) { EXPECT_TRUE(c.no_capture); }},
      {{}, {{capture_variable, "\xff"}}, [](const RunnerConfig& c) { EXPECT_FALSE(c.no_capture); }},
      // Short clusters and attached values.
      {{"-Zunstable-options", "--shuffle"}, gate_open, [](const RunnerConfig& c) { EXPECT_TRUE(c.shuffle); }},
      {{"-qZunstable-options", "--fail-fast"},
       gate_open,
       [](const RunnerConfig& c) {
         // Within the cluster q is a flag and Z takes a value, so the rest, "unstable-options",
         // goes to Z. That opens the gate for --fail-fast.
         EXPECT_EQ(c.format, ReportFormat::terse);
         EXPECT_TRUE(c.fail_fast);
       }},
      // Behind the open gate.
      {{"-Z", "unstable-options", "--force-run-in-process", "--exclude-should-panic", "--fail-fast"},
       gate_open,
       [](const RunnerConfig& c) {
         EXPECT_TRUE(c.force_run_in_process);
         EXPECT_TRUE(c.exclude_should_panic);
         EXPECT_TRUE(c.fail_fast);
         // Opening the gate permits these features but turns none of them on.
         EXPECT_FALSE(c.shuffle);
         EXPECT_FALSE(c.time_limits.has_value());
       }},
      {{"-Z", "unstable-options"},
       {{bootstrap_variable, "anything"}, {shuffle_variable, "yes"}},
       [](const RunnerConfig& c) { EXPECT_TRUE(c.shuffle); }},
      {{"-Z", "unstable-options"},
       {{bootstrap_variable, ""}, {shuffle_variable, "0"}},
       [](const RunnerConfig& c) { EXPECT_FALSE(c.shuffle); }},
      {{"-Z", "unstable-options", "--shuffle-seed", "+18446744073709551615"},
       gate_open,
       [](const RunnerConfig& c) { EXPECT_EQ(c.shuffle_seed, 18446744073709551615ULL); }},
      {{"-Z", "unstable-options"},
       {{bootstrap_variable, ""}, {shuffle_seed_variable, "12"}},
       [](const RunnerConfig& c) {
         // With no --shuffle-seed on the command line, the variable supplies the seed.
         EXPECT_EQ(c.shuffle_seed, 12u);
         // A seed does not imply shuffling, which needs its own flag or variable.
         EXPECT_FALSE(c.shuffle);
       }},
      // Time limits only with --report-time or --ensure-time; the variables are read only then.
      {{"-Z", "unstable-options", "--report-time"},
       gate_open,
       [](const RunnerConfig& c) {
         // Guards the dereference below. A fatal assertion in a lambda leaves only the lambda, so
         // the loop goes on with the next row.
         ASSERT_TRUE(c.time_limits.has_value());
         EXPECT_FALSE(c.time_limits->fail_on_excess);
       }},
      {{"-Z", "unstable-options", "--ensure-time"},
       gate_open,
       [](const RunnerConfig& c) {
         ASSERT_TRUE(c.time_limits.has_value());
         // This field is what separates the two flags: both build the limits, but only
         // --ensure-time makes exceeding them a failure.
         EXPECT_TRUE(c.time_limits->fail_on_excess);
       }},
      {{"-Z", "unstable-options", "--report-time", "--ensure-time"},
       gate_open,
       [](const RunnerConfig& c) {
         ASSERT_TRUE(c.time_limits.has_value());
         // Given together, the stricter flag decides.
         EXPECT_TRUE(c.time_limits->fail_on_excess);
       }},
      {{"-Z", "unstable-options"},
       {{bootstrap_variable, ""}, {time_unit_variable, "garbage"}},
       [](const RunnerConfig& c) { EXPECT_FALSE(c.time_limits.has_value()); }},
      {{},
       {{time_unit_variable, "garbage"}},
       [](const RunnerConfig& c) { EXPECT_FALSE(c.time_limits.has_value()); }},
      // The option wins, and the variable is then not read (it would stop the runner).
      {{"-Z", "unstable-options", "--shuffle-seed=5"},
       {{bootstrap_variable, ""}, {shuffle_seed_variable, "x"}},
       [](const RunnerConfig& c) { EXPECT_EQ(c.shuffle_seed, 5u); }},
      // With the gate closed the shuffle variables are not read, malformed or not.
      {{},
       {{shuffle_variable, "1"}, {shuffle_seed_variable, "not a number"}},
       [](const RunnerConfig& c) {
         // The seed variable here would raise a Failure if it were read, so reaching this check
         // already shows that it was left alone.
         EXPECT_FALSE(c.shuffle);
         EXPECT_EQ(c.shuffle_seed, std::nullopt);
       }},
      // The override variable alone opens nothing.
      {{},
       {{bootstrap_variable, ""}, {shuffle_variable, "1"}},
       [](const RunnerConfig& c) { EXPECT_FALSE(c.shuffle); }},
      // A variable that is not valid UTF-8 counts as absent.
      {{"-Z", "unstable-options"},
       {{bootstrap_variable, ""}, {shuffle_variable, "\xff"}, {shuffle_seed_variable, "\xff"}},
       [](const RunnerConfig& c) {
         // The same bytes count as absent for the seed as well, so no Failure is raised, unlike
         // for readable text that is not a number.
         EXPECT_FALSE(c.shuffle);
         EXPECT_EQ(c.shuffle_seed, std::nullopt);
       }},
  };
  for (const ConfigCase& c : cases) {
    // The checks in the lambdas don't print the arguments, so the trace adds them to whatever
    // fails inside.
    SCOPED_TRACE(describe(c.args));
    c.check(config_of(parse(c.args, c.env), c.args));
  }
}

// The gate has to be open and --shuffle-seed left out, or the variable would not be read and
// nothing would be raised.
TEST_F(ParseCommandLine, MalformedSeedVariableRaisesAFailure) {
  // An empty value is malformed, not absent. The long number is 2 to the power 64, one more than
  // fits, and the last value shows that leading spaces are not skipped.
  for (const char* value : {"", "x", "-1", "18446744073709551616", " 1"}) {
    try {
      (void)parse({"-Zunstable-options"}, {{bootstrap_variable, ""}, {shuffle_seed_variable, value}});
      // Reached only if parse returned normally, which would otherwise pass unnoticed.
      ADD_FAILURE() << "no failure for '" << value << "'";
    } catch (const Failure& failure) {
      // The message quotes the value unchanged: for "x" it reads "GOLDEN_SHUFFLE_SEED is `x`,
      // should be a number."
      EXPECT_EQ(failure.payload().message(),
                std::string("GOLDEN_SHUFFLE_SEED is `") + value + "`, should be a number.");
    }
  }
}

// Shows both sides: the variables shape the limits when a time flag asks for them, and a malformed
// one does no harm otherwise.
TEST_F(ParseCommandLine, TimeLimitVariablesAreReadOnlyForTimeFlags) {
  using std::chrono::milliseconds;
  // Each value is a pair of milliseconds, warning first and critical second, so "1,2" gives 1 ms
  // and 2 ms. The "+3" shows that a leading plus sign is accepted.
  const Env env{{bootstrap_variable, ""}, {time_unit_variable, "1,2"}, {time_doctest_variable, "+3,4"}};
  for (const char* flag : {"--report-time", "--ensure-time"}) {
    const RunnerConfig config = config_of(parse({"-Zunstable-options", flag}, env), {flag});
    ASSERT_TRUE(config.time_limits.has_value()) << flag;
    EXPECT_EQ(config.time_limits->unit.warn, milliseconds(1));
    EXPECT_EQ(config.time_limits->unit.critical, milliseconds(2));
    EXPECT_EQ(config.time_limits->doctest.warn, milliseconds(3));
    // Its variable is not set, so this pair must keep the built-in default; taking it from
    // TimeLimits{} keeps the test independent of the number.
    EXPECT_EQ(config.time_limits->integration.warn, TimeLimits{}.integration.warn);
  }
  // A malformed variable stops the runner, but only when the limits are built.
  const Env malformed{{bootstrap_variable, ""}, {time_integration_variable, "5"}};
  // The gate is open but no time flag is given, so "5" is never parsed and a configuration comes
  // back.
  EXPECT_TRUE(std::holds_alternative<RunnerConfig>(parse({"-Zunstable-options", "--list"}, malformed)));
  try {
    (void)parse({"-Zunstable-options", "--report-time"}, malformed);
    ADD_FAILURE() << "no failure raised";
  } catch (const Failure& failure) {
    // A single number has no comma to split at, and the message repeats the whole value.
    EXPECT_EQ(
        failure.payload().message(),
        "Duration variable GOLDEN_TIME_INTEGRATION expected to have 2 numbers separated by comma, but got 5");
  }
}

// Holds the arguments fixed and varies only the variable, to show that both halves of the gate are
// needed.
TEST_F(ParseCommandLine, GateNeedsTheOverrideVariableToBePresent) {
  const Args args{"-Z", "unstable-options", "--shuffle"};
  EXPECT_TRUE(std::holds_alternative<CommandLineError>(parse(args, {})));
  // Bytes that are not valid UTF-8 make the variable count as absent, so the gate stays closed.
  EXPECT_TRUE(std::holds_alternative<CommandLineError>(parse(args, {{bootstrap_variable, "\xff"}})));
  EXPECT_TRUE(std::holds_alternative<RunnerConfig>(parse(args, {{bootstrap_variable, ""}})));
  // "0" opens the gate as well. This differs from the capture and shuffle variables, where "0"
  // means off.
  EXPECT_TRUE(std::holds_alternative<RunnerConfig>(parse(args, {{bootstrap_variable, "0"}})));
}

}  // namespace
}  // namespace runner
