// The daemon's control channel: a UNIX stream socket that takes line commands (see control.h)
// from a few clients at once and answers each line with one line.
#pragma once

#include <poll.h>

#include <array>
#include <cstddef>
#include <string>

namespace orvx::sim {

class Control;

class ControlServer {
 public:
  static constexpr size_t kMaxClients = 8;
  static constexpr size_t kMaxLine = 4096;

  ControlServer() = default;
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;
  ~ControlServer();  // closes everything and removes the socket file

  // Listens on `path` (a stale socket file there is replaced). False with `error` on failure.
  bool open(const std::string& path, std::string& error);
  bool isOpen() const { return listener_ >= 0; }

  // Writes the descriptors to watch into `fds` (at most kMaxClients + 1); returns how many.
  size_t pollSet(pollfd* fds) const;
  // Serves what poll() reported for the descriptors pollSet() gave.
  void serve(const pollfd* fds, size_t count, Control& control);

 private:
  struct Client {
    int fd = -1;
    std::string pending;
  };
  void accept();
  void read(Client& client, Control& control);
  void drop(Client& client);

  int listener_ = -1;
  std::string path_;
  std::array<Client, kMaxClients> clients_{};
};

}  // namespace orvx::sim
