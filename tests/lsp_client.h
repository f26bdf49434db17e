// A language-server client for the tests: starts "basz80 --lsp" with pipes on its
// standard input and output, sends the protocol's frames and reads the server's.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace basz80::test {

using nlohmann::json;

class LanguageClient {
 public:
  explicit LanguageClient(const std::vector<std::string>& extra = {}) {
    int to_server[2];
    int from_server[2];
    if (::pipe(to_server) != 0 || ::pipe(from_server) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(to_server[0], 0);
      ::dup2(from_server[1], 1);
      ::close(to_server[0]);
      ::close(to_server[1]);
      ::close(from_server[0]);
      ::close(from_server[1]);
      std::vector<std::string> arguments = {BASZ80_EXE, "--lsp"};
      arguments.insert(arguments.end(), extra.begin(), extra.end());
      std::vector<char*> argv;
      for (std::string& a : arguments) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(BASZ80_EXE, argv.data());
      ::_exit(127);
    }
    ::close(to_server[0]);
    ::close(from_server[1]);
    in_ = to_server[1];
    out_ = from_server[0];
    ::signal(SIGPIPE, SIG_IGN);
  }
  ~LanguageClient() {
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  /// Sends bytes as they are: a frame, or a broken one.
  void send_raw(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::write(in_, bytes.data() + sent, bytes.size() - sent);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }
  void send_body(const std::string& body) {
    send_raw("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  }
  void send(const json& message) { send_body(message.dump()); }

  void notify(const std::string& method, json params) {
    send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
  }
  /// Sends a request and returns its reply; notifications that come first are kept.
  json request(const std::string& method, json params) {
    const int id = ++last_id_;
    send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
    return reply_to(id);
  }
  /// The reply to `id`, keeping the notifications before it.
  json reply_to(const json& id) {
    for (;;) {
      std::optional<json> message = receive();
      if (!message) return json();
      if (message->contains("id") && (*message)["id"] == id && !message->contains("method")) return *message;
      notifications_.push_back(std::move(*message));
    }
  }
  /// The next message the server sends, or nothing after 20 s or at its end.
  std::optional<json> receive() {
    std::string header;
    while (header.size() < 4 || header.compare(header.size() - 4, 4, "\r\n\r\n") != 0) {
      const std::optional<char> ch = next_byte();
      if (!ch) return std::nullopt;
      header.push_back(*ch);
    }
    const std::size_t at = header.find("Content-Length: ");
    if (at == std::string::npos) return std::nullopt;
    const std::size_t length = std::stoul(header.substr(at + 16));
    std::string body;
    while (body.size() < length) {
      const std::optional<char> ch = next_byte();
      if (!ch) return std::nullopt;
      body.push_back(*ch);
    }
    return json::parse(body);
  }
  /// The next diagnostics the server publishes.
  json diagnostics() {
    for (;;) {
      for (auto it = notifications_.begin(); it != notifications_.end(); ++it) {
        if ((*it)["method"] != "textDocument/publishDiagnostics") continue;
        json params = (*it)["params"];
        notifications_.erase(it);
        return params;
      }
      std::optional<json> message = receive();
      if (!message) return json();
      notifications_.push_back(std::move(*message));
    }
  }
  /// The server's exit status once it has ended by itself; -1 when it did not within 20 s.
  int wait_exit() {
    for (int i = 0; i < 200; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      ::usleep(100000);
    }
    return -1;
  }
  void close_input() {
    ::close(in_);
    in_ = -1;
  }

 private:
  std::optional<char> next_byte() {
    if (pos_ == buffer_.size()) {
      pollfd ready{out_, POLLIN, 0};
      if (::poll(&ready, 1, 20000) <= 0) return std::nullopt;
      char block[4096];
      const ssize_t n = ::read(out_, block, sizeof block);
      if (n <= 0) return std::nullopt;
      buffer_.assign(block, static_cast<std::size_t>(n));
      pos_ = 0;
    }
    return buffer_[pos_++];
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  bool waited_ = false;
  int last_id_ = 0;
  std::string buffer_;
  std::size_t pos_ = 0;
  std::vector<json> notifications_;
};

}  // namespace basz80::test
