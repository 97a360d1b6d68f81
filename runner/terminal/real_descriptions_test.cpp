// Compares the sequences DatabaseTerminal writes for every description installed on this machine
// with what ncurses' tput prints for the same description, tput serving only as an oracle.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <regex>
#include <thread>

#include "tests/support/scratch_directory.h"
#include "runner/terminal/compiled_reader.h"
#include "runner/terminal/database_terminal.h"
#include "runner/terminal/description_search.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_directory.h"

namespace runner {
namespace {

namespace fs = std::filesystem;

struct Entry {
  std::string directory;  ///< the terminfo directory, for TERMINFO
  std::string name;       ///< the file name, for tput -T
  std::uint16_t magic = 0;
  TerminalDescription description;
};

std::string ncurses_program(std::string_view name) {
  const auto path = platform::test_support::find_program(name);
  if (!path) throw std::runtime_error(std::string(name) + " is not installed (Debian package ncurses-bin)");
  return *path;
}

std::uint16_t magic_of(const std::string& bytes) {
  return bytes.size() < 2 ? 0
                          : static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[0]) |
                                                       static_cast<std::uint8_t>(bytes[1]) << 8);
}

// Every compiled entry below `directory`; aliases (symbolic links) repeat the files they name.
void collect(const std::string& directory, std::vector<Entry>& entries, std::vector<std::string>& failures) {
  std::error_code error;
  if (!fs::is_directory(directory, error)) return;
  for (const auto& file : fs::recursive_directory_iterator(directory)) {
    if (!file.is_regular_file() || file.is_symlink()) continue;
    const std::string bytes = e2e::read_file(file.path().string());
    auto description = read_compiled_description(bytes);
    if (!description) {
      failures.push_back(file.path().string() + ": " + description.error());
      continue;
    }
    entries.push_back(
        {directory, file.path().filename().string(), magic_of(bytes), std::move(description).value()});
  }
}

// tput hands its output to tputs, which turns "$<5>" padding into delays (nothing at all
// without a baud rate); DatabaseTerminal writes capability strings as they expand, padding
// included. So padding is taken out of our side before comparing.
std::string without_padding(const std::string& text) {
  static const std::regex padding(R"(\$<[0-9.]+[*/]*>)");
  return std::regex_replace(text, padding, "");
}

// One line for tput: a capability string and its parameter, on an entry that has it.
struct Probe {
  const Entry* entry;
  std::string tput_line;  ///< "setaf 3", "sgr0", "sgr 0 0 0 0 0 0 0 0 0"
  std::string expected;   ///< what tput should print, from DatabaseTerminal's output
  std::string capability;
  bool unexpanded_in_tput = false;
};

bool takes_parameters(const std::string& capability) { return capability.find("%p") != std::string::npos; }
bool has_percent(const std::string& capability) { return capability.find('%') != std::string::npos; }

std::string printable(const std::string& bytes) { return testing::PrintToString(bytes); }

TEST(RealDescriptions, SequencesMatchTput) {
  std::vector<Entry> entries;
  std::vector<std::string> unreadable;
  for (const char* directory : {"/usr/share/terminfo", "/lib/terminfo"})
    collect(directory, entries, unreadable);
  EXPECT_TRUE(unreadable.empty()) << unreadable.size() << " unreadable, first: " << unreadable.front();
  ASSERT_FALSE(entries.empty())
      << "no compiled descriptions installed (Debian packages ncurses-base, ncurses-term)";

  // A 32-bit-number entry of our own, whatever the machine has installed: colors#0x10000 does
  // not fit 16 bits, so tic must choose the 32-bit format.
  platform::test_support::ScratchDirectory scratch;
  const auto source = scratch.write(
      "wide.src",
      "golden-wide|32-bit number test entry,\n"
      "\tcolors#0x10000, pairs#0x10000,\n"
      "\tsetaf=\\E[%?%p1%{8}%<%t3%p1%d%e38;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%d%;m,\n"
      "\tsetab=\\E[4%p1%dm, sgr0=\\E[m$<2/>,\n");
  const auto tic = e2e::run_program(ncurses_program("tic"), {"-o", scratch.str(), source});
  ASSERT_EQ(tic.exit_status, 0) << tic.err;
  const std::size_t installed = entries.size();
  collect(scratch.str(), entries, unreadable);
  ASSERT_EQ(entries.size(), installed + 1) << (unreadable.empty() ? "" : unreadable.back());
  EXPECT_EQ(entries.back().magic, 01036);
  EXPECT_EQ(entries.back().description.numbers.at("colors"), 0x10000u);

  using Key = std::pair<std::string, std::string>;           // (capability, tput line)
  std::vector<std::map<Key, Probe>> wanted(entries.size());  // per entry
  std::map<Key, std::string> outputs;
  std::size_t wide_entries = 0;
  std::size_t coloured_entries = 0;
  const auto add_probe = [&](std::size_t index, const std::string& capability, const std::string& line,
                             const std::string& ours) {
    // tput prints a capability that uses no parameters as it is, while DatabaseTerminal
    // expands whatever it writes ("%%" is "%" there, "%!" an empty stack). For those the
    // oracle can only confirm that tput did not expand them.
    const bool literal_in_tput = !takes_parameters(capability) && has_percent(capability);
    // the same string and parameter must give the same bytes, whichever colour led there
    const auto [first, inserted] = outputs.try_emplace({capability, line}, ours);
    if (!inserted && first->second != ours)
      ADD_FAILURE() << entries[index].name << " " << line << " gave " << printable(ours) << ", elsewhere "
                    << printable(first->second) << " from " << printable(capability);
    wanted[index].try_emplace(
        {capability, line}, Probe{&entries[index], line, without_padding(literal_in_tput ? capability : ours),
                                  capability, literal_in_tput});
  };
  for (std::size_t index = 0; index < entries.size(); ++index) {
    const Entry& entry = entries[index];
    if (entry.magic == 01036) ++wide_entries;
    StringSink sink;
    DatabaseTerminal terminal(entry.description, sink);
    if (terminal.colour_count() > 0) ++coloured_entries;
    const auto& strings = entry.description.strings;
    // tput expands setaf for any number it is given, even past the colour count, while
    // DatabaseTerminal first dims 8..15 and refuses what is still past the count. So tput is
    // asked for the colour actually sent, and only where one is sent.
    for (Colour colour = 0; colour < 16; ++colour) {
      const Colour sent = colour >= terminal.colour_count() && colour >= 8 ? colour - 8 : colour;
      const std::size_t before = sink.text().size();
      const auto applied = terminal.set_foreground(colour);
      ASSERT_TRUE(applied.ok()) << entry.name << " colour " << colour << ": " << applied.error().describe();
      if (!applied.value()) continue;
      // tput passes numbers only to a capability that uses parameters, and rejects them for others.
      const std::string& setaf = strings.at("setaf");
      add_probe(index, setaf, takes_parameters(setaf) ? "setaf " + std::to_string(sent) : "setaf",
                sink.text().substr(before));
    }
    // tput has no "reset": ask it for the capability DatabaseTerminal picked.
    for (const std::string reset : {"sgr0", "sgr", "op"}) {
      const auto found = strings.find(reset);
      if (found == strings.end()) continue;
      const std::size_t before = sink.text().size();
      const auto applied = terminal.reset_attributes();
      if (!has_percent(found->second) || takes_parameters(found->second)) {
        ASSERT_TRUE(applied.ok()) << entry.name << " " << reset << ": " << applied.error().describe();
        ASSERT_TRUE(applied.value());
      }
      add_probe(index, found->second, takes_parameters(found->second) ? reset + " 0 0 0 0 0 0 0 0 0" : reset,
                applied.ok() ? sink.text().substr(before) : "");
      break;
    }
  }
  EXPECT_GE(wide_entries, 1u);
  EXPECT_GE(coloured_entries, 1u);

  // tput starts slowly, so few runs cover all distinct probes: greedily take the entry that
  // adds the most probes not yet covered.
  std::map<Key, Probe> probes;
  for (;;) {
    std::size_t best = entries.size();
    std::size_t best_gain = 0;
    for (std::size_t index = 0; index < entries.size(); ++index) {
      std::size_t gain = 0;
      for (const auto& [key, probe] : wanted[index]) gain += probes.contains(key) ? 0 : 1;
      if (gain > best_gain) best = index, best_gain = gain;
    }
    if (best_gain == 0) break;
    for (const auto& [key, probe] : wanted[best]) probes.try_emplace(key, probe);
  }
  std::size_t literal = 0;
  for (const auto& [key, probe] : probes) literal += probe.unexpanded_in_tput ? 1 : 0;

  const auto tput = ncurses_program("tput");
  const auto run_tput = [&](const Entry& entry, const std::string& lines) {
    e2e::ProgramOptions options;
    options.env["TERMINFO"] = entry.directory;
    options.stdin_text = lines;
    return e2e::run_program(tput, {"-T", entry.name, "-S"}, options);
  };
  // One tput run per entry, its lines' outputs concatenated; a mismatch is narrowed down to
  // single lines to say which one.
  std::map<const Entry*, std::vector<const Probe*>> by_entry;
  std::size_t cancelled = 0;
  for (const auto& [key, probe] : probes) {
    // A cancelled capability ("setaf@") is stored as present and empty, so DatabaseTerminal
    // writes nothing for it; tput calls it unknown and stops. The bytes agree, the status not.
    if (probe.capability.empty()) {
      EXPECT_EQ(probe.expected, "") << probe.entry->name;
      EXPECT_EQ(run_tput(*probe.entry, probe.tput_line + "\n").out, "") << probe.entry->name;
      ++cancelled;
      continue;
    }
    by_entry[probe.entry].push_back(&probe);
  }
  // Process creation dominates here, so the batches run a few at a time.
  std::vector<std::pair<const Entry*, std::vector<const Probe*>>> batches(by_entry.begin(), by_entry.end());
  std::vector<e2e::ProgramRun> runs(batches.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  workers.reserve(4);
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&] {
      for (std::size_t i = next++; i < batches.size(); i = next++) {
        std::string lines;
        for (const Probe* probe : batches[i].second) lines += probe->tput_line + "\n";
        runs[i] = run_tput(*batches[i].first, lines);
      }
    });
  }
  for (auto& worker : workers) worker.join();
  for (std::size_t i = 0; i < batches.size(); ++i) {
    const auto& [entry, entry_probes] = batches[i];
    std::string expected;
    for (const Probe* probe : entry_probes) expected += probe->expected;
    if (runs[i].exit_status == 0 && runs[i].out == expected) continue;
    for (const Probe* probe : entry_probes) {
      const auto single = run_tput(*entry, probe->tput_line + "\n");
      EXPECT_EQ(single.exit_status, 0) << entry->name << " " << probe->tput_line << ": " << single.err;
      EXPECT_EQ(probe->expected, single.out) << entry->directory << "/" << entry->name << " "
                                             << probe->tput_line << " from " << printable(probe->capability);
    }
  }
  RecordProperty("entries", static_cast<int>(entries.size()));
  RecordProperty("probes", static_cast<int>(probes.size()));
  RecordProperty("tput_runs", static_cast<int>(by_entry.size() + cancelled));
  RecordProperty("unexpanded_in_tput", static_cast<int>(literal));
}

}  // namespace
}  // namespace runner
