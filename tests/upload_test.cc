// --upload against a stand-in for the board's monitor on a pseudo-terminal pair: the test
// holds the master side and answers as the monitor's documentation says; basz80's serial
// port opens the slave side as it would open /dev/ttyUSB0.
#include "upload/upload.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include "assembler/intel_hex.h"
#include "executable_run.h"
#include "text/failure.h"
#include "upload/serial_port.h"

namespace basz80::test {
namespace {

using namespace std::chrono_literals;
using upload::Monitor;

// Short waits, so that the cases without an answer end quickly.
const upload::AnswerTimes kTimes{200ms, 50ms};

// What the stand-in does wrong, if anything.
enum class Peer {
  good,     ///< as documented
  refuses,  ///< answers the third record with an error
  silent,   ///< never answers
  garbled,  ///< answers with noise, as at a wrong speed
  stops,    ///< the line goes away after the second record
  slow,     ///< reads one byte at a time, pausing
};

int hex_value(const std::string& text, std::size_t at) { return std::stoi(text.substr(at, 2), nullptr, 16); }

// A monitor on the master side of a pseudo-terminal: SCM detects Intel HEX records, checks
// their checksums, answers "Ready" after the end record and starts a program on "g ADDR";
// iLoad echoes each record and starts the program after the end record.
class StandIn {
 public:
  StandIn(Monitor::Kind kind, Peer peer) : kind_(kind), peer_(peer) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master_, 0);
    EXPECT_EQ(::grantpt(master_), 0);
    EXPECT_EQ(::unlockpt(master_), 0);
    slave_name_ = ::ptsname(master_);
    memory_.fill(0);
  }
  ~StandIn() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    if (master_ >= 0) ::close(master_);
  }
  const std::string& slave_name() const { return slave_name_; }
  void start() {
    thread_ = std::thread([this] { serve(); });
  }
  void finish() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }
  const std::array<std::uint8_t, 65536>& memory() const { return memory_; }
  std::optional<std::uint32_t> started() const { return started_; }
  int records() const { return records_; }

 private:
  void say(const std::string& text) {
    if (peer_ == Peer::silent) return;
    const std::string sent = peer_ == Peer::garbled ? std::string("\xF8\x80\x1E\xFE", 4) : text;
    EXPECT_EQ(::write(master_, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  }

  void line(const std::string& text) {
    if (kind_ == Monitor::Kind::iload && !text.empty() && text[0] == ':') say(text + "\r\n");
    if (text.empty()) {
      if (kind_ == Monitor::Kind::scm) say("\r\n*");
      return;
    }
    if (text[0] == ':') return record(text);
    if (text.rfind("g ", 0) == 0) {
      started_ = static_cast<std::uint32_t>(std::stoul(text.substr(2), nullptr, 16));
      say("\r\nciao dalla scheda\r\n");
    }
  }

  void record(const std::string& text) {
    ++records_;
    if (peer_ == Peer::stops && records_ == 3) {
      ::close(master_);
      master_ = -1;
      return;
    }
    const int count = hex_value(text, 1);
    const auto address = static_cast<std::uint32_t>(hex_value(text, 3) * 256 + hex_value(text, 5));
    const int type = hex_value(text, 7);
    int sum = 0;
    for (std::size_t at = 1; at + 1 < text.size(); at += 2) sum += hex_value(text, at);
    if ((sum & 0xFF) != 0 || (peer_ == Peer::refuses && records_ == 3)) {
      say(kind_ == Monitor::Kind::scm ? "\r\nChecksum error\r\n" : "iLoad: Checksum error!\r\n");
      return;
    }
    for (int k = 0; k < count; ++k)
      memory_[(address + static_cast<std::uint32_t>(k)) & 0xFFFFU] =
          static_cast<std::uint8_t>(hex_value(text, 9 + 2 * k));
    if (type == 0 && first_ < 0) first_ = static_cast<int>(address);
    if (type != 1) return;
    if (kind_ == Monitor::Kind::scm) {
      say("\r\nReady\r\n*");
    } else {
      char started[48];
      std::snprintf(started, sizeof started, "iLoad: Starting Address: %04X\r\n", first_);
      say(started);
      started_ = static_cast<std::uint32_t>(first_);
    }
  }

  void serve() {
    std::string pending;
    while (!done_ && master_ >= 0) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      char buffer[256];
      const std::size_t want = peer_ == Peer::slow ? 1 : sizeof buffer;
      const ssize_t got = ::read(master_, buffer, want);
      if (got <= 0) break;
      if (peer_ == Peer::slow) std::this_thread::sleep_for(200us);
      for (ssize_t i = 0; i < got; ++i) {
        const char c = buffer[i];
        if (c == '\r' || c == '\n') {
          // CR LF after a record is one line end.
          if (c == '\n' && last_ == '\r') {
            last_ = c;
            continue;
          }
          line(pending);
          pending.clear();
        } else {
          pending.push_back(c);
        }
        last_ = c;
        if (master_ < 0) return;
      }
    }
  }

  Monitor::Kind kind_;
  Peer peer_;
  int master_ = -1;
  std::string slave_name_;
  std::thread thread_;
  std::atomic<bool> done_{false};
  std::array<std::uint8_t, 65536> memory_{};
  std::optional<std::uint32_t> started_;
  int records_ = 0;
  int first_ = -1;
  char last_ = 0;
};

Monitor scm() {
  Monitor m;
  m.kind = Monitor::Kind::scm;
  m.name = "SCM";
  m.waiting_hint = "il monitor SCM è in funzione (dopo un reset mostra il prompt *)";
  m.prompt = "*";
  m.loaded = "Ready";
  m.start_command = true;
  return m;
}

Monitor iload() {
  Monitor m;
  m.kind = Monitor::Kind::iload;
  m.name = "iLoad";
  m.waiting_hint = "iLoad è stato scelto nel menu di avvio (e ha scritto Waiting input stream...)";
  m.loaded = "iLoad: Starting Address:";
  m.line_pause = 20ms;
  m.echoes_records = true;
  return m;
}

// 200 bytes counting down from 8000h: thirteen records and the end record.
std::string program_bytes() {
  std::string bytes;
  for (int k = 0; k < 200; ++k) bytes.push_back(static_cast<char>(200 - k));
  return bytes;
}

// Uploads the program to `peer`; the message of the failure, or "" when it went through.
std::string upload_to(StandIn& peer, const Monitor& monitor) {
  peer.start();
  try {
    const std::string& port_name = peer.slave_name();
    const auto port = upload::SerialPort::open(port_name, {115200, false});
    upload::upload_program(*port, port_name, monitor, intel_hex(0x8000, program_bytes()), 0x8000, kTimes);
    if (monitor.start_command) {
      EXPECT_EQ(port->read(kTimes.answer).substr(0, 2), "\r\n");
    }
  } catch (const CompileError& error) {
    peer.finish();
    return error.what();
  }
  peer.finish();
  return "";
}

void expect_loaded(const StandIn& peer) {
  const std::string bytes = program_bytes();
  for (std::size_t k = 0; k < bytes.size(); ++k)
    ASSERT_EQ(peer.memory()[0x8000 + k], static_cast<std::uint8_t>(bytes[k])) << k;
  EXPECT_EQ(peer.records(), 14);
  EXPECT_EQ(peer.started(), 0x8000U);
}

TEST(Upload, TheMonitorGetsTheWholeProgramAndStartsIt) {
  for (const Monitor& monitor : {scm(), iload()}) {
    SCOPED_TRACE(monitor.name);
    StandIn peer(monitor.kind, Peer::good);
    EXPECT_EQ(upload_to(peer, monitor), "");
    expect_loaded(peer);
  }
}

TEST(Upload, ASlowPeerStillGetsTheWholeProgram) {
  for (const Monitor& monitor : {scm(), iload()}) {
    SCOPED_TRACE(monitor.name);
    StandIn peer(monitor.kind, Peer::slow);
    EXPECT_EQ(upload_to(peer, monitor), "");
    expect_loaded(peer);
  }
}

struct FailureRow {
  Monitor::Kind kind;
  Peer peer;
  const char* message;
};

const FailureRow kFailures[] = {
    {Monitor::Kind::scm, Peer::refuses,
     "SCM ha rifiutato il record 3 di 14 (\":10802000A8A7A6A5A4A3A2A1A09F9E9D9C9B9A9948\"): ha "
     "risposto \"Checksum error\""},
    {Monitor::Kind::iload, Peer::refuses,
     "iLoad ha rifiutato il record 3 di 14 (\":10802000A8A7A6A5A4A3A2A1A09F9E9D9C9B9A9948\"): ha risposto "
     "\"iLoad: Checksum error!\""},
    {Monitor::Kind::scm, Peer::silent,
     "la scheda su \"PORT\" non risponde da 0.2 s: è accesa? il monitor SCM è in funzione (dopo un reset "
     "mostra il prompt *)? la velocità della linea è quella della scheda?"},
    {Monitor::Kind::iload, Peer::silent,
     "la scheda su \"PORT\" non risponde da 0.2 s: è accesa? iLoad è stato scelto nel menu di avvio (e ha "
     "scritto Waiting input stream...)? la velocità della linea è quella della scheda?"},
    {Monitor::Kind::scm, Peer::garbled,
     "risposta inattesa di SCM a un a capo: \"\\xf8\\x80\\x1e\\xfe\" invece di \"*\"; la velocità "
     "della linea è quella della scheda?"},
    {Monitor::Kind::iload, Peer::garbled,
     "iLoad ha rifiutato il record 1 di 14 (\":10800000C8C7C6C5C4C3C2C1C0BFBEBDBCBBBAB968\"): ha risposto "
     "\"\\xf8\\x80\\x1e\\xfe\""},
    {Monitor::Kind::scm, Peer::stops,
     "la linea seriale \"PORT\" si è interrotta: il cavo si è staccato o la scheda si è spenta"},
    {Monitor::Kind::iload, Peer::stops,
     "la linea seriale \"PORT\" si è interrotta: il cavo si è staccato o la scheda si è spenta"},
};

TEST(Upload, WhatGoesWrongIsSaidPlainly) {
  for (const FailureRow& row : kFailures) {
    const Monitor monitor = row.kind == Monitor::Kind::scm ? scm() : iload();
    SCOPED_TRACE(monitor.name + " " + std::to_string(static_cast<int>(row.peer)));
    StandIn peer(row.kind, row.peer);
    // The messages name the port as it was given.
    std::string message = row.message;
    if (const std::size_t at = message.find("PORT"); at != std::string::npos)
      message.replace(at, 4, peer.slave_name());
    EXPECT_EQ(upload_to(peer, monitor), message);
  }
}

TEST(Upload, APortThatIsNotThereOrNotSerialIsNamed) {
  const struct {
    const char* name;
    const char* message;
  } rows[] = {
      {"/dev/ttyNONE9",
       "la porta seriale \"/dev/ttyNONE9\" non esiste: la scheda è collegata? (un adattatore "
       "USB-seriale è di solito /dev/ttyUSB0 o /dev/ttyACM0)"},
      {"/dev/null", "\"/dev/null\" non è una porta seriale"},
  };
  for (const auto& row : rows) {
    try {
      upload::SerialPort::open(row.name, {115200, false});
      ADD_FAILURE() << row.name;
    } catch (const CompileError& error) {
      EXPECT_STREQ(error.what(), row.message);
    }
  }
}

TEST(Upload, APortInUseIsBusy) {
  StandIn peer(Monitor::Kind::scm, Peer::good);
  const auto first = upload::SerialPort::open(peer.slave_name(), {115200, false});
  try {
    upload::SerialPort::open(peer.slave_name(), {115200, false});
    ADD_FAILURE() << "opened twice";
  } catch (const CompileError& error) {
    EXPECT_EQ(std::string(error.what()),
              "la porta seriale \"" + peer.slave_name() +
                  "\" è occupata da un altro programma: chiudere il terminale che la usa");
  }
}

class UploadRun : public ScratchFolderTest {};

TEST_F(UploadRun, OneCommandFromTheSourceToTheBoardsConsole) {
  write_file(dir_ / "p.bas", "rambottom &h9000\r\nramtop &hfb00\r\ndeclare a\r\nstart\r\na = 5\r\nend\r\n");
  StandIn peer(Monitor::Kind::scm, Peer::good);
  peer.start();
  const RunResult run =
      this->run({"--board", "rc2014-scm", "--upload", peer.slave_name(), "--time", "0.3", "p"});
  peer.finish();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "programma caricato su " + peer.slave_name() +
                " e avviato a 8000h; console seriale (Ctrl-] per uscire)\n\r\n*\r\nciao dalla scheda\r\n");
  EXPECT_EQ(peer.started(), 0x8000U);
  // The HEX is written as with --hex, and the board holds the program from start's LD SP,nn.
  EXPECT_EQ(read_file(dir_ / "p.hex").substr(0, 9), ":09800000");
  EXPECT_EQ(peer.memory()[0x8000], 0x31);
}

TEST_F(UploadRun, UploadWantsABoardWithAMonitor) {
  write_file(dir_ / "p.bas", "end\r\n");
  const RunResult plain = this->run({"--upload", "/dev/ttyUSB0", "p"});
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(
      plain.err,
      "basz80: errore: --upload vuole una scheda con un monitor che carica i programmi: --board rc2014-scm o "
      "--board z80-mbc2 (uso: basz80 [opzioni] [--] NOME)\n");
  const RunResult missing = this->run({"--board", "z80-mbc2", "--upload", "/dev/ttyNONE9", "p"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(
      missing.err,
      "basz80: errore: la porta seriale \"/dev/ttyNONE9\" non esiste: la scheda è collegata? (un adattatore "
      "USB-seriale è di solito /dev/ttyUSB0 o /dev/ttyACM0)\n");
}

}  // namespace
}  // namespace basz80::test
