/*
 * Carries out the list, diff, accept, reject and interactive review commands on a set of proposals
 * that is already loaded. The commands taking filters share one path, which selects the files and
 * then applies an action to each; the interactive review walks all files in order and uses the
 * same accept and reject steps. Accepting looks at the golden file again before writing, while
 * listing and diffs rely on what was loaded. Accepting or rejecting removes the pending proposals
 * from disk but leaves the loaded set as it was, so each file should be handled once in a run.
 */
#include "tools/golden_review/review_commands.h"

#include <algorithm>
#include <functional>

#include "platform/directory_beneath.h"
#include "platform/files.h"
#include "runner/golden/file_digest.h"
#include "runner/golden/printable.h"
#include "runner/formatters/json_escape.h"
#include "runner/golden/golden_suite.h"
#include "runner/golden/golden_update.h"
#include "runner/golden/line_diff.h"
#include "tools/golden_review/review_options.h"

namespace golden_review {
namespace {

using runner::golden::action_name;
using runner::golden::display_text;

// Meta fields as a terminal shows them unambiguously, escaped as a tool's text is: whatever a
// meta file holds, no control character reaches the terminal raw.
std::string shown(std::string_view meta_text) { return runner::golden::printable(meta_text); }
using runner::golden::ProposalAction;

// The cases behind a proposal, with their suites and platforms: "golden_list_empty in golden_zix
// on linux", several joined with "; ".
std::string proposers(const ProposalVariant& variant) {
  // Equal names are merged, because the same case may have proposed the same outcome in several
  // folders. A linear search keeps the order in which the sources were loaded.
  std::vector<std::string> names;
  for (const ProposalSource& source : variant.sources) {
    const auto& meta = source.meta();
    // A deletion of a file that no case used is proposed by the suite itself.
    std::string name = (meta.case_name.empty() ? "" : meta.case_name + " in ") + meta.suite + " on " + meta.platform;
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
  }
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : "; ") + name;
  // Escaping is done once, on the joined text, so the parts must not be escaped earlier or they
  // would be escaped twice.
  return shown(text);
}

std::string folders_of(const ProposalVariant& variant) {
  std::string text;
  for (const ProposalSource& source : variant.sources) text += (text.empty() ? "" : ", ") + source.folder;
  return display_text(text);
}

// Names the first source's case as the one to run again, or only the suite when no case is
// recorded. The text ends in a newline, so callers add a prefix but no line end.
std::string stale_line(const GoldenProposals& file, const ProposalVariant& variant) {
  const auto& meta = variant.meta();
  const std::string again =
      shown(meta.case_name.empty() ? meta.suite : "the case " + meta.case_name + " of " + meta.suite);
  return shown(file.golden) + " changed since the run that proposed it: run " + again + " again\n";
}

void show_variant_diff(const Review& review, const GoldenProposals& file, const ProposalVariant& variant) {
  const std::string golden = shown(file.golden);
  const std::string before_label = golden + (file.golden_content ? " (golden)" : " (absent)");
  std::string after_label = golden + (variant.action == ProposalAction::remove ? " (deleted by " : " (proposed by ") +
                            proposers(variant) + ")";
  if (review.several_folders) after_label += " from " + folders_of(variant);
  if (variant.stale) review.out.coloured(runner::colour::yellow, "stale: " + stale_line(file, variant));
  // An absent golden file is compared as empty text, so a new file shows up as all added lines; a
  // deletion has empty content and shows all lines removed.
  const std::string diff =
      runner::golden::unified_diff(file.golden_content.value_or(""), variant.content, {before_label, after_label});
  // Deleting a file that is already empty gives no diff lines, so it is told apart here from a
  // proposal that changes nothing.
  if (diff.empty() && variant.action == ProposalAction::remove)
    review.out.text(golden + ": proposed for deletion, and empty\n");
  else if (diff.empty())
    review.out.text(golden + ": the proposal matches the golden file\n");
  else
    review.out.diff(diff);
}

void show_file_diffs(const Review& review, const GoldenProposals& file) {
  if (file.conflicting())
    review.out.coloured(runner::colour::yellow,
                        shown(file.golden) + ": the folders propose different content, each shown below\n");
  for (const ProposalVariant& variant : file.variants) show_variant_diff(review, file, variant);
}

// The files that the filters (or --all, as no filters) select; false after naming each filter
// that selects nothing.
bool select_files(const Review& review, const std::vector<std::string>& filters, std::vector<GoldenProposals*>& selected) {
  // All filters are tested before anything is selected, so a run with two mistyped filters names
  // both and acts on no file, even if a third filter matched.
  bool all_matched = true;
  for (const std::string& filter : filters) {
    if (std::none_of(review.set.files.begin(), review.set.files.end(),
                     [&](const GoldenProposals& file) { return file.matches(filter); })) {
      write_error("error: no proposal matches `" + display_text(filter) + "`\n");
      all_matched = false;
    }
  }
  if (!all_matched) return false;
  // Walking the files rather than the filters adds a file once even if several filters match it,
  // and keeps the order of the set. The pointers refer into the set's vector, which must not grow
  // or shrink while they are in use.
  for (GoldenProposals& file : review.set.files)
    if (filters.empty() || std::any_of(filters.begin(), filters.end(),
                                       [&](const std::string& filter) { return file.matches(filter); }))
      selected.push_back(&file);
  return true;
}

// Covers the sources of every variant, so rejecting a conflicting file clears all the competing
// proposals at once.
void remove_sources(const GoldenProposals& file) {
  for (const ProposalVariant& variant : file.variants)
    for (const ProposalSource& source : variant.sources) runner::golden::remove_pending_proposal(source.found);
}

// Carries out the one proposal for the file; false when it is refused or cannot be written.
bool accept_file(const Review& review, const GoldenProposals& file) {
  const std::string golden = shown(file.golden);
  // A conflict is refused before the disk is looked at, since there is no single content to write.
  // The diffs are shown so that the user can see what differs.
  if (file.conflicting()) {
    write_error("refused: " + golden + ": the folders propose different content\n");
    show_file_diffs(review, file);
    return false;
  }
  const ProposalVariant& variant = file.variants.front();
  // The golden file is reached, looked at and replaced through its folder's handle, every
  // component opened without following a link, and judged stale by what it holds now, not by
  // what it held when the review started.
  const auto refuse = [&](const std::string& entry, const std::string& problem) {
    write_error("refused: " + shown(entry) + ": " + problem + "\n");
    return false;
  };
  std::string reached, name;
  auto opened = platform::DirectoryBeneath::open_parent(review.project, file.golden,
                                                        variant.action != ProposalAction::remove, reached, name);
  // A missing folder is acceptable for a deletion alone. The error then stays in `opened`, which
  // leaves `dir` null below, and that null stands for "nothing there" in the remaining steps.
  if (const auto* error = std::get_if<platform::SystemError>(&opened)) {
    if (variant.action != ProposalAction::remove || error->kind() != "NotFound")
      return refuse(reached, entry_problem(*error, true));
  }
  const auto* dir = std::get_if<platform::DirectoryBeneath>(&opened);
  // Starts as the absent marker and is replaced only if the file opens, so a missing file compares
  // equal to a proposal recorded when there was none. A file that has appeared since then gets a
  // real digest, and the creation is refused as stale.
  std::string current(runner::golden::absent_golden_file);
  if (dir != nullptr) {
    auto reader = dir->open_file(name);
    if (const auto* error = std::get_if<platform::SystemError>(&reader); error && error->kind() != "NotFound")
      return refuse(file.golden, entry_problem(*error, false));
    if (const auto* found = std::get_if<platform::FileReader>(&reader)) {
      auto digest = runner::golden::reader_sha256(*found);
      if (const auto* error = std::get_if<platform::SystemError>(&digest))
        return refuse(file.golden, "cannot be read: " + error->display());
      current = std::get<std::string>(digest);
    }
  }
  // The same rule as at loading, that one matching source is enough, but applied to the fresh
  // digest. The `stale` flag of the variant is not consulted, so a file that was restored since
  // loading can still be accepted.
  if (std::none_of(variant.sources.begin(), variant.sources.end(),
                   [&](const ProposalSource& source) { return source.meta().golden_sha256 == current; })) {
    write_error("refused: " + stale_line(file, variant));
    return false;
  }
  std::optional<platform::SystemError> error;
  if (dir == nullptr) {
    // A deletion of a file whose folder is gone: nothing left to delete.
  } else if (variant.action == ProposalAction::remove) {
    error = dir->remove_file(name);
    // The file may vanish between the digest and the removal; as the aim was to have it gone, that
    // counts as success.
    if (error && error->kind() == "NotFound") error.reset();
  } else {
    error = dir->replace_file(name, [&](const platform::WritePiece& write) { return write(variant.content); });
  }
  if (error) {
    write_error("error: cannot " + std::string(variant.action == ProposalAction::remove ? "delete " : "write ") +
                    shown(file.golden) + ": " + error->display() + "\n");
    return false;
  }
  // Reached only after the golden file is in its proposed state. Each refusal or failure above
  // returns earlier and keeps the proposals, so accepting can be tried again.
  remove_sources(file);
  review.out.text("accepted: " + std::string(action_name(variant.action)) + " " + golden + "\n");
  return true;
}

void reject_file(const Review& review, const GoldenProposals& file) {
  remove_sources(file);
  review.out.text("rejected: " + shown(file.golden) + "\n");
}

// Expects `line` to start with its opening brace: a size of 1 means no field yet, so "{" gains the
// first field without a comma and later ones get ", " in front. Only the value is escaped, so keys
// must be plain literals.
void append_json_field(std::string& line, std::string_view key, std::string_view value) {
  line += line.size() > 1 ? ", \"" : "\"";
  line += key;
  line += "\": \"";
  runner::append_json_escaped(line, value);
  line += '"';
}

}  // namespace

int list_proposals(const Review& review, bool json) {
  for (const GoldenProposals& file : review.set.files) {
    for (const ProposalVariant& variant : file.variants) {
      const auto& meta = variant.meta();
      // Prints one object a line for each variant, not for each source: the fields come from the
      // first source, so two folders that agree give one line. A file with two variants gives two
      // lines, both with "conflict" true.
      if (json) {
        std::string line = "{";
        append_json_field(line, "case", meta.case_name);
        append_json_field(line, "golden", meta.golden);
        append_json_field(line, "action", action_name(meta.action));
        append_json_field(line, "sha256", meta.golden_sha256);
        append_json_field(line, "platform", meta.platform);
        append_json_field(line, "suite", meta.suite);
        append_json_field(line, "proposal", variant.sources.front().found.proposal_path);
        // Booleans are appended by hand because the field helper puts quotes around its values.
        line += std::string(", \"stale\": ") + (variant.stale ? "true" : "false");
        line += std::string(", \"conflict\": ") + (file.conflicting() ? "true" : "false");
        review.out.text(line + "}\n");
        continue;
      }
      std::string line = std::string(action_name(variant.action)) + " " + shown(file.golden) + " by " +
                         proposers(variant);
      if (review.several_folders) line += " from " + folders_of(variant);
      review.out.text(line);
      if (variant.stale) review.out.coloured(runner::colour::yellow, ", stale");
      if (file.conflicting()) review.out.coloured(runner::colour::red, ", conflicting");
      review.out.text("\n");
    }
  }
  // With JSON an empty set prints nothing at all, so a reader that parses each line never meets
  // plain text.
  if (review.set.files.empty() && !json) review.out.text("no proposals\n");
  return exit_done;
}

namespace {

// Runs `act` on each file that the filters select; refused when a filter selects nothing (and
// then nothing is done) or when `act` refuses a file.
int on_selected(const Review& review, const std::vector<std::string>& filters,
                const std::function<bool(const GoldenProposals&)>& act) {
  std::vector<GoldenProposals*> selected;
  if (!select_files(review, filters, selected)) return exit_refused;
  bool all_done = true;
  // `act` stands on the left of && so that it runs even after a failure: if the second of three
  // files is refused, the third is still handled and the result is still a refusal.
  for (const GoldenProposals* file : selected) all_done = act(*file) && all_done;
  // Reached with an empty set only when there are no filters, since any filter would have failed
  // the selection above.
  if (review.set.files.empty()) review.out.text("no proposals\n");
  return all_done ? exit_done : exit_refused;
}

}  // namespace

int show_diffs(const Review& review, const std::vector<std::string>& filters) {
  return on_selected(review, filters, [&](const GoldenProposals& file) {
    show_file_diffs(review, file);
    return true;
  });
}

int accept_proposals(const Review& review, const std::vector<std::string>& filters) {
  return on_selected(review, filters, [&](const GoldenProposals& file) { return accept_file(review, file); });
}

int reject_proposals(const Review& review, const std::vector<std::string>& filters) {
  return on_selected(review, filters, [&](const GoldenProposals& file) {
    reject_file(review, file);
    return true;
  });
}

namespace {

// The answer to the prompt: one of "arsARq", or `q` once input ends or is interrupted.
char read_answer(const Review& review, const KeySource& keys) {
  constexpr std::string_view prompt =
      "a accept, r reject, s skip, A accept all remaining, R reject all remaining, q quit: ";
  review.out.text(prompt);
  for (;;) {
    const std::optional<char> key = keys.next();
    // The newline moves off the prompt line, as no answer was echoed there.
    if (!key || *key == '\x03' || *key == '\x04' || *key == '\x1a') {
      review.out.text("\n");
      return 'q';
    }
    // An Enter typed after the key, out of the habit of the line-at-a-time prompt.
    if (*key == '\r' || *key == '\n') continue;
    // The letters are matched by case, since "a" and "A" differ in reach. Any other key falls
    // through to a new prompt and is never taken as an answer.
    if (std::string_view("arsARq").find(*key) != std::string_view::npos) {
      if (keys.echo) review.out.text(std::string(1, *key) + "\n");
      return *key;
    }
    if (keys.echo) review.out.text("\n");
    review.out.text(prompt);
  }
}

}  // namespace

int review_proposals(const Review& review, bool interactive, const KeySource& keys) {
  if (!interactive) {
    write_error(
        "error: review needs a terminal to read keys from; without one, use:\n"
        "  golden-review list                       the proposals\n"
        "  golden-review diff [FILTER...]           their diffs\n"
        "  golden-review accept (FILTER...|--all)   carry them out\n"
        "  golden-review reject (FILTER...|--all)   throw them away\n");
    return exit_refused;
  }
  const std::size_t total = review.set.files.size();
  std::size_t accepted = 0, rejected = 0, skipped = 0, refused = 0;
  enum class Remaining { ask, accept, reject } remaining = Remaining::ask;
  for (std::size_t index = 0; index < total; ++index) {
    const GoldenProposals& file = review.set.files[index];
    // After A or R the remaining files get the lower-case key without a prompt or a diff. The '\0'
    // is only a placeholder, replaced by the answer read below.
    char key = remaining == Remaining::accept ? 'a' : remaining == Remaining::reject ? 'r' : '\0';
    if (remaining == Remaining::ask) {
      review.out.text("[" + std::to_string(index + 1) + "/" + std::to_string(total) + "] " +
                      shown(file.golden) + "\n");
      show_file_diffs(review, file);
      key = read_answer(review, keys);
      // The capital key changes the mode for later files and is also handled below as the answer
      // for this one. Pressing A at file 2 of 5 therefore accepts files 2 to 5.
      if (key == 'A') remaining = Remaining::accept;
      if (key == 'R') remaining = Remaining::reject;
    }
    if (key == 'q') {
      // Counts the current file as well as those not reached: quitting at the third of five files
      // has index 2, which adds 5 - 2 = 3.
      skipped += total - index;
      break;
    }
    if (key == 'a' || key == 'A') {
      // A refusal is counted and the loop goes on, so accepting all that remain does not stop at a
      // conflicting or stale file.
      if (accept_file(review, file)) ++accepted; else ++refused;
    } else if (key == 'r' || key == 'R') {
      reject_file(review, file);
      ++rejected;
    } else {
      ++skipped;
    }
  }
  review.out.text("accepted " + std::to_string(accepted) + ", rejected " + std::to_string(rejected) + ", skipped " +
                  std::to_string(skipped) + ", refused " + std::to_string(refused) + "\n");
  // Skipped files do not count as failure: quitting at once still ends with success, while a
  // single refused accept makes the exit code a refusal.
  return refused == 0 ? exit_done : exit_refused;
}

}  // namespace golden_review
