// A stand-in tool for the golden sample suite: prints the home it is given in the spellings
// tools use (as given, with forward slashes, inside a JSON string), its own path, the time it
// started, and a few lines that change with every run.
//
//   whereabouts <home> [--crlf]
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

std::string forward_slashes(std::string text) {
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

std::string json_string(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // The line ends are the tool's own choice, not the C runtime's text mode.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  if (argc < 2) {
    std::fputs("usage: whereabouts <home> [--crlf]\n", stderr);
    return 2;
  }
  const std::string home = argv[1];
  const char* end = argc > 2 && std::string_view(argv[2]) == "--crlf" ? "\r\n" : "\n";
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  char started[32];
  std::strftime(started, sizeof started, "%Y-%m-%d %H:%M:%S", std::gmtime(&now));
  const auto line = [end](const std::string& text) { std::printf("%s%s", text.c_str(), end); };
  line("whereabouts 2.1");
  line("home: " + home);
  line("home with forward slashes: " + forward_slashes(home));
  line("{\"home\": " + json_string(home) + ", \"settings\": " + json_string(home + "\\settings.json") + "}");
  line("tool: " + std::string(argv[0]));
  line("started at " + std::string(started) + " UTC");
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  for (int i = 0; i < 3 + static_cast<int>(ticks % 3); ++i) line("scratch line " + std::to_string(ticks + i));
  line("done");
  return 0;
}
