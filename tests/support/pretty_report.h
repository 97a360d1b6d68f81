#pragma once

// The pretty report read back into its parts: each case's result line, each case's output block
// and the lines outside every block. A block runs from its "---- <name> stdout ----" heading to
// the next heading or section ("successes:", "failures:"); the section adds one line feed of
// its own, which is not part of the block.

#include <map>
#include <string>
#include <vector>

namespace test_support {

struct PrettyReport {
  std::map<std::string, std::string> results;  ///< case name -> what follows "test <name> ... "
  /// case name -> what the case printed, then the line feed that ends its block
  std::map<std::string, std::string> blocks;
  std::map<std::string, std::string> failure_blocks;  ///< the blocks of the failures section only
  std::vector<std::string> other_lines;               ///< every line outside the blocks, in order
};

PrettyReport parse_pretty_report(const std::string& report);

/// The blocks without the empty lines that end them, as they compare between runs whichever
/// block came last in its section.
std::map<std::string, std::string> trimmed_blocks(std::map<std::string, std::string> blocks);

}  // namespace test_support
