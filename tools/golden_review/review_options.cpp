/*
 * Reads the command line in two stages: one left-to-right pass gathers the command, its filters
 * and the options in whatever order they stand, then a row of checks decides whether those options
 * go with that command. The checks wait until the pass is over because an option may come before
 * the command it belongs to. The first problem ends the parse with its text as the result, while a
 * help option ends it at once with success.
 */
#include "tools/golden_review/review_options.h"

#include <map>

namespace golden_review {
namespace {

// Built on the first call and shared afterwards. Command::help has no entry, so the bare word
// `help` is an unknown command and only -h or --help leads there.
const std::map<std::string, Command, std::less<>>& commands() {
  static const std::map<std::string, Command, std::less<>> named = {
      {"list", Command::list},     {"diff", Command::diff},     {"accept", Command::accept},
      {"reject", Command::reject}, {"review", Command::review},
  };
  return named;
}

bool takes_filters(Command command) {
  return command == Command::diff || command == Command::accept || command == Command::reject;
}

// Narrower than takes_filters on one side and wider on the other: `list --from ci` passes, while
// `reject --from ci` and `review --from ci` end in the --from error.
bool takes_from(Command command) {
  return command == Command::list || command == Command::diff || command == Command::accept;
}

}  // namespace

std::variant<ReviewOptions, std::string> parse_review_options(const std::vector<std::string>& args) {
  ReviewOptions options;
  std::optional<Command> command;
  // Set by `--`, after which a leading dash no longer marks an option. The first word still
  // becomes the command if none was named yet: `-- diff -x` gives diff with the filter `-x`.
  bool only_filters = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the next argument and moves i onto it, so the loop's own ++i then steps past the
    // value. It must be called at most once for an option. What it takes may itself start with a
    // dash: `--project --all` names a project `--all`. `arg` still refers to the option
    // afterwards, since args does not change.
    const auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    // An empty argument counts as a word, not as an option. A lone `-` goes the other way and ends
    // as an unknown option.
    if (only_filters || arg.empty() || arg[0] != '-') {
      if (!command) {
        const auto found = commands().find(arg);
        if (found == commands().end()) return "unknown command `" + arg + "` (see --help)";
        command = found->second;
      } else if (takes_filters(*command)) {
        options.filters.push_back(arg);
      } else {
        // Only list and review can get here, which is why anything but list is reported as review.
        // Another command without filters would need its own name in this message.
        return "`" + arg + "`: " + std::string(*command == Command::list ? "list" : "review") +
               " takes no filters";
      }
    } else if (arg == "--") {
      only_filters = true;
    } else if (arg == "-h" || arg == "--help") {
      // Returns before the checks below, so `--json --help` shows the help although --json has no
      // command to go with. An error in an earlier argument has already been returned by then.
      options.command = Command::help;
      return options;
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--all") {
      options.all = true;
    } else if (arg == "--from" || arg == "--project" || arg == "--pending" || arg == "--color") {
      const std::optional<std::string> given = value();
      // An empty value, as in `--pending ""`, is refused just like a missing one, so the stored
      // folders are never empty strings.
      if (!given || given->empty()) return arg + " needs a value";
      // --from adds to a list, while the other three overwrite: with `--color never --color
      // always` the last one wins.
      if (arg == "--from") options.from.push_back(*given);
      else if (arg == "--project") options.project = *given;
      else if (arg == "--pending") options.pending = *given;
      else if (*given == "auto") options.colour = ColourChoice::automatic;
      else if (*given == "always") options.colour = ColourChoice::always;
      else if (*given == "never") options.colour = ColourChoice::never;
      else return "--color takes auto, always or never, not `" + *given + "`";
    } else {
      return "unknown option `" + arg + "` (see --help)";
    }
  }
  if (!command) return "no command given (see --help)";
  options.command = *command;
  if (options.json && options.command != Command::list) return "--json goes with list only";
  if (!options.from.empty() && !takes_from(options.command)) return "--from goes with list, diff and accept only";
  if (options.all && options.command != Command::accept && options.command != Command::reject)
    return "--all goes with accept and reject only";
  // Both sides are bools, and they are equal exactly when the choice is wrong: with --all and a
  // filter both are true, with neither both are false. A bare `accept` is therefore an error and
  // does not mean everything.
  if ((options.command == Command::accept || options.command == Command::reject) &&
      options.all == !options.filters.empty())
    return std::string(options.command == Command::accept ? "accept" : "reject") +
           " takes either filters or --all";
  return options;
}

// The exit statuses and option rules in this text are written by hand, so a change to the
// constants in the header or to the checks above has to be repeated here.
std::string help_text() {
  return R"(golden-review: review the golden files that failing golden checks proposed

A golden check that fails leaves the golden file it proposes (what an update would write) in
the pending folder, at the golden file's path in the project, with a .meta file beside it.
golden-review shows those proposals and carries them out or throws them away.

Usage:
  golden-review list [--json] [--from DIR]...
  golden-review diff [FILTER...] [--from DIR]...
  golden-review accept (FILTER...|--all) [--from DIR]...
  golden-review reject (FILTER...|--all)
  golden-review review

Commands:
  list      each proposal: its action (create, change, delete), golden file and case, and
            "stale" when the golden file changed since the run that proposed it; --json
            prints one JSON object a line
  diff      the unified diff from each golden file to its proposal, escaped as the suite's
            failure diffs are
  accept    replaces each golden file with its proposal (or deletes it), whole and at once,
            and removes the proposal; a proposal stale when its file is replaced is refused,
            naming the case to run again
  reject    removes the proposals, leaving the golden files as they are
  review    on a terminal, each proposal's diff in turn: press a key (no Enter) to accept (a),
            reject (r) or skip (s) it, accept (A) or reject (R) all that remain, or quit (q,
            Ctrl-C or Ctrl-D), leaving the rest as they are; without a terminal it prints the
            commands above and fails

A FILTER selects the proposals whose golden file (relative to the project) or case name
contains it.

Options:
  --from DIR      take the proposals from DIR (repeatable), such as CI's folders of several
                  platforms; identical proposals for a golden file count once, different ones
                  are refused by accept and shown side by side
  --project DIR   the project the golden files belong to (default: the nearest folder from the
                  current one up that holds .git)
  --pending DIR   the pending folder (default: GOLDEN_PENDING_DIR when set, else
                  <project>/build/golden-pending)
  --color WHEN    auto (colour on a terminal unless NO_COLOR is set), always or never
  -h, --help      this text

Exit status:
  0  done
  1  a proposal was refused, a filter matched nothing, or review found no terminal
  2  a bad command line, a missing project, a pending folder in the project's source tree or
     in a golden folder, a meta file that is unreadable, malformed or names a golden file
     outside its suite's golden folders, or a link or other entry that is no regular file on
     the way to a golden file or proposal; nothing was changed
)";
}

}  // namespace golden_review
