#include <windows.h>
// After windows.h.
#include <conio.h>

#include <cstdio>
#include <utility>

#include "text/failure.h"
#include "upload/serial_port.h"

namespace basz80::upload {

namespace {

using Clock = std::chrono::steady_clock;

std::string open_failure(const std::string& name, DWORD error) {
  const std::string port = "la porta seriale \"" + name + "\"";
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return port +
             " non esiste: la scheda è collegata? (Gestione dispositivi, alla voce Porte, dice quale COM)";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return port + " è occupata da un altro programma: chiudere il terminale che la usa";
    default: return "impossibile aprire " + port + " (errore " + std::to_string(error) + ")";
  }
}

class Win32Port : public SerialPort {
 public:
  Win32Port(HANDLE handle, std::string name) : handle_(handle), name_(std::move(name)) {}
  ~Win32Port() override { CloseHandle(handle_); }

  void write(std::string_view bytes) override {
    while (!bytes.empty()) {
      DWORD done = 0;
      if (!WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) || done == 0)
        throw CompileError(line_cut_text(name_), kNoLine);
      bytes.remove_prefix(done);
    }
  }

  std::string read(std::chrono::milliseconds timeout) override {
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = MAXDWORD;
    t.ReadTotalTimeoutMultiplier = MAXDWORD;
    t.ReadTotalTimeoutConstant = static_cast<DWORD>(timeout.count() > 0 ? timeout.count() : 1);
    t.WriteTotalTimeoutConstant = 10'000;
    SetCommTimeouts(handle_, &t);
    char buffer[512];
    DWORD got = 0;
    if (!ReadFile(handle_, buffer, sizeof buffer, &got, nullptr))
      throw CompileError(line_cut_text(name_), kNoLine);
    return std::string(buffer, got);
  }

  void console(std::optional<std::chrono::milliseconds> limit,
               const volatile std::sig_atomic_t* stop) override {
    const auto deadline = limit ? Clock::now() + *limit : Clock::time_point::max();
    while (Clock::now() < deadline && (stop == nullptr || *stop == 0)) {
      const std::string arrived = read(std::chrono::milliseconds(20));
      if (!arrived.empty()) {
        std::fwrite(arrived.data(), 1, arrived.size(), stdout);
        std::fflush(stdout);
      }
      std::string typed;
      while (_kbhit() != 0) {
        const int key = _getch();
        if (key == kConsoleExit) {
          write(typed);
          return;
        }
        typed.push_back(static_cast<char>(key));
      }
      write(typed);
    }
  }

 private:
  HANDLE handle_;
  std::string name_;
};

}  // namespace

std::string line_cut_text(const std::string& name) {
  return "la linea seriale \"" + name + "\" si è interrotta: il cavo si è staccato o la scheda si è spenta";
}

std::unique_ptr<SerialPort> SerialPort::open(const std::string& name, const LineSettings& settings) {
  // COM10 and above are only reached through the device namespace.
  const std::string path = name.rfind("\\\\.\\", 0) == 0 ? name : "\\\\.\\" + name;
  HANDLE handle =
      CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw CompileError(open_failure(name, GetLastError()), kNoLine);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(handle, &dcb)) {
    CloseHandle(handle);
    throw CompileError("\"" + name + "\" non è una porta seriale", kNoLine);
  }
  dcb.BaudRate = settings.baud;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fOutxCtsFlow = settings.hardware_flow ? TRUE : FALSE;
  dcb.fRtsControl = settings.hardware_flow ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  if (!SetCommState(handle, &dcb)) {
    CloseHandle(handle);
    throw CompileError(
        "velocità di " + std::to_string(settings.baud) + " baud non disponibile per \"" + name + "\"",
        kNoLine);
  }
  PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
  return std::make_unique<Win32Port>(handle, name);
}

}  // namespace basz80::upload
