// A tool runs with CreateProcessW in a job object of its own, with its three standard streams
// on anonymous pipes. Only the child's pipe ends are inheritable, only while it is being
// created, and only by it (an explicit handle list, and one creation at a time), so a child
// started concurrently by another case never holds them open.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cwchar>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/input_feeder.h"
#include "platform/live_resources_platform.h"
#include "platform/process.h"
#include "platform/process_scope.h"
#include "platform/windows/command_line.h"
#include "platform/windows/handle.h"
#include "platform/windows/handle_io.h"
#include "platform/windows/job_object.h"
#include "platform/windows/last_error.h"
#include "platform/windows/wide_text.h"

namespace platform {
namespace {

using windows::Handle;
using windows::to_wide;

using windows::last_error;

struct Pipe {
  Handle read_end;
  Handle write_end;
};

std::variant<Pipe, SystemError> make_pipe() {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  // Not inheritable: the child's end becomes so only while that child is created.
  if (!::CreatePipe(&read_end, &write_end, nullptr, DWORD{1} << 20)) return last_error();
  return Pipe{Handle(read_end), Handle(write_end)};
}

// Environment names compare without regard to case, as Windows does.
struct NameLess {
  bool operator()(const std::wstring& a, const std::wstring& b) const {
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_LESS_THAN;
  }
};
using Environment = std::map<std::wstring, std::wstring, NameLess>;

Environment inherited_environment() {
  Environment environment;
  wchar_t* block = ::GetEnvironmentStringsW();
  if (block == nullptr) return environment;
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    const std::wstring_view text(entry);
    // Names may begin with '=' (the per-drive working directories, "=C:=C:\dir").
    const std::size_t equals = text.find(L'=', 1);
    if (equals == std::wstring_view::npos) continue;
    environment.emplace(std::wstring(text.substr(0, equals)), std::wstring(text.substr(equals + 1)));
  }
  ::FreeEnvironmentStringsW(block);
  return environment;
}

/// The inherited environment with the overrides on top (later ones win), as the sorted,
/// double-terminated block that CreateProcessW takes.
std::wstring environment_block(const Environment& environment) {
  std::wstring block;
  for (const auto& [name, value] : environment) {
    block += name;
    block += L'=';
    block += value;
    block += L'\0';
  }
  if (environment.empty()) block += L'\0';
  block += L'\0';
  return block;
}

Environment child_environment(const ProcessRequest& request) {
  Environment environment = inherited_environment();
  for (const std::string& name : request.env_remove) environment.erase(to_wide(name));
  for (const auto& [name, value] : request.env) environment.insert_or_assign(to_wide(name), to_wide(value));
  return environment;
}

bool has_separator(std::wstring_view path) { return path.find_first_of(L"\\/:") != std::wstring_view::npos; }

bool has_extension(std::wstring_view name) {
  const std::size_t dot = name.rfind(L'.');
  return dot != std::wstring_view::npos && dot != 0 && name.find_first_of(L"\\/", dot) == std::wstring_view::npos;
}

bool is_file(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring module_directory() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring system_directory(UINT(WINAPI* query)(LPWSTR, UINT)) {
  wchar_t buffer[MAX_PATH];
  const UINT length = query(buffer, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::wstring(buffer, length) : std::wstring();
}

/// A bare program name found as CreateProcessW would find it, with ".exe" added when it has
/// no extension: the program's own directory, the system directories, then the search path
/// (the child's, when the request overrides it). The working directory is not searched: a
/// tool planted there must not win over the one installed.
std::variant<std::wstring, SystemError> find_program(const std::wstring& name, const Environment& environment) {
  const std::wstring file = has_extension(name) ? name : name + L".exe";
  std::vector<std::wstring> directories = {module_directory(), system_directory(::GetSystemDirectoryW),
                                           system_directory(::GetWindowsDirectoryW)};
  if (const auto path = environment.find(L"PATH"); path != environment.end()) {
    std::wstring_view rest = path->second;
    while (!rest.empty()) {
      const std::size_t semicolon = rest.find(L';');
      std::wstring directory(rest.substr(0, semicolon));
      rest.remove_prefix(semicolon == std::wstring_view::npos ? rest.size() : semicolon + 1);
      // Entries may be quoted, to hold a semicolon.
      directory.erase(std::remove(directory.begin(), directory.end(), L'"'), directory.end());
      if (!directory.empty()) directories.push_back(std::move(directory));
    }
  }
  for (const std::wstring& directory : directories) {
    if (directory.empty()) continue;
    std::wstring candidate = directory;
    if (candidate.back() != L'\\' && candidate.back() != L'/') candidate += L'\\';
    candidate += file;
    if (is_file(candidate)) return candidate;
  }
  return SystemError{ERROR_FILE_NOT_FOUND};
}

/// The child's three ends, inheritable for as long as the object lives.
class InheritableWhileStarting {
 public:
  explicit InheritableWhileStarting(std::initializer_list<HANDLE> handles) : handles_(handles) {
    for (HANDLE handle : handles_) ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  InheritableWhileStarting(const InheritableWhileStarting&) = delete;
  InheritableWhileStarting& operator=(const InheritableWhileStarting&) = delete;
  ~InheritableWhileStarting() {
    for (HANDLE handle : handles_) ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
  }
  std::vector<HANDLE>& handles() { return handles_; }

 private:
  std::vector<HANDLE> handles_;
};

// One creation at a time: the window in which pipe ends are inheritable never overlaps another
// child's creation, even where the explicit handle list is not honoured.
std::mutex creation_mutex;

struct Started {
  Handle process;
  windows::ToolJob own_job;  ///< empty when the run belongs to a scope's job
  HANDLE job = nullptr;      ///< the job the process is in: its own or the scope's
};

std::variant<Started, SystemError> start(const ProcessRequest& request, const Pipe& in, const Pipe& out,
                                         const Pipe& err) {
  const Environment environment = child_environment(request);
  const std::wstring program = to_wide(request.program);
  if (program.empty()) return SystemError{ERROR_FILE_NOT_FOUND};
  std::wstring application = program;
  if (!has_separator(program)) {
    auto found = find_program(program, environment);
    if (auto* error = std::get_if<SystemError>(&found)) return *error;
    application = std::get<std::wstring>(std::move(found));
  }
  // As Windows itself reports it (Wine reports an invalid handle instead).
  if (const DWORD attributes = ::GetFileAttributesW(application.c_str());
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return SystemError{ERROR_ACCESS_DENIED};
  std::vector<std::wstring> args;
  args.reserve(request.args.size());
  for (const std::string& arg : request.args) args.push_back(to_wide(arg));
  std::wstring command_line = windows::build_command_line(program, args);
  std::wstring block = environment_block(environment);
  const std::wstring working_directory = to_wide(request.working_directory);

  // A run in a scope joins the scope's job, so that what it leaves running serves the scope's
  // next run and ends with the scope; any other run has a job of its own.
  windows::ToolJob own_job;
  HANDLE job = request.scope != nullptr ? reinterpret_cast<HANDLE>(request.scope->native_handle()) : nullptr;
  if (job == nullptr) {
    own_job = windows::ToolJob::create();
    if (!own_job.valid()) return last_error();
    job = own_job.handle();
  }

  const std::lock_guard lock(creation_mutex);
  InheritableWhileStarting inheritable{in.read_end.get(), out.write_end.get(), err.write_end.get()};
  SIZE_T attribute_size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &attribute_size);
  std::vector<std::byte> attribute_storage(attribute_size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_storage.data());
  if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &attribute_size)) return last_error();
  struct AttributeListGuard {
    LPPROC_THREAD_ATTRIBUTE_LIST list;
    ~AttributeListGuard() { ::DeleteProcThreadAttributeList(list); }
  } attribute_guard{attributes};
  if (!::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inheritable.handles().data(),
                                   inheritable.handles().size() * sizeof(HANDLE), nullptr, nullptr))
    return last_error();

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = in.read_end.get();
  startup.StartupInfo.hStdOutput = out.write_end.get();
  startup.StartupInfo.hStdError = err.write_end.get();
  startup.lpAttributeList = attributes;
  PROCESS_INFORMATION info{};
  // Suspended until it is in its job, so nothing it starts can escape the job.
  const DWORD flags = CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED;
  // A new process that dies while the system sets it up, before any of its own code ran, comes
  // back as an internal error (Wine does so on a loaded machine); starting it again is safe.
  constexpr int start_attempts = 3;
  for (int attempt = 1;; ++attempt) {
    if (::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags, block.data(),
                         working_directory.empty() ? nullptr : working_directory.c_str(), &startup.StartupInfo,
                         &info))
      break;
    if (::GetLastError() != ERROR_INTERNAL_ERROR || attempt == start_attempts) return last_error();
  }
  Handle process(info.hProcess);
  Handle thread(info.hThread);
  if (!::AssignProcessToJobObject(job, process.get())) {
    const SystemError error = last_error();
    ::TerminateProcess(process.get(), 1);
    return error;
  }
  ::ResumeThread(thread.get());
  return Started{std::move(process), std::move(own_job), job};
}

// The exit status of a tool ended because its time ran out.
constexpr UINT timed_out_exit_code = 1;

live::ProcessTree job_tree(HANDLE job) { return reinterpret_cast<live::ProcessTree>(job); }

/// Waits for the process to end, until the deadline if there is one; false when time ran out.
bool wait_for(HANDLE process, const std::optional<std::chrono::steady_clock::time_point>& deadline) {
  if (!deadline) return ::WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    // In slices below INFINITE (all ones), so that long limits never wait forever.
    const DWORD slice = static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 1 << 30));
    const DWORD waited = ::WaitForSingleObject(process, slice);
    if (waited == WAIT_OBJECT_0) return true;
    if (waited != WAIT_TIMEOUT) return true;  // a failed wait cannot be waited out; the exit code tells
    if (left.count() <= 0 || std::chrono::steady_clock::now() >= *deadline) return false;
  }
}

// One output's reader thread. Once the tool has exited, something it left running may hold the
// pipe open for ever: after output_limit_after_exit the reader is told to stop, takes what is
// still in the pipe (at most the pipe's size: everything the tool wrote was in it when it
// exited) and has a read that still waits cancelled.
class Reader {
 public:
  Reader(Handle& pipe, ByteBuffer& bytes) : pipe_(pipe), bytes_(bytes) {
    worker_ = std::thread([this] { run(); });
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ~Reader() {
    stop_and_join();
    Handle(thread_.load()).reset();
  }

  bool done() const { return done_.load(); }
  /// From now on what arrives counts as late: the tool has exited.
  void mark_exit() { exited_.store(true); }
  /// What arrived after mark_exit; read after finish.
  std::size_t late() const { return late_; }
  /// Stops the reader and waits for it; rethrows what it failed with.
  void finish() {
    stop_and_join();
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

 private:
  void stop_and_join() noexcept {
    if (!worker_.joinable()) return;
    stop_.store(true);
    while (!done_.load()) {
      if (HANDLE thread = thread_.load()) ::CancelSynchronousIo(thread);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker_.join();
  }

  void run() {
    HANDLE thread = nullptr;
    if (::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &thread, 0, FALSE,
                          DUPLICATE_SAME_ACCESS))
      thread_.store(thread);
    try {
      read();
    } catch (...) {
      // Out of memory for the capture: closing our end lets the child go on (its writes fail).
      failure_ = std::current_exception();
    }
    pipe_.reset();
    done_.store(true);
  }

  void read() {
    constexpr std::size_t min_read = std::size_t{64} << 10;
    std::size_t after_stop = 0;
    for (;;) {
      if (stop_.load()) {
        DWORD available = 0;
        if (!::PeekNamedPipe(pipe_.get(), nullptr, 0, nullptr, &available, nullptr) || available == 0 ||
            after_stop >= pipe_size)
          return;
      }
      const std::span<char> space = bytes_.free_space(min_read);
      const DWORD size = static_cast<DWORD>(std::min<std::size_t>(space.size(), DWORD{1} << 30));
      DWORD got = 0;
      if (!::ReadFile(pipe_.get(), space.data(), size, &got, nullptr)) {
        // The writer closing its end is the normal end of the stream, and a read cancelled
        // after the grace period keeps what came before it.
        const DWORD error = ::GetLastError();
        if (error != ERROR_BROKEN_PIPE && error != ERROR_OPERATION_ABORTED) bytes_.clear();
        return;
      }
      if (got == 0) continue;  // a zero-byte write by the child, not the end
      bytes_.commit(got);
      if (exited_.load()) late_ += got;
      if (stop_.load()) after_stop += got;
    }
  }

  static constexpr std::size_t pipe_size = std::size_t{1} << 20;  // as make_pipe asks
  Handle& pipe_;
  ByteBuffer& bytes_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::atomic<bool> exited_{false};
  std::size_t late_ = 0;
  std::atomic<HANDLE> thread_{nullptr};
  std::exception_ptr failure_;
  std::thread worker_;
};

// What the Windows side writes on the feeder's thread.
std::variant<InputFeeder, SystemError> start_input_feeder(Handle write_end, std::string bytes) {
  auto pipe = std::make_shared<Handle>(std::move(write_end));
  return InputFeeder::start(
      [pipe, bytes = std::move(bytes)] {
        (void)windows::write_all(pipe->get(), bytes);
        pipe->reset();
      },
      [](const std::system_error&) { return SystemError{ERROR_NOT_ENOUGH_MEMORY}; });
}

}  // namespace

std::variant<ProcessExit, SystemError> run_process(const ProcessRequest& request) {
  // Cut at the NUL, the text would reach the program as another value.
  if (text_with_nul(request)) return SystemError{ERROR_INVALID_PARAMETER};
  auto in = make_pipe();
  if (auto* e = std::get_if<SystemError>(&in)) return *e;
  auto out = make_pipe();
  if (auto* e = std::get_if<SystemError>(&out)) return *e;
  auto err = make_pipe();
  if (auto* e = std::get_if<SystemError>(&err)) return *e;
  Pipe& in_pipe = std::get<Pipe>(in);
  Pipe& out_pipe = std::get<Pipe>(out);
  Pipe& err_pipe = std::get<Pipe>(err);

  std::optional<Started> started;
  {
    // Started and entered as one step, so that a clean-up either sees the job or has already
    // closed the registry to it.
    const live::StartGuard guard;
    if (!guard.allowed()) return SystemError{ERROR_CANCELLED};
    auto result = start(request, in_pipe, out_pipe, err_pipe);
    if (auto* e = std::get_if<SystemError>(&result)) return *e;
    started.emplace(std::get<Started>(std::move(result)));
    // A scope's job is in the registry already, for as long as the scope lives.
    if (started->own_job.valid() && !live::add_process_tree(job_tree(started->job))) {
      started->own_job.terminate(1);
      ::WaitForSingleObject(started->process.get(), INFINITE);
      return SystemError{ERROR_NOT_ENOUGH_MEMORY};
    }
  }
  Started& child = *started;
  // Leaves the registry once, before the job handle closes, on every way out (a throw below
  // too): once closed, the handle's value may name another run's job.
  struct LeaveRegistry {
    live::ProcessTree tree;
    bool entered;  ///< a scope's job stays in the registry for as long as the scope lives
    void now() noexcept {
      if (std::exchange(entered, false)) live::remove_process_tree(tree);
    }
    ~LeaveRegistry() { now(); }
  } leave_registry{job_tree(child.job), child.own_job.valid()};
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (request.time_limit) deadline = std::chrono::steady_clock::now() + *request.time_limit;

  // Our copies of the child's ends must go, or the outputs never end; closing the write end of
  // standard input gives the child end-of-input at once.
  in_pipe.read_end.reset();
  std::optional<InputFeeder> feeder;
  if (request.stdin_bytes && !request.stdin_bytes->empty()) {
    auto fed = start_input_feeder(std::move(in_pipe.write_end), *request.stdin_bytes);
    if (auto* started_feeder = std::get_if<InputFeeder>(&fed)) feeder.emplace(std::move(*started_feeder));
  }
  in_pipe.write_end.reset();
  out_pipe.write_end.reset();
  err_pipe.write_end.reset();

  // Each output has a reader of its own, so a child that fills one pipe while we wait on the
  // other cannot stall.
  ProcessExit exit;
  Reader out_reader(out_pipe.read_end, exit.out);
  Reader err_reader(err_pipe.read_end, exit.err);
  if (!wait_for(child.process.get(), deadline)) {
    // Out of time: the tool and everything it started end together (in a scope: everything the
    // scope holds, since the case fails); what they wrote stays.
    ::TerminateJobObject(child.job, timed_out_exit_code);
    ::WaitForSingleObject(child.process.get(), INFINITE);
    exit.timed_out = true;
  }
  DWORD code = 0;
  if (::GetExitCodeProcess(child.process.get(), &code)) exit.exit_code = static_cast<int>(code);
  // The tool has ended. Without a scope, ending its job ends whatever it left running, which
  // also closes any copy of the output pipes such a process held, so the readers reach the end.
  // It leaves the registry first, so a clean-up never ends a handle that is closed.
  leave_registry.now();
  child.own_job.close();
  out_reader.mark_exit();
  err_reader.mark_exit();
  // Read on while what the tool left running holds an output, up to the limit and never past
  // the run's deadline; a run ended at its deadline gets a moment for its last bytes.
  const auto now = std::chrono::steady_clock::now();
  auto late_end = now + (exit.timed_out ? std::chrono::milliseconds(500) : output_limit_after_exit);
  if (deadline && !exit.timed_out && *deadline < late_end) late_end = *deadline;
  while (!(out_reader.done() && err_reader.done()) && std::chrono::steady_clock::now() < late_end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  exit.output_cut = !exit.timed_out && !(out_reader.done() && err_reader.done());
  out_reader.finish();
  err_reader.finish();
  exit.late_out = out_reader.late();
  exit.late_err = err_reader.late();
  return exit;
}

bool found_on_search_path(const std::string& name) {
  return !name.empty() && std::holds_alternative<std::wstring>(find_program(to_wide(name), inherited_environment()));
}

}  // namespace platform
