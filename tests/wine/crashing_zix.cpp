// A stand-in tool that dies of an access violation whatever it is asked, as a broken build of
// the tool would: the suite must name the exception.

#include <windows.h>

int main() {
  // No error dialog on a real Windows desktop, where it would wait for a click.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  volatile int* nowhere = nullptr;
  *nowhere = 1;
  return 0;
}
