// SIGINT (Ctrl-C), SIGTERM and SIGHUP. Normally they end the run at once, after the
// temporary files registered here are removed. While a child process or the simulated
// board runs they are deferred instead: the signal is only recorded, the loop that waits
// sees it, stops what it runs and throws Interrupted, and once every destructor on the
// way out has run (the temporary folder among them) the driver ends the run by the
// signal with end_by_signal.
#pragma once

#include <csignal>
#include <functional>
#include <string>

#include "text/failure.h"

namespace basz80 {

/// A deferred signal stopped the work in progress; the run ends by that signal.
class Interrupted : public CompileError {
 public:
  explicit Interrupted(int signal_number);
  int signal_number() const { return signal_number_; }

 private:
  int signal_number_;
};

/// Adds `path` to the files a signal removes; returns its slot, or -1 when the registry
/// is full or the path too long (the file is then left behind by a signal).
int register_temporary(const std::string& path);
/// Takes the file of `slot` off the registry; -1 is ignored.
void release_temporary(int slot);

/// While one lives, the three signals are only recorded (nested ones change nothing).
/// Leaving it keeps a recorded signal: pending_interrupt() still reports it.
class DeferredInterrupts {
 public:
  DeferredInterrupts();
  ~DeferredInterrupts();
  DeferredInterrupts(const DeferredInterrupts&) = delete;
  DeferredInterrupts& operator=(const DeferredInterrupts&) = delete;
};

/// Calls `start` with the three signals held back in the calling thread: a thread that
/// `start` creates keeps them held back for good, so that they always reach a thread
/// that handles them (a helper thread never runs the handler). A signal that comes
/// meanwhile is delivered when `start` returns or throws.
void without_interrupts(const std::function<void()>& start);

/// The first signal recorded while deferred, or 0 when none has come.
int pending_interrupt();
/// The same as a flag a loop can poll without a call (the simulated board's stop flag).
const volatile std::sig_atomic_t* pending_interrupt_flag();

/// Throws Interrupted when a signal has been recorded.
void throw_if_interrupted();
/// Outside deferred mode, ends the run by a signal recorded while it was deferred (as
/// the handler would have), after removing the registered temporaries.
void end_if_interrupted();

/// Removes the registered temporary files and ends the process by `signal_number` with
/// its default action, so that the shell sees 128 + N. Buffered output is not flushed.
[[noreturn]] void end_by_signal(int signal_number);

}  // namespace basz80
