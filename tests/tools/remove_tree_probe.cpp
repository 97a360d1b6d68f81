// A removal under Wine for a test on the host (remove_tree_wine_test.sh), which makes what Wine
// cannot: Unix symbolic links in the tree, and a process that swaps them in meanwhile.
//
//   remove_tree_probe PATH           removes PATH; prints "removed" or the error's describe()
//   remove_tree_probe PATH ROUNDS    ROUNDS times: fills PATH with a/b/c and x/y, each holding
//                                    files f0..f9, and removes it; prints what each removal said

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "platform/temp_dir.h"

namespace {

void fill(const std::string& path) {
  for (const char* dir : {"\\a\\b\\c", "\\a\\b", "\\a", "\\x\\y", "\\x"}) {
    (void)platform::create_directories(path + dir);
    for (int i = 0; i < 10; ++i) (void)platform::write_whole_file(path + dir + "\\f" + std::to_string(i), "x");
  }
}

void remove(const std::string& path) {
  const std::optional<platform::SystemError> error = platform::remove_tree(path);
  std::printf("%s\n", error ? error->describe().c_str() : "removed");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string path = argv[1];
  if (argc == 2) {
    remove(path);
    return 0;
  }
  for (int round = 0, rounds = std::atoi(argv[2]); round < rounds; ++round) {
    fill(path);
    remove(path);
  }
  return 0;
}
