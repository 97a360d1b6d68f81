/*
 * Turns the program's arguments into a settled RunnerConfig, a help page already written, or one
 * error. parse_command_line scans the arguments, answers a request for help, and otherwise hands
 * the scan result to a Settler, whose settle() stores one setting after another and stops at the
 * first problem. Its first step decides whether the gate is open; later steps read that from
 * allowed_, so it must stay first. Some settings also consult environment variables, after the
 * matching options.
 */
#include "runner/cli/parse_command_line.h"

#include <cstdint>
#include <optional>

#include "platform/env.h"
#include "platform/fd_io.h"
#include "runner/cli/environment.h"
#include "runner/cli/gate.h"
#include "runner/cli/help_text.h"
#include "runner/cli/number.h"
#include "runner/cli/scan_arguments.h"
#include "runner/run/failure.h"
#include "runner/time/time_limits.h"

namespace runner {

// The name goes in without dashes: "shuffle" and "flag" give `The "shuffle" flag is only accepted
// on experimental builds of the runner with -Z unstable-options`.
std::string gate_message(std::string_view name, std::string_view what) {
  std::string text = "The \"";
  text += name;
  text += "\" ";
  text += what;
  text += " is only accepted on ";
  text += gate_phrase;
  text += " with -Z unstable-options";
  return text;
}

namespace {

// A variable that is set to anything but exactly "0" turns its setting on.
bool switched_on(const char* variable) {
  const std::optional<std::string> text = platform::env_text(variable);
  // Empty text differs from "0" and so counts as on.
  return text && *text != "0";
}

// Settles the scanned arguments into a configuration, in the documented order; the first
// problem is returned as the error.
class Settler {
 public:
  // Only a reference is kept, so the scan result must outlive the Settler.
  explicit Settler(const ScannedArguments& found) : found_(found) {}

  // To be called once, as the configuration is moved out at the end. The order of the steps
  // decides which error is reported when there are several: --include-ignored with --ignored, for
  // example, comes before a bad --color.
  CommandLineResult settle() {
    if (auto error = open_gate()) return *error;
    // Each option is paired with the field it sets. The gate check runs before the store, so a
    // field becomes true only with the gate open.
    for (const auto& [option, field] :
         {std::pair{Option::force_run_in_process, &RunnerConfig::force_run_in_process},
          std::pair{Option::exclude_should_panic, &RunnerConfig::exclude_should_panic},
          std::pair{Option::fail_fast, &RunnerConfig::fail_fast}}) {
      if (auto error = experimental_flag(option)) return *error;
      config_.*field = given(option);
    }
    if (auto error = settle_time_limits()) return *error;
    if (auto error = settle_shuffle()) return *error;
    if (auto error = settle_seed()) return *error;

    config_.list = given(Option::list);
    config_.exact = given(Option::exact);
    config_.run_benchmarks = given(Option::bench);
    // Neither option gives tests only, --bench alone benchmarks only, and --bench with --test
    // both. --test alone changes nothing.
    config_.tests_enabled = !given(Option::bench) || given(Option::test);
    config_.skip = found_.values(Option::skip);
    config_.logfile = found_.value(Option::logfile);

    const bool include_ignored = given(Option::include_ignored);
    const bool only_ignored = given(Option::ignored);
    if (include_ignored && only_ignored)
      return CommandLineError{"the options --include-ignored and --ignored are mutually exclusive"};
    config_.ignored_mode = include_ignored ? IgnoredMode::include
                           : only_ignored  ? IgnoredMode::only
                                           : IgnoredMode::exclude;

    config_.filters = found_.positionals;
    // The variable can only add to the options: "0" does not bring capture back once an option has
    // turned it off.
    config_.no_capture =
        given(Option::no_capture) || given(Option::nocapture) || switched_on(capture_variable);

    if (auto error = settle_thread_count()) return *error;
    if (auto error = settle_color()) return *error;
    if (auto error = settle_format()) return *error;
    config_.show_output = given(Option::show_output);

    // Comes after the last check, so a command line that is refused does not print this warning.
    if (config_.logfile) {
      // Deliberately no line end: the next output continues this line. A failed write is no
      // reason to stop.
      (void)platform::write_all(platform::stdout_fd, "warning: `--logfile` is deprecated");
    }
    return std::move(config_);
  }

 private:
  bool given(Option id) const { return found_.given(id); }

  // Without -Z the gate stays closed, which is no error even if the variable is set. The variable
  // is checked before the value, so when it is unset a misspelt value gets the `only accepted`
  // message and not `Unrecognized option`.
  std::optional<CommandLineError> open_gate() {
    const std::optional<std::string> requested = found_.value(Option::unstable_options);
    if (!requested) return std::nullopt;
    if (!platform::env_text(bootstrap_variable)) {
      return CommandLineError{"the option `Z` is only accepted on " + std::string(gate_phrase)};
    }
    if (*requested != "unstable-options") return CommandLineError{"Unrecognized option to `Z`"};
    allowed_ = true;
    return std::nullopt;
  }

  std::optional<CommandLineError> experimental_flag(Option id) const {
    if (allowed_ || !given(id)) return std::nullopt;
    return CommandLineError{gate_message(option_row(id).long_name, "flag")};
  }

  // With the gate closed and both options given, the message names report-time. With the gate open
  // either option leads to limits, and the argument tells whether --ensure-time was among them.
  std::optional<CommandLineError> settle_time_limits() {
    if (!allowed_) {
      if (auto error = experimental_flag(Option::report_time)) return error;
      return experimental_flag(Option::ensure_time);
    }
    if (given(Option::report_time) || given(Option::ensure_time))
      config_.time_limits = build_time_limits(given(Option::ensure_time));
    return std::nullopt;
  }

  std::optional<CommandLineError> settle_shuffle() {
    if (!allowed_) return experimental_flag(Option::shuffle);
    config_.shuffle = given(Option::shuffle) || switched_on(shuffle_variable);
    return std::nullopt;
  }

  // Fills shuffle_seed only and leaves config_.shuffle as it is. With the gate closed, a given
  // seed is refused before its digits are looked at.
  std::optional<CommandLineError> settle_seed() {
    const std::optional<std::string> given_seed = found_.value(Option::shuffle_seed);
    if (!allowed_) {
      if (given_seed) return CommandLineError{gate_message("shuffle-seed", "option")};
      return std::nullopt;
    }
    // This branch returns before the variable is read, so a malformed seed in the environment goes
    // unnoticed when the option is given. A seed of -1 produces `(error: invalid digit found in
    // string)`.
    if (given_seed) {
      const ParsedNumber<std::uint64_t> seed = parse_unsigned<std::uint64_t>(*given_seed);
      if (!seed) {
        return CommandLineError{
            "argument for --shuffle-seed must be a number (error: " + std::string(seed.reason()) + ")"};
      }
      config_.shuffle_seed = seed.value;
      return std::nullopt;
    }
    if (const std::optional<std::string> text = platform::env_text(shuffle_seed_variable)) {
      const ParsedNumber<std::uint64_t> seed = parse_unsigned<std::uint64_t>(*text);
      // A broken environment is no command-line mistake: it stops the runner outright.
      if (!seed) fail(std::string(shuffle_seed_variable) + " is `" + *text + "`, should be a number.");
      config_.shuffle_seed = seed.value;
    }
    return std::nullopt;
  }

  std::optional<CommandLineError> settle_thread_count() {
    const std::optional<std::string> text = found_.value(Option::test_threads);
    if (!text) return std::nullopt;
    const ParsedNumber<std::size_t> count = parse_unsigned<std::size_t>(*text);
    if (!count) {
      return CommandLineError{
          "argument for --test-threads must be a number > 0 (error: " + std::string(count.reason()) + ")"};
    }
    // Zero parses as a valid number, also when written 00 or +0, so it needs a check of its own.
    if (*count.value == 0) return CommandLineError{"argument for --test-threads must not be 0"};
    config_.test_threads = count.value;
    return std::nullopt;
  }

  std::optional<CommandLineError> settle_color() {
    const std::optional<std::string> text = found_.value(Option::color);
    if (!text || *text == "auto")
      config_.color = ColorChoice::auto_detect;
    else if (*text == "always")
      config_.color = ColorChoice::always;
    else if (*text == "never")
      config_.color = ColorChoice::never;
    else
      return CommandLineError{"argument for --color must be auto, always, or never (was " + *text + ")"};
    return std::nullopt;
  }

  std::optional<CommandLineError> settle_format() {
    const std::optional<std::string> text = found_.value(Option::format);
    if (!text) {
      // --quiet is looked at only when --format is absent; with --format=pretty the result stays
      // pretty.
      config_.format = given(Option::quiet) ? ReportFormat::terse : ReportFormat::pretty;
    } else if (*text == "pretty") {
      config_.format = ReportFormat::pretty;
    } else if (*text == "terse") {
      config_.format = ReportFormat::terse;
    } else if (*text == "json" || *text == "junit") {
      if (!allowed_) return CommandLineError{gate_message(*text, "format")};
      config_.format = *text == "json" ? ReportFormat::json : ReportFormat::junit;
    } else {
      return CommandLineError{"argument for --format must be pretty, terse, json or junit (was " + *text +
                              ")"};
    }
    return std::nullopt;
  }

  const ScannedArguments& found_;
  RunnerConfig config_;
  bool allowed_ = false;  ///< the gate is open
};

}  // namespace

// The first argument is the program name for the usage line and is not scanned. An empty list is
// passed on as it is, because subspan(1) of an empty span is undefined.
CommandLineResult parse_command_line(std::span<const std::string> args) {
  const std::string_view program = args.empty() ? std::string_view("...") : std::string_view(args.front());
  std::variant<ScannedArguments, ScanError> scanned = scan_arguments(args.empty() ? args : args.subspan(1));
  if (auto* error = std::get_if<ScanError>(&scanned)) return CommandLineError{std::move(error->message)};
  const ScannedArguments& found = std::get<ScannedArguments>(scanned);

  // Tested before settling, so help is shown even next to a bad --color value or an option behind
  // the closed gate. A scan error has already returned above and wins over help.
  if (found.given(Option::help)) {
    // Straight to the descriptor: the runner may redirect the standard streams for capture.
    if (const int error = platform::write_all(platform::stdout_fd, render_help(program)); error != 0)
      return HelpShown{IoError::from_errno(error)};
    return HelpShown{};
  }
  return Settler(found).settle();
}

}  // namespace runner
