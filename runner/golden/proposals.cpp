/*
 * Keeps a pending folder of proposed golden files: writes a proposal with its record, lists what
 * is there, and removes what no longer applies. The free functions build a `ProposalStore` from
 * the environment and the declared place on each call and do nothing when there is none. The store
 * turns a golden path into one relative to the project, which serves both as the record's name for
 * the file and as its place in the folder. Content is written before its record, and removal takes
 * the record first, because listing goes by records alone.
 */
#include "runner/golden/proposals.h"

#include <algorithm>

#include "platform/directory_beneath.h"
#include "platform/directory_listing.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/replacement_name.h"
#include "platform/system_name.h"
#include "runner/golden/case_output.h"
#include "runner/golden/file_digest.h"
#include "runner/golden/golden_folders_record.h"
#include "runner/golden/golden_suite.h"
#include "runner/golden/pending_folder.h"
#include "runner/run/failure.h"
#include "runner/golden/proposal_place.h"
#include "runner/golden/used_files.h"

namespace runner::golden {
namespace {

// Paths compared with every separator of the platform read as `/`.
std::string with_forward_slashes(std::string_view path) {
  std::string text(path);
  for (char& c : text)
    if (platform::path_separators.find(c) != std::string_view::npos) c = '/';
  return text;
}

// Looks at every component: `.x` and `a/.x` are hidden, `a.b/c` is not.
bool hidden_component(std::string_view relative) {
  return relative.starts_with('.') || relative.find("/.") != std::string_view::npos;
}

// Gives the record, or a message that the listing keeps in its place.
std::variant<ProposalMeta, std::string> read_meta(const std::string& meta_path, std::string_view relative) {
  std::string text;
  // A meta line is short; a large file there is not one.
  constexpr std::size_t meta_size_limit = 64 * 1024;
  // Three outcomes: a system error, false for a file over the limit, or true with `text` filled.
  const auto read = platform::read_regular_file_within(meta_path, text, meta_size_limit);
  if (const auto* error = std::get_if<platform::SystemError>(&read)) return "cannot be read: " + error->display();
  if (!std::get<bool>(read)) return "larger than a meta line can be";
  auto parsed = parse_meta_line(text);
  // The record must name the file whose place it occupies: one at `b.txt.meta` that names `a.txt`
  // is refused. A parse error skips this test and is returned as it came.
  if (auto* meta = std::get_if<ProposalMeta>(&parsed); meta != nullptr && meta->golden != relative)
    return "names the golden file \"" + meta->golden + "\" but lies at the place of \"" + std::string(relative) + "\"";
  return parsed;
}

}  // namespace

// A meta file that cannot be used is still listed, with its message instead of a record, so
// callers must test which alternative `meta` holds.
std::vector<PendingProposal> read_pending_folder(const std::string& pending_dir) {
  std::vector<PendingProposal> found;
  for (const std::string& file : platform::list_files_below(pending_dir)) {
    // Content without a meta file is not listed. Skipping hidden names also rules out a file
    // called just `.meta`, so `relative` below is never empty.
    if (!file.ends_with(meta_suffix) || hidden_component(file)) continue;
    PendingProposal proposal;
    proposal.folder = pending_dir;
    proposal.relative = file.substr(0, file.size() - meta_suffix.size());
    proposal.meta_path = join_golden_path(pending_dir, file);
    proposal.proposal_path = join_golden_path(pending_dir, proposal.relative);
    proposal.meta = read_meta(proposal.meta_path, proposal.relative);
    found.push_back(std::move(proposal));
  }
  std::sort(found.begin(), found.end(),
            [](const PendingProposal& a, const PendingProposal& b) { return a.relative < b.relative; });
  return found;
}

// Failures are not reported: if the parent folder cannot be opened nothing is removed, and the
// results of both removals are dropped. A deletion proposal normally has no content file for the
// second one to find.
void remove_pending_proposal(const PendingProposal& proposal) {
  std::string reached, name;
  auto dir = platform::DirectoryBeneath::open_parent(proposal.folder, proposal.relative, false, reached, name);
  if (const auto* opened = std::get_if<platform::DirectoryBeneath>(&dir)) {
    (void)opened->remove_file(name + std::string(meta_suffix));
    (void)opened->remove_file(name);
  }
}

ProposalStore::ProposalStore(std::string project_dir, std::string pending_dir, std::string suite,
                             std::vector<std::string> golden_dirs)
    : project_dir_(std::move(project_dir)),
      pending_dir_(std::move(pending_dir)),
      suite_(std::move(suite)),
      golden_dirs_(std::move(golden_dirs)) {}

// Compares text only, without resolving links. With the project `/work/p/`, `/work/p/tests/a.txt`
// gives `tests/a.txt`. The slash belongs to the prefix, so `/work/p2/a.txt` does not match, and
// `/work/p/../x` matches but is refused for its `..`.
std::optional<std::string> ProposalStore::project_relative(std::string_view golden_path) const {
  std::string project = with_forward_slashes(project_dir_);
  while (project.size() > 1 && project.back() == '/') project.pop_back();
  const std::string path = with_forward_slashes(golden_path);
  if (project.empty() || !path.starts_with(project + '/')) return std::nullopt;
  std::string relative = path.substr(project.size() + 1);
  if (!stays_inside_project(relative)) return std::nullopt;
  return relative;
}

ProposalResult ProposalStore::propose(std::string_view case_name,
                                                              const std::string& golden_path,
                                                              const GoldenContent& content) const {
  ProposalMeta meta;
  meta.case_name = case_name;
  // Provisional: `write` makes it `create` when the golden file does not exist.
  meta.action = ProposalAction::change;
  return write(std::move(meta), golden_path, &content);
}

// The null content tells `write` that there is only a record to leave, and the case name stays
// empty, which the parser accepts for deletions alone.
ProposalResult ProposalStore::propose_removal(const std::string& golden_path) const {
  ProposalMeta meta;
  meta.action = ProposalAction::remove;
  return write(std::move(meta), golden_path, nullptr);
}

ProposalResult ProposalStore::write(ProposalMeta meta, const std::string& golden_path,
                                                            const GoldenContent* content) const {
  const std::optional<std::string> relative = project_relative(golden_path);
  if (!relative)
    return ProposalError{"the golden file " + display_text(golden_path) + " lies outside the project directory " +
           display_text(project_dir_)};
  // A file that cannot be read is an error, while a missing one is a result without a digest; the
  // two must stay apart, as only the second may become `create`.
  const auto digest = file_sha256(golden_path);
  if (const auto* error = std::get_if<platform::SystemError>(&digest))
    return ProposalError{"cannot read the golden file " + display_text(golden_path) + ": " + error->display()};
  const std::optional<std::string>& sha256 = std::get<std::optional<std::string>>(digest);
  if (!sha256 && meta.action == ProposalAction::remove)
    return ProposalError{"the golden file " + display_text(golden_path) + " to delete does not exist"};
  // Together with the refusal above, this yields the pairing that `parse_meta_line` demands:
  // "absent" with `create` and with nothing else.
  if (!sha256) meta.action = ProposalAction::create;
  meta.golden = *relative;
  meta.golden_sha256 = sha256.value_or(std::string(absent_golden_file));
  meta.platform = platform::system_name();
  meta.suite = suite_;

  const std::string proposal_path = join_golden_path(pending_dir_, *relative);
  const std::string meta_path = proposal_path + std::string(meta_suffix);
  std::optional<platform::SystemError> error;
  if (content) {
    error = replace_file_with(proposal_path, *content);
  } else if (auto removed = platform::remove_file(proposal_path); removed && removed->kind() != "NotFound") {
    error = removed;
  }
  // The suite's golden folders first: golden-review accepts only proposals inside them.
  if (!error) {
    // Golden folders outside the project have no relative name and are left out of the record.
    std::vector<std::string> relative_folders;
    for (const std::string& dir : golden_dirs_)
      if (std::optional<std::string> folder = project_relative(dir)) relative_folders.push_back(std::move(*folder));
    // Returning here leaves the meta file unwritten.
    if (auto failed = record_golden_folders(pending_dir_, suite_, relative_folders)) {
      return ProposalError{"cannot record the golden folders of " + display_text(suite_) + " in " +
                           display_text(pending_dir_) + ": " + failed->display()};
    }
  }
  const std::string line = meta_line(meta);
  // Written last, so a new proposal is listed only once its content is in place.
  if (!error) error = replace_file_with(meta_path, [&](const auto& write) { write(line); });
  if (error) return ProposalError{"cannot write " + display_text(content ? proposal_path : meta_path) + ": " + error->display()};
  // For a deletion this is the place of the content, although only the meta file beside it was
  // written.
  return proposal_path;
}

// The folder is read completely before the first removal, so removing does not disturb the walk.
// Other suites may use the same folder, hence the suite is compared before `gone` is asked;
// records that did not parse are passed over.
void ProposalStore::forget_where(const std::function<bool(const ProposalMeta&)>& gone) const {
  for (const PendingProposal& proposal : read_pending_folder(pending_dir_)) {
    const auto* meta = std::get_if<ProposalMeta>(&proposal.meta);
    if (meta != nullptr && meta->suite == suite_ && gone(*meta)) remove_pending_proposal(proposal);
  }
}

void ProposalStore::forget_case(std::string_view case_name) const {
  forget_where([&](const ProposalMeta& meta) { return meta.case_name == case_name; });
}

void ProposalStore::forget_cases_except(const std::vector<std::string>& existing_cases) const {
  forget_where([&](const ProposalMeta& meta) {
    // A deletion belongs to no case, so it is judged by use instead: once a check has used the
    // file, the proposal to delete it is out of date.
    if (meta.case_name.empty()) return golden_file_used(join_golden_path(project_dir_, meta.golden));
    return std::find(existing_cases.begin(), existing_cases.end(), meta.case_name) == existing_cases.end();
  });
}

std::optional<ProposalStore> proposal_store() {
  if (!proposals_wanted()) return std::nullopt;
  const std::optional<ProposalPlace> place = declared_proposal_place();
  if (!place) return std::nullopt;
  const platform::EnvPath folder = platform::read_env_path(pending_dir_variable);
  // A variable that is set but empty counts as unset and leaves the declared default.
  const bool named = folder.state == platform::EnvPath::State::path && !folder.path.empty();
  std::vector<std::string> golden_dirs;
  if (has_golden_suite()) golden_dirs.push_back(golden_suite().golden_dir);
  return ProposalStore(place->project_dir, named ? folder.path : place->default_pending_dir, place->suite,
                       std::move(golden_dirs));
}

void refuse_unsafe_pending_folder(runner::SourceLocation where) {
  const std::optional<ProposalStore> store = proposal_store();
  if (!store) return;
  // A store exists only when a place was declared, so this one is not empty.
  const std::optional<ProposalPlace> place = declared_proposal_place();
  // The last member is the default pending folder without its final component:
  // `<build>/golden-pending` gives `<build>/`.
  PendingFolderBounds bounds{place->project_dir, {}, {place->default_pending_dir.substr(0, platform::file_name_start(place->default_pending_dir))}};
  if (has_golden_suite()) bounds.golden_dirs.push_back(golden_suite().golden_dir);
  if (const std::optional<std::string> refusal = pending_folder_refusal(store->pending_dir(), bounds))
    runner::fail(*refusal + ". Name a folder in the build folder or outside the project with " +
                     std::string(pending_dir_variable),
                 where);
}

void propose_golden_file(std::string_view case_name, const std::string& golden_path, std::string_view proposed) {
  // The lambda cannot convert to a string view, so this picks the other overload and does not call
  // itself.
  propose_golden_file(case_name, golden_path, [proposed](const auto& write) { write(proposed); });
}

namespace {

// The proposal is named relative to the project when it lies inside (the build folder's), else
// as it is (GOLDEN_PENDING_DIR elsewhere).
void report_proposal(const ProposalStore& store, const ProposalResult& written, const std::string& golden_path) {
  if (const auto* path = std::get_if<std::string>(&written))
    write_to_case_output("golden file proposed: " + display_text(store.project_relative(*path).value_or(*path)) +
                         "\n");
  else
    write_to_case_output("warning: no proposal for " +
                         display_text(store.project_relative(golden_path).value_or(golden_path)) + ": " +
                         std::get<ProposalError>(written).message + "\n");
}

}  // namespace

// Without a store `proposed` is never run. A failed write ends as a warning in the case's output.
void propose_golden_file(std::string_view case_name, const std::string& golden_path, const GoldenContent& proposed) {
  if (const std::optional<ProposalStore> store = proposal_store())
    report_proposal(*store, store->propose(case_name, golden_path, proposed), golden_path);
}

void propose_golden_file_removal(const std::string& golden_path) {
  if (const std::optional<ProposalStore> store = proposal_store())
    report_proposal(*store, store->propose_removal(golden_path), golden_path);
}

// Drops what an earlier failing run of the case left behind. Each call reads the whole pending
// folder again.
void forget_case_proposals(std::string_view case_name) {
  if (const std::optional<ProposalStore> store = proposal_store()) store->forget_case(case_name);
}

// Pass every case the suite has, not only those that ran: a name not in the list counts as gone,
// and an empty list drops the proposals of all this suite's cases.
void forget_proposals_except(const std::vector<std::string>& existing_cases) {
  if (const std::optional<ProposalStore> store = proposal_store()) store->forget_cases_except(existing_cases);
}

}  // namespace runner::golden
