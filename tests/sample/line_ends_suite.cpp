// Cases that print what XML text cannot carry as it stands: carriage returns alone and before
// line feeds, CDATA section markup and a processing-instruction opener. The JUnit report must
// give every byte back to an XML reader.

#include <iostream>

#include "runner/run/failure.h"
#include "runner/run/register.h"
#include "runner/run/runner_main.h"

namespace {

constexpr const char* awkward_text =
    "\rprogress 10%\rprogress 100%\r\nwindows line\r\n<![CDATA[\n]]>\r<![CDATA[]]><?xml?>\n\r";

}  // namespace

RUNNER_TEST(prints_line_ends) { std::cout << awkward_text; }

RUNNER_TEST(fails_after_line_ends) {
  std::cout << awkward_text;
  runner::fail("after the line ends");
}

int main(int argc, char** argv) {
  runner::runner_main(runner::registered_cases(), argc, argv);
  return 0;
}
