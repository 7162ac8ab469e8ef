/*
 * Serves the control socket without blocking. open() binds a non-blocking UNIX stream listener,
 * pollSet() lists the listener and each connected client for the caller's poll(), and serve() then
 * accepts connections or reads from ready clients. Each client has a fixed slot and a buffer of
 * partial input. Every complete line goes through Control::execute, and its reply is sent before
 * the next line is taken. A client that closes, fails a send or sends an overlong line loses its
 * slot.
 */
#include "sim/daemon/control_server.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim/control.h"

namespace orvx::sim {
namespace {

bool sendLine(int fd, const std::string& line) {
  const std::string text = line + "\n";
  size_t sent = 0;
  while (sent < text.size()) {
    // MSG_NOSIGNAL makes a closed peer show up as an error return instead of raising SIGPIPE.
    const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // a client that does not read its replies is dropped
    sent += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

ControlServer::~ControlServer() {
  for (Client& client : clients_) drop(client);
  if (listener_ >= 0) {
    ::close(listener_);
    ::unlink(path_.c_str());
  }
}

bool ControlServer::open(const std::string& path, std::string& error) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) {
    error = "control socket path too long: " + path;
    return false;
  }
  address.sun_family = AF_UNIX;
  // The length check above leaves room for the terminating NUL copied here.
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // Replace a socket a previous run left behind, but never another kind of file.
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) == 0 && S_ISSOCK(existing.st_mode)) ::unlink(path.c_str());
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listener_ < 0 ||
      ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, static_cast<int>(kMaxClients)) != 0) {
    error = "control socket " + path + ": " + std::strerror(errno);
    return false;
  }
  path_ = path;
  return true;
}

size_t ControlServer::pollSet(pollfd* fds) const {
  size_t count = 0;
  if (listener_ < 0) return 0;
  fds[count++] = pollfd{listener_, POLLIN, 0};
  for (const Client& client : clients_) {
    if (client.fd >= 0) fds[count++] = pollfd{client.fd, POLLIN, 0};
  }
  return count;
}

void ControlServer::serve(const pollfd* fds, size_t count, Control& control) {
  for (size_t i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    // Readiness on the listener means a connection is waiting to be accepted; any other descriptor
    // is matched to its client slot.
    if (fds[i].fd == listener_) {
      accept();
      continue;
    }
    for (Client& client : clients_) {
      if (client.fd == fds[i].fd) read(client, control);
    }
  }
}

void ControlServer::accept() {
  const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  for (Client& client : clients_) {
    if (client.fd < 0) {
      client.fd = fd;
      client.pending.clear();
      return;
    }
  }
  // When every slot is taken, the new client gets one error line and is then closed.
  sendLine(fd, "error too many control clients");
  ::close(fd);
}

void ControlServer::read(Client& client, Control& control) {
  char buffer[1024];
  const ssize_t n = ::recv(client.fd, buffer, sizeof buffer, 0);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  // A return of 0 means an orderly close; any other error also drops the client.
  if (n <= 0) {
    drop(client);
    return;
  }
  client.pending.append(buffer, static_cast<size_t>(n));
  size_t newline;
  while ((newline = client.pending.find('\n')) != std::string::npos) {
    const std::string line = client.pending.substr(0, newline);
    client.pending.erase(0, newline + 1);
    if (!sendLine(client.fd, control.execute(line))) {
      drop(client);
      return;
    }
  }
  // This runs after complete lines have been taken out, so only an unfinished line longer than
  // kMaxLine drops the client.
  if (client.pending.size() > kMaxLine) {
    sendLine(client.fd, "error line too long");
    drop(client);
  }
}

void ControlServer::drop(Client& client) {
  if (client.fd >= 0) ::close(client.fd);
  client.fd = -1;
  client.pending.clear();
}

}  // namespace orvx::sim
