// Becomes the suite executable named at build time, arguments and all.
#include <unistd.h>

#include <cstdio>

int main(int, char** argv) {
  execv(SUITE_EXECUTABLE, argv);
  std::perror("execv " SUITE_EXECUTABLE);
  return 127;
}
