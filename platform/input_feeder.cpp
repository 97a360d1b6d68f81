/*
 * Runs a write on its own thread and uses a shared flag, set after the write returns, to decide
 * whether destruction joins or detaches.
 */
#include "platform/input_feeder.h"

#include <utility>

namespace platform {

std::variant<InputFeeder, SystemError> InputFeeder::start(
    std::function<void()> write_and_close, SystemError (*thread_error)(const std::system_error&)) {
  InputFeeder feeder;
  feeder.done_ = std::make_shared<std::atomic<bool>>(false);
  try {
    // The thread holds its own reference to the flag, which therefore outlives a feeder that
    // detached.
    feeder.thread_ = std::thread([write = std::move(write_and_close), done = feeder.done_] {
      write();
      *done = true;
    });
  } catch (const std::system_error& error) {
    return thread_error(error);
  }
  return feeder;
}

InputFeeder::~InputFeeder() {
  // Must come first: a moved-from feeder has a null done_.
  if (!thread_.joinable()) return;
  if (*done_) thread_.join();
  else thread_.detach();
}

}  // namespace platform
