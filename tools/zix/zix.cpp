// A stand-in for the zix tool: the behaviour the golden suite relies on, with real state.
//
// Listeners live under $VDQ_HOME/zixery/<id>/ (VDQ_HOME defaults to $HOME/.vdq). A listener is
// online while its `ready` marker exists; `deliver` appends "<from>: <line>" to its `inbox`.
// Every command finishes in the foreground, so nothing is left running that holds the
// caller's pipes.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace fs = std::filesystem;

namespace {

constexpr std::string_view usage_text =
    "Usage: zix <command> [arguments]\n"
    "\n"
    "Commands:\n"
    "  setup <id>              start listening as <id>\n"
    "  deliver <id> <from>     deliver one line from standard input to <id>\n"
    "  list [--all]            list online listeners (--all: offline ones too)\n"
    "  stop <id> | --all       stop one listener, or every one\n"
    "  cleanup-session         forget listeners that are offline\n"
    "  session-resume          bring offline listeners back online\n";

constexpr int exit_ok = 0;
constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

#ifdef _WIN32
// Paths from the environment in UTF-16, so that a home with any name works.
using EnvChar = wchar_t;
const EnvChar* env_value(const wchar_t* name) { return ::_wgetenv(name); }
// Pastes an L before the literal, so the same call gets a wide name here and a narrow one
// elsewhere.
#define ZIX_ENV_NAME(name) L##name
#else
using EnvChar = char;
const EnvChar* env_value(const char* name) { return std::getenv(name); }
#define ZIX_ENV_NAME(name) name
#endif

// A variable that is set but empty counts as unset. With neither variable usable the state goes to
// `.vdq` under the current directory.
fs::path state_dir() {
  if (const EnvChar* vdq = env_value(ZIX_ENV_NAME("VDQ_HOME")); vdq != nullptr && *vdq != 0) return vdq;
  if (const EnvChar* home = env_value(ZIX_ENV_NAME("HOME")); home != nullptr && *home != 0)
    return fs::path(home) / ".vdq";
  return ".vdq";
}

fs::path listeners_dir() { return state_dir() / "zixery"; }
// Joins the id as a path without checking it, so an id from the command line has to pass valid_id
// first. Ids from known_listeners are already names of folders found there.
fs::path listener_dir(std::string_view id) { return listeners_dir() / std::string(id); }
fs::path ready_marker(std::string_view id) { return listener_dir(id) / "ready"; }

// An error while looking counts as offline, since the overload taking an error code returns false
// instead of throwing.
bool is_online(std::string_view id) {
  std::error_code error;
  return fs::exists(ready_marker(id), error);
}

// Listener ids in name order, so listings do not depend on directory order.
std::vector<std::string> known_listeners() {
  // The names are gathered in full before a caller acts on them, so cleanup_session can delete
  // folders in its loop without disturbing a directory walk.
  std::vector<std::string> ids;
  std::error_code error;
  // Before the first setup the folder does not exist; that sets the error and gives an empty list,
  // not a failure. Plain files beside the listener folders are skipped.
  for (fs::directory_iterator it(listeners_dir(), error), end; !error && it != end; it.increment(error))
    if (it->is_directory(error)) ids.push_back(it->path().filename().string());
  std::sort(ids.begin(), ids.end());
  return ids;
}

#ifdef _WIN32
constexpr std::string_view path_syntax = "/\\:";
#else
constexpr std::string_view path_syntax = "/";
#endif

// Keeps an id to a single folder name. `.` would mean the folder of all listeners and `..` the
// state folder above it, and a separator as in `a/b` would reach deeper.
bool valid_id(std::string_view id) {
  return !id.empty() && id != "." && id != ".." && id.find_first_of(path_syntax) == std::string_view::npos;
}

int fail_usage(std::string_view message) {
  std::cerr << "zix: " << message << "\n\n" << usage_text;
  return exit_usage;
}

// Shared by setup and session_resume. Running it for a listener that is already online succeeds
// again: the existing folder is accepted, the marker is truncated and an inbox in it is left
// alone.
int set_online(std::string_view id) {
  std::error_code error;
  fs::create_directories(listener_dir(id), error);
  std::ofstream marker(ready_marker(id), std::ios::binary | std::ios::trunc);
  if (error || !marker) {
    std::cerr << "zix: cannot create " << ready_marker(id).string() << "\n";
    return exit_failure;
  }
  std::cerr << "READY:" << id << "\n";
  return exit_ok;
}

int setup(std::string_view id) {
  if (!valid_id(id)) return fail_usage("setup needs a listener id");
  return set_online(id);
}

int deliver(std::string_view id, std::string_view from) {
  if (!valid_id(id) || from.empty()) return fail_usage("deliver needs a listener id and a sender");
  std::string line;
  // Read before the online check, so the input line is consumed even when the delivery is refused.
  // The line feed is dropped here and added back on writing; empty input delivers an empty line.
  std::getline(std::cin, line);
  if (!is_online(id)) {
    std::cerr << "NO_PERCH:" << id << "\n";
    return exit_failure;
  }
  // Append mode creates the inbox on the first delivery and keeps earlier lines on later ones.
  std::ofstream inbox(listener_dir(id) / "inbox", std::ios::binary | std::ios::app);
  inbox << from << ": " << line << "\n";
  if (!inbox) {
    std::cerr << "zix: cannot write the inbox of " << id << "\n";
    return exit_failure;
  }
  std::cerr << "SENT:" << id << "\n";
  return exit_ok;
}

// Names go to standard output and the notice about an empty result to standard error, so a reader
// of the output sees nothing but listeners. An empty result still exits with 0.
int list(bool all) {
  bool any = false;
  for (const std::string& id : known_listeners()) {
    const bool online = is_online(id);
    if (!online && !all) continue;
    std::cout << id << (online ? "" : " (offline)") << "\n";
    any = true;
  }
  if (!any) std::cerr << (all ? "No listeners.\n" : "No online listeners. Pass --all to include offline.\n");
  return exit_ok;
}

// Removes only the marker. The folder and inbox stay, which is what lets session_resume bring the
// listener back. An id that has no marker gets the same answer and status.
int stop_one(std::string_view id) {
  std::error_code error;
  fs::remove(ready_marker(id), error);
  std::cerr << "STOPPED:" << id << "\n";
  return exit_ok;
}

int stop(std::string_view target) {
  if (target != "--all") {
    if (!valid_id(target)) return fail_usage("stop needs a listener id or --all");
    return stop_one(target);
  }
  int stopped = 0;
  for (const std::string& id : known_listeners()) {
    if (!is_online(id)) continue;
    stop_one(id);
    ++stopped;
  }
  std::cerr << "stopped " << stopped << (stopped == 1 ? " listener\n" : " listeners\n");
  return exit_ok;
}

// Deletes the whole folder of each offline listener, inbox included, so session_resume can no
// longer find it.
int cleanup_session() {
  int removed = 0;
  for (const std::string& id : known_listeners()) {
    if (is_online(id)) continue;
    std::error_code error;
    fs::remove_all(listener_dir(id), error);
    ++removed;
  }
  std::cerr << "cleaned up " << removed << (removed == 1 ? " offline listener\n" : " offline listeners\n");
  return exit_ok;
}

int session_resume() {
  int resumed = 0;
  for (const std::string& id : known_listeners()) {
    if (is_online(id)) continue;
    // The first failure ends the run; listeners earlier in name order stay online.
    if (set_online(id) != exit_ok) return exit_failure;
    ++resumed;
  }
  if (resumed == 0) std::cerr << "no session to resume\n";
  return exit_ok;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // Output is compared byte for byte: no "\r" before each line feed.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // With binary input a "\r" before the line feed stays part of the delivered line.
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) return fail_usage("no command given");
  const std::string_view command = args[0];
  // Counts the arguments after the command, so `deliver bob amy` has 2.
  const std::size_t count = args.size() - 1;
  if (command == "--help" || command == "help") {
    std::cout << usage_text;
    return exit_ok;
  }
  if (command == "setup" && count == 1) return setup(args[1]);
  if (command == "deliver" && count == 2) return deliver(args[1], args[2]);
  if (command == "list" && count == 0) return list(false);
  if (command == "list" && count == 1 && args[1] == "--all") return list(true);
  if (command == "stop" && count == 1) return stop(args[1]);
  if (command == "cleanup-session" && count == 0) return cleanup_session();
  if (command == "session-resume" && count == 0) return session_resume();
  // Reached by a known command only when no form above matched, as with `list bob` or `stop`
  // alone, so the message can blame the arguments and not the name.
  if (command == "setup" || command == "deliver" || command == "list" || command == "stop" ||
      command == "cleanup-session" || command == "session-resume")
    return fail_usage("wrong arguments for '" + std::string(command) + "'");
  return fail_usage("unknown command '" + std::string(command) + "'");
}
