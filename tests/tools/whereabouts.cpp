// A stand-in tool for the golden sample suite: prints the home it is given in the spellings
// tools use (as given, with forward slashes, inside a JSON string), its own path, the time it
// started, and a few lines that change with every run. Its other forms give the data cases of
// tests/golden/whereabouts something to judge: standard input, files, variables and folders.
//
//   whereabouts <home> [--crlf]
//   whereabouts --note <file>   appends standard input to the file
//   whereabouts --show <file>   prints the file
//   whereabouts --env <name>    prints the variable
//   whereabouts --pwd           prints the working directory, with forward slashes
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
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

// The forms other than the report of a home; -1 when the arguments are none of them.
int other_form(int argc, char** argv) {
  const std::string_view form = argv[1];
  if (form == "--pwd" && argc == 2) {
    std::cout << forward_slashes(std::filesystem::current_path().string()) << '\n';
    return 0;
  }
  if (argc != 3) return -1;
  const std::string operand = argv[2];
  if (form == "--note") {
    const std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    std::ofstream(operand, std::ios::binary | std::ios::app) << text;
    std::cout << "noted " << text.size() << " bytes in " << operand << '\n';
    return 0;
  }
  if (form == "--show") {
    std::ifstream file(operand, std::ios::binary);
    if (!file) {
      std::cerr << "whereabouts: no file " << operand << '\n';
      return 1;
    }
    std::cout << file.rdbuf();
    return 0;
  }
  if (form == "--env") {
    const char* value = std::getenv(operand.c_str());
    if (value == nullptr) {
      std::cerr << "whereabouts: " << operand << " is not set\n";
      return 3;
    }
    std::cout << operand << '=' << value << '\n';
    return 0;
  }
  return -1;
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
  if (const int status = other_form(argc, argv); status >= 0) return status;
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
