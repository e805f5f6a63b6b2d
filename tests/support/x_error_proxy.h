#pragma once
// A display of a test's own that passes one client's connection through to the
// real X server, and on request answers that client's next XTest pointer motion
// with an X error of its own making, as a server would that refused it: what a
// client must do with an error that arrives after it stopped waiting can be
// seen on the real server. One client; little-endian clients only.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace vornic::testing {

class XErrorProxy {
 public:
  // upstream: the display to pass through to, as ":N"; xtestMajor: its XTEST
  // extension's major opcode.
  XErrorProxy(const std::string& upstream, int xtestMajor) : xtestMajor_(xtestMajor) {
    const std::size_t colon = upstream.find(':');
    if (colon == std::string::npos) return;
    upstreamPath_ = "/tmp/.X11-unix/X" + upstream.substr(colon + 1, upstream.find('.', colon) - colon - 1);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return;
    for (int n = 700 + static_cast<int>(::getpid() % 200); n < 1700; ++n) {
      const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
      if (::access(path.c_str(), F_OK) == 0) continue;
      sockaddr_un address = unixAddress(path);
      if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) continue;
      if (::listen(listener_, 1) != 0) break;
      path_ = path;
      name_ = ":" + std::to_string(n);
      break;
    }
    if (name_.empty()) return;
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) return;
    thread_ = std::thread([this] { serve(); });
  }
  ~XErrorProxy() {
    if (thread_.joinable()) {
      const char stop = 1;
      (void)!::write(stopPipe_[1], &stop, 1);
      thread_.join();
    }
    for (int fd : {listener_, stopPipe_[0], stopPipe_[1]}) {
      if (fd >= 0) ::close(fd);
    }
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  XErrorProxy(const XErrorProxy&) = delete;
  XErrorProxy& operator=(const XErrorProxy&) = delete;

  // The display name for DISPLAY; empty when the proxy could not start.
  const std::string& name() const { return name_; }
  // The client's next XTest pointer motion is still sent on, and is also
  // answered with a BadValue error.
  void failNextMove() { failNextMove_ = true; }
  // How many errors the proxy has made up so far.
  int errorsSent() const { return errorsSent_; }

 private:
  static sockaddr_un unixAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
  }

  static std::uint32_t read16(const std::vector<unsigned char>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
  }
  static std::uint32_t read32(const std::vector<unsigned char>& b, std::size_t at) {
    return read16(b, at) | (read16(b, at + 2) << 16);
  }

  // The length of the whole first message in b, or 0 while it is incomplete.
  std::size_t clientMessage(const std::vector<unsigned char>& b) const {
    if (!setupSent_) {
      if (b.size() < 12) return 0;
      const auto pad = [](std::uint32_t n) { return (n + 3) & ~3u; };
      const std::size_t size = 12 + pad(read16(b, 6)) + pad(read16(b, 8));
      return b.size() >= size ? size : 0;
    }
    if (b.size() < 4) return 0;
    std::size_t units = read16(b, 2);
    if (units == 0) {  // a big request
      if (b.size() < 8) return 0;
      units = read32(b, 4);
    }
    return b.size() >= units * 4 ? units * 4 : 0;
  }
  std::size_t serverMessage(const std::vector<unsigned char>& b) const {
    if (!setupAnswered_) {
      if (b.size() < 8) return 0;
      const std::size_t size = 8 + 4 * read16(b, 6);
      return b.size() >= size ? size : 0;
    }
    if (b.size() < 32) return 0;
    std::size_t size = 32;
    if (b[0] == 1 || (b[0] & 0x7f) == 35) size += 4 * static_cast<std::size_t>(read32(b, 4));  // a reply, a generic event
    return b.size() >= size ? size : 0;
  }

  static bool sendAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t put = ::send(fd, data, size, MSG_NOSIGNAL);
      if (put <= 0) return false;
      data += put;
      size -= static_cast<std::size_t>(put);
    }
    return true;
  }

  void serve() {
    pollfd waitForClient[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (::poll(waitForClient, 2, -1) <= 0 || waitForClient[1].revents != 0) return;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = unixAddress(upstreamPath_);
    if (client < 0 || server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      if (client >= 0) ::close(client);
      if (server >= 0) ::close(server);
      return;
    }
    std::vector<unsigned char> fromClient, fromServer;
    std::uint16_t sequence = 0;  // of the client's last request
    int pendingError = -1;       // the sequence number still to be answered with an error
    unsigned char buffer[65536];
    for (;;) {
      pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
      if (::poll(fds, 3, -1) < 0) continue;
      if (fds[2].revents != 0) break;
      if (fds[0].revents != 0) {
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        fromClient.insert(fromClient.end(), buffer, buffer + got);
        while (const std::size_t size = clientMessage(fromClient)) {
          if (!setupSent_) {
            setupSent_ = true;
          } else {
            ++sequence;
            const bool motion = fromClient[0] == xtestMajor_ && fromClient[1] == 2 && size >= 8 && fromClient[4] == 6;
            if (motion && failNextMove_.exchange(false)) pendingError = sequence;
          }
          if (!sendAll(server, fromClient.data(), size)) break;
          fromClient.erase(fromClient.begin(), fromClient.begin() + static_cast<std::ptrdiff_t>(size));
        }
      }
      if (fds[1].revents != 0) {
        const ssize_t got = ::recv(server, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        fromServer.insert(fromServer.end(), buffer, buffer + got);
        while (const std::size_t size = serverMessage(fromServer)) {
          setupAnswered_ = true;
          if (!sendAll(client, fromServer.data(), size)) break;
          fromServer.erase(fromServer.begin(), fromServer.begin() + static_cast<std::ptrdiff_t>(size));
        }
      }
      // Made up between two of the server's messages, never inside one.
      if (pendingError >= 0 && setupAnswered_ && fromServer.empty()) {
        unsigned char error[32] = {};
        error[1] = 2;  // BadValue
        error[2] = static_cast<unsigned char>(pendingError & 0xff);
        error[3] = static_cast<unsigned char>(pendingError >> 8);
        error[8] = 2;  // X_XTestFakeInput
        error[10] = static_cast<unsigned char>(xtestMajor_);
        if (!sendAll(client, error, sizeof error)) break;
        pendingError = -1;
        ++errorsSent_;
      }
    }
    ::close(client);
    ::close(server);
  }

  int xtestMajor_;
  std::string upstreamPath_;
  std::string path_;
  std::string name_;
  int listener_ = -1;
  int stopPipe_[2] = {-1, -1};
  std::atomic<bool> failNextMove_{false};
  std::atomic<int> errorsSent_{0};
  bool setupSent_ = false;
  bool setupAnswered_ = false;
  std::thread thread_;
};

}  // namespace vornic::testing
