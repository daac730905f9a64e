// An editor of the sync trackers, stood in for: a TCP server on a free port of 127.0.0.1
// that greets the demo as the editors do and then sends and reads raw protocol bytes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace halvik::test {

using Bytes = std::vector<uint8_t>;

// Listens on a free port of 127.0.0.1; acceptAndAnswer greets the demo.
class EditorStandIn {
 public:
  EditorStandIn() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1);
    socklen_t len = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &len);
    port_ = ntohs(address.sin_port);
  }
  ~EditorStandIn() {
    if (thread_.joinable()) thread_.join();
    if (client_ >= 0) ::close(client_);
    ::close(listener_);
  }
  uint16_t port() const { return port_; }

  // Accepts in the background (the demo's connect waits for the answer), reads the demo's
  // greeting into greeting() and answers with `answer`.
  void acceptAndAnswer(std::string answer = "hello, demo!") {
    thread_ = std::thread([this, answer] {
      client_ = ::accept(listener_, nullptr, nullptr);
      greeting_ = read(19);
      send(Bytes(answer.begin(), answer.end()));
    });
  }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  const Bytes& greeting() const { return greeting_; }

  void send(const Bytes& bytes) { ::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // Exactly n bytes (or fewer when the demo stops sending for a second).
  Bytes read(size_t n) {
    Bytes out;
    while (out.size() < n) {
      pollfd p{client_, POLLIN, 0};
      if (::poll(&p, 1, 1000) <= 0) break;
      uint8_t buffer[256];
      const ssize_t got = ::recv(client_, buffer, std::min(sizeof buffer, n - out.size()), 0);
      if (got <= 0) break;
      out.insert(out.end(), buffer, buffer + got);
    }
    return out;
  }
  void hangUp() {
    ::close(client_);
    client_ = -1;
  }

 private:
  int listener_ = -1;
  int client_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  Bytes greeting_;
};

}  // namespace halvik::test
