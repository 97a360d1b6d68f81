/*
 * Turns the entries of pending folders into one group for each golden file, holding the distinct
 * outcomes proposed for it. An entry is first checked against the golden folders its suite
 * recorded, then its content is read, and then it joins the group of its golden path, where equal
 * outcomes merge. Staleness is worked out last, once all sources of an outcome are known. A bad
 * entry adds a message to a shared error list and is passed over, so one fault does not stop the
 * others from loading.
 */
#include "tools/golden_review/proposal_set.h"

#include <algorithm>
#include <map>

#include "platform/directory_beneath.h"
#include "platform/files.h"
#include "platform/sha256.h"
#include "runner/golden/golden_folders_record.h"
#include "runner/golden/golden_suite.h"
#include "runner/golden/printable.h"

namespace golden_review {
namespace {

using runner::golden::ProposalAction;
using runner::golden::ProposalMeta;

// No golden file is larger (the suite refuses them), so neither is a proposal worth reviewing.
constexpr std::size_t file_size_limit = std::size_t{1} << 30;

// The file `relative` below `root`, every component reached without following a link: its
// bytes, nullopt when it is absent, or false after adding what is wrong to `errors`, naming it.
bool read_beneath(const std::string& root, const std::string& relative, std::optional<std::string>& content,
                  std::vector<std::string>& errors) {
  // Cleared first because absence is reported as true with no content. The caller decides what
  // that means: a fault for a proposal, but normal for a golden file that is yet to be created.
  content.reset();
  std::string reached, name;
  // Returns false in every case, so the callers below can chain it after the NotFound test:
  // absence short-circuits to true, and any other error is recorded and gives false.
  const auto refused = [&](const std::string& entry, const platform::SystemError& error, bool folder) {
    errors.push_back(runner::golden::display_text(runner::golden::join_golden_path(root, entry)) + ": " +
                     entry_problem(error, folder));
    return false;
  };
  auto dir = platform::DirectoryBeneath::open_parent(root, relative, false, reached, name);
  if (const auto* error = std::get_if<platform::SystemError>(&dir))
    return error->kind() == "NotFound" || refused(reached, *error, true);
  std::string bytes;
  const auto read = std::get<platform::DirectoryBeneath>(dir).read_file_within(name, bytes, file_size_limit);
  if (const auto* error = std::get_if<platform::SystemError>(&read))
    return error->kind() == "NotFound" || refused(relative, *error, false);
  // Exceeding the limit is not a system error but a plain false from the read, so it needs its own
  // message. The limit of 1 << 30 bytes is the 1 GiB named there.
  if (!std::get<bool>(read)) {
    errors.push_back(runner::golden::display_text(runner::golden::join_golden_path(root, relative)) +
                     ": larger than 1 GiB");
    return false;
  }
  content = std::move(bytes);
  return true;
}

// Whether the suite of `meta` recorded, in `folder`, a golden folder that holds its golden file;
// else what is wrong goes to `errors`, naming the meta file.
bool in_recorded_golden_folder(const runner::golden::PendingProposal& found, const ProposalMeta& meta,
                               std::map<std::string, std::variant<std::vector<std::string>, std::string>>& records,
                               std::vector<std::string>& errors) {
  auto record = records.find(meta.suite);
  // The result is kept even when it is an error, so a suite's record is looked up once for a
  // folder, while each meta file that depends on it still gets its own message.
  if (record == records.end())
    record = records.emplace(meta.suite, runner::golden::recorded_golden_folders(found.folder, meta.suite)).first;
  const std::string shown_meta = runner::golden::display_text(found.meta_path);
  if (const auto* error = std::get_if<std::string>(&record->second)) {
    errors.push_back(shown_meta + ": " + *error);
    return false;
  }
  const auto& folders = std::get<std::vector<std::string>>(record->second);
  if (std::any_of(folders.begin(), folders.end(),
                  [&](const std::string& folder) { return runner::golden::lies_in_folder(meta.golden, folder); }))
    return true;
  errors.push_back(shown_meta + ": the golden file \"" + runner::golden::printable(meta.golden) +
                   "\" lies in no golden folder of the suite " + runner::golden::printable(meta.suite));
  return false;
}

}  // namespace

// `wanted_folder` changes only the wording for a link, which may stand where a folder or where a
// file was expected. Kinds not listed fall through to the system's own message.
std::string entry_problem(const platform::SystemError& error, bool wanted_folder) {
  if (error.kind() == "FilesystemLoop") return wanted_folder ? "is a link, not a folder" : "is a link, not a regular file";
  if (error.kind() == "NotADirectory") return "is not a folder";
  if (error.kind() == "InvalidInput" || error.kind() == "IsADirectory") return "is not a regular file";
  return "cannot be read: " + error.display();
}

namespace {

// Merges by action and content together. Two folders proposing the same change with the text "x"
// give one variant with two sources; a third proposing "y" adds a second variant, which makes the
// file conflicting. Comparing the action keeps a deletion, whose content is empty, apart from a
// change to an empty file.
void add_source(GoldenProposals& file, ProposalSource source, std::string content) {
  const ProposalAction action = source.meta().action;
  for (ProposalVariant& variant : file.variants) {
    if (variant.action == action && variant.content == content) {
      variant.sources.push_back(std::move(source));
      return;
    }
  }
  ProposalVariant variant;
  variant.action = action;
  variant.content = std::move(content);
  variant.sources.push_back(std::move(source));
  file.variants.push_back(std::move(variant));
}

}  // namespace

// A case-sensitive substring test, not a pattern; an empty filter is found in any path and so
// matches every file.
bool GoldenProposals::matches(const std::string& filter) const {
  if (golden.find(filter) != std::string::npos) return true;
  for (const ProposalVariant& variant : variants)
    for (const ProposalSource& source : variant.sources)
      if (source.meta().case_name.find(filter) != std::string::npos) return true;
  return false;
}

ProposalSet load_proposals(const std::string& project_dir, const std::vector<std::string>& folders) {
  ProposalSet set;
  std::map<std::string, GoldenProposals> by_golden;
  for (const std::string& folder : folders) {
    // Made anew for each folder, since the same suite name may have recorded different golden
    // folders elsewhere.
    std::map<std::string, std::variant<std::vector<std::string>, std::string>> records;  // by suite
    for (runner::golden::PendingProposal& found : runner::golden::read_pending_folder(folder)) {
      if (const auto* error = std::get_if<std::string>(&found.meta)) {
        set.errors.push_back(runner::golden::display_text(found.meta_path) + ": " + *error);
        continue;
      }
      const ProposalMeta& meta = std::get<ProposalMeta>(found.meta);
      if (!in_recorded_golden_folder(found, meta, records, set.errors)) continue;
      std::optional<std::string> content;
      // A deletion has no proposed file to read, so its content stays unset and becomes the empty
      // string when it is stored.
      if (meta.action != ProposalAction::remove) {
        if (!read_beneath(folder, found.relative, content, set.errors)) continue;
        if (!content) {
          set.errors.push_back(runner::golden::display_text(found.proposal_path) +
                               ": missing, though its meta file proposes it");
          continue;
        }
      }
      GoldenProposals& file = by_golden[meta.golden];
      // An empty path marks an entry that the map has just created, so the golden file is read
      // when its first proposal arrives and not again for later ones.
      if (file.golden.empty()) {
        file.golden = meta.golden;
        file.golden_path = runner::golden::join_golden_path(project_dir, meta.golden);
        if (!read_beneath(project_dir, meta.golden, file.golden_content, set.errors)) continue;
      }
      // `meta` refers into `found`, so it must not be used after this move.
      add_source(file, ProposalSource{folder, std::move(found)}, std::move(content).value_or(""));
    }
  }
  for (auto& [golden, file] : by_golden) {
    const std::string current = file.golden_content ? platform::sha256_hex(*file.golden_content)
                                                    : std::string(runner::golden::absent_golden_file);
    // One matching source is enough. If two folders made the same proposal, one against digest D1
    // and one against D2, and the file now has D2, the variant is current. A missing file is
    // compared through the absent marker, so a proposal to create it stays current while it is
    // missing.
    for (ProposalVariant& variant : file.variants)
      variant.stale = std::none_of(variant.sources.begin(), variant.sources.end(),
                                   [&](const ProposalSource& s) { return s.meta().golden_sha256 == current; });
    set.files.push_back(std::move(file));
  }
  return set;
}

}  // namespace golden_review
