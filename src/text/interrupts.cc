#include "text/interrupts.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <wchar.h>
#include <windows.h>
#else
#include <pthread.h>
#include <unistd.h>
#endif

namespace basz80 {

namespace {

// The one mutable global of the program: the temporary files a signal removes and the
// mode of the handler, fixed in size so that the handler only reads plain memory and
// calls unlink.
struct Registry {
  static constexpr int kSlots = 16;
  static constexpr std::size_t kPathSize = 4096;
  char paths[kSlots][kPathSize];
  volatile std::sig_atomic_t used[kSlots];
  volatile std::sig_atomic_t handlers_installed;
  volatile std::sig_atomic_t deferring;  // the number of DeferredInterrupts alive
  volatile std::sig_atomic_t received;   // the first signal recorded while deferring
};
Registry registry;

constexpr int kSignals[] = {
    SIGINT,
    SIGTERM,
#ifdef SIGHUP
    SIGHUP,
#endif
};

void remove_temporaries() {
  for (int i = 0; i < Registry::kSlots; ++i) {
#ifdef _WIN32
    // The C runtime calls the handler on a thread of its own: the wide API may be used.
    if (registry.used[i] == 0) continue;
    wchar_t wide[Registry::kPathSize];
    if (MultiByteToWideChar(CP_UTF8, 0, registry.paths[i], -1, wide, Registry::kPathSize) > 0) _wunlink(wide);
#else
    if (registry.used[i] != 0) unlink(registry.paths[i]);
#endif
  }
}

extern "C" void on_signal(int signal_number) {
  if (registry.deferring != 0) {
#ifdef _WIN32
    std::signal(signal_number, on_signal);  // the C runtime resets the handler before each call
#endif
    if (registry.received == 0) registry.received = signal_number;
    return;
  }
  remove_temporaries();
  // The signal stays blocked while the handler runs, so this ends the run with it once
  // the handler returns.
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void install_handlers() {
  if (registry.handlers_installed != 0) return;
  registry.handlers_installed = 1;
  for (int signal_number : kSignals) {
#ifdef _WIN32
    std::signal(signal_number, on_signal);
#else
    struct sigaction previous {};
    sigaction(signal_number, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) continue;  // kept ignored, as under nohup
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (int other : kSignals) sigaddset(&action.sa_mask, other);
    // No SA_RESTART: a wait for a child returns early, and the waiting loop looks at once.
    action.sa_flags = 0;
    sigaction(signal_number, &action, nullptr);
#endif
  }
}

std::string signal_name(int signal_number) {
  switch (signal_number) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
#ifdef SIGHUP
    case SIGHUP: return "SIGHUP";
#endif
    default: return std::to_string(signal_number);
  }
}

}  // namespace

Interrupted::Interrupted(int signal_number)
    : CompileError("interrotto dal segnale " + signal_name(signal_number), kNoLine),
      signal_number_(signal_number) {}

int register_temporary(const std::string& path) {
  install_handlers();
  if (path.size() >= Registry::kPathSize) return -1;
  for (int i = 0; i < Registry::kSlots; ++i) {
    if (registry.used[i] != 0) continue;
    std::memcpy(registry.paths[i], path.c_str(), path.size() + 1);
    registry.used[i] = 1;
    return i;
  }
  return -1;
}

void release_temporary(int slot) {
  if (slot >= 0 && slot < Registry::kSlots) registry.used[slot] = 0;
}

DeferredInterrupts::DeferredInterrupts() {
  install_handlers();
  registry.deferring = registry.deferring + 1;
}

DeferredInterrupts::~DeferredInterrupts() { registry.deferring = registry.deferring - 1; }

void without_interrupts(const std::function<void()>& start) {
#ifdef _WIN32
  start();  // no signal masks: Ctrl-C runs the handler on a thread the system creates for it
#else
  sigset_t held;
  sigemptyset(&held);
  for (int signal_number : kSignals) sigaddset(&held, signal_number);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &held, &previous);
  struct Restore {
    const sigset_t& mask;
    ~Restore() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } restore{previous};
  start();
#endif
}

int pending_interrupt() { return registry.received; }

void end_if_interrupted() {
  if (registry.deferring == 0 && registry.received != 0) end_by_signal(registry.received);
}

const volatile std::sig_atomic_t* pending_interrupt_flag() { return &registry.received; }

void throw_if_interrupted() {
  if (const int signal_number = registry.received; signal_number != 0) throw Interrupted(signal_number);
}

void end_by_signal(int signal_number) {
  remove_temporaries();
  std::signal(signal_number, SIG_DFL);
#ifndef _WIN32
  sigset_t unblocked;
  sigemptyset(&unblocked);
  sigaddset(&unblocked, signal_number);
  sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
#endif
  std::raise(signal_number);
  std::_Exit(128 + signal_number);  // only if the signal could not end the process
}

}  // namespace basz80
