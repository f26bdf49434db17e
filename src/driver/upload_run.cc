#include "driver/upload_run.h"

#include <chrono>
#include <cstdio>

#include "text/interrupts.h"
#include "upload/serial_port.h"
#include "upload/upload.h"

namespace basz80 {

namespace {

upload::Monitor monitor_of(const profiles::Loader& loader) {
  upload::Monitor monitor;
  monitor.kind =
      loader.kind == profiles::LoaderKind::iload ? upload::Monitor::Kind::iload : upload::Monitor::Kind::scm;
  monitor.name = std::string(loader.name);
  monitor.waiting_hint = std::string(loader.waiting_hint);
  monitor.prompt = std::string(loader.prompt);
  monitor.loaded = std::string(loader.loaded);
  monitor.line_pause = std::chrono::milliseconds(loader.line_pause_ms);
  monitor.echoes_records = loader.echoes_records;
  monitor.start_command = loader.start_command;
  return monitor;
}

}  // namespace

int run_upload(const ToolchainOptions& options, const std::string& hex, std::uint32_t start) {
  const profiles::BoardProfile& board = options.profile();
  // Ctrl-C, SIGTERM and SIGHUP end the upload or the console at the next look.
  const DeferredInterrupts deferred;
  const std::unique_ptr<upload::SerialPort> port =
      upload::SerialPort::open(options.upload_port, {board.line.baud, board.line.hardware_flow});
  const std::string said =
      upload::upload_program(*port, options.upload_port, monitor_of(board.loader), hex, start);
  char started[32];
  std::snprintf(started, sizeof started, "%04Xh", static_cast<unsigned>(start & 0xFFFFU));
  std::printf("programma caricato su %s e avviato a %s; console seriale (Ctrl-] per uscire)\n",
              options.upload_port.c_str(), started);
  // The rest of the monitor's answer ("0000" after iLoad's "Starting Address:").
  std::fwrite(said.data(), 1, said.size(), stdout);
  std::fflush(stdout);
  std::optional<std::chrono::milliseconds> limit;
  if (options.time_given)
    limit = std::chrono::milliseconds(static_cast<long long>(options.time_seconds * 1000.0));
  port->console(limit, pending_interrupt_flag());
  if (pending_interrupt() != 0) return 128 + pending_interrupt();
  return 0;
}

}  // namespace basz80
