/*
 * Sets up a private test segment: veth pairs created with the ip tool, a segment file in a fresh
 * temporary directory, and an orvx-sim child process bound to the sim-side ends. start runs the
 * steps in a fixed order: dead pairs, then pair 0 (and pair 1 for a ring), then the optional
 * namespace move of the master-side ends, then launch, which waits for the daemon's ready line in
 * its log. command talks to the running daemon over a Unix socket in that directory. stop, also
 * run by the destructor, undoes all of this from the host's namespace.
 */
#include "veth_segment.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace orvx::testing {
namespace {

constexpr auto kReadyTimeout = std::chrono::seconds(10);
constexpr time_t kReplyTimeoutSeconds = 10;

// Output is discarded and only exit status 0 counts as success, so callers can ignore the result
// of cleanup commands.
bool run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

bool makePair(const std::string& master, const std::string& sim, std::string& error) {
  // Removes a pair with the same name left from an earlier run; this usually fails and the failure
  // is ignored.
  run("ip link del " + master);
  if (!run("ip link add " + master + " type veth peer name " + sim)) {
    error = "could not create veth pair " + master;
    return false;
  }
  for (const std::string& dev : {master, sim}) {
    run("sysctl -qw net.ipv6.conf." + dev + ".disable_ipv6=1");
    if (!run("ip link set " + dev + " up")) {
      error = "could not bring up " + dev;
      return false;
    }
  }
  return true;
}

// The namespace this process started in, kept before a thread first leaves it.
int originalNamespace() {
  // Opened once, on the first call; enterNamespace calls it before setns, so it holds the starting
  // namespace. If the open fails, it stays at -1 for the life of the process.
  static const int fd = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  return fd;
}

// Matches whole lines only; a missing or unreadable log gives false.
bool fileHas(const std::string& path, const std::string& text) {
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    if (line == text) return true;
  }
  return false;
}

}  // namespace

bool hasRoot() {
  return geteuid() == 0;
}

bool underCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

VethSegment::~VethSegment() {
  stop();
}

// Creates the pair master/sim, both ends up and without IPv6 (whose chatter would reach the
// daemon as foreign frames).
bool VethSegment::createPair(int n) {
  // Names unique per process and segment, so that test programs may run side by side and a test
  // may hold several segments (adapters) at once.
  const std::string base = "ov" + std::to_string(getpid() % 100000) + tag_ + std::to_string(n);
  masterSide_[n] = base + "m";
  simSide_[n] = base + "s";
  if (!makePair(masterSide_[n], simSide_[n], error_)) return false;
  // Counts only pairs that were fully created, so stop deletes exactly those.
  ++pairs_;
  return true;
}

bool VethSegment::createDeadPair(int n) {
  // The extra "d" keeps dead pairs' names apart from the segment pair with the same n.
  const std::string base =
      "ov" + std::to_string(getpid() % 100000) + tag_ + "d" + std::to_string(n);
  deadMaster_.push_back(base + "m");
  deadSim_.push_back(base + "s");
  return makePair(deadMaster_.back(), deadSim_.back(), error_);
}

bool VethSegment::moveIntoNamespace(const std::string& device) {
  const std::string inside = "ip netns exec " + netns_ + " ";
  // Failures of the sysctl calls are ignored; only the move and bringing the link up decide the
  // result.
  run(inside + "sysctl -qw net.ipv6.conf." + device + ".disable_ipv6=1");
  if (!run("ip link set " + device + " netns " + netns_) ||
      !run(inside + "ip link set " + device + " up")) {
    error_ = "could not move " + device + " into network namespace " + netns_;
    return false;
  }
  run(inside + "sysctl -qw net.ipv6.conf." + device + ".disable_ipv6=1");
  return true;
}

bool VethSegment::launch(bool ring) {
  const std::string config = directory_ + "/segment.seg";
  const std::string log = directory_ + "/daemon.log";
  controlPath_ = directory_ + "/control.sock";
  pid_ = fork();
  if (pid_ == 0) {
    // The child opens the log for writing and then for appending, so stdout and stderr share one
    // file that launch reads.
    std::freopen(log.c_str(), "w", stdout);
    std::freopen(log.c_str(), "a", stderr);
    // EEPROMs answer at once unless the segment file gives a slave EEPROM timing: the tests
    // read and write whole images, which at I2C speed would take the CI's time.
    std::vector<std::string> args = {ORVX_SIM_PATH, "--config",  config,       "--primary",
                                     simSide_[0],   "--control", controlPath_, "--fast-eeprom"};
    if (ring) args.insert(args.end(), {"--secondary", simSide_[1]});
    std::vector<char*> argv;
    // execv needs non-const char*; the strings in args stay alive until the exec.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only if execv fails; _exit skips the exit handlers and stream flushes the child
    // inherited from the parent.
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + kReadyTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (fileHas(log, "orvx-sim ready")) return true;
    // A daemon that has already exited ends the wait early, and error_ then carries its whole log.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::ifstream file(log);
  error_ = "orvx-sim did not become ready: " +
           std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return false;
}

bool VethSegment::start(const std::string& segmentFile, const VethOptions& options) {
  static std::atomic<unsigned> started{0};
  // The counter is shared by every segment in the process and cycles through a to z, so the 27th
  // segment reuses "a".
  tag_ = std::string(1, static_cast<char>('a' + started++ % 26));
  // Checked before anything is created, so this failure leaves nothing to clean up.
  if (options.deadAdapters > 0 && !options.ownNamespace) {
    error_ = "dead adapters need a namespace of their own";
    return false;
  }
  char pattern[] = "/tmp/orvx-e2e-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    error_ = "no temporary directory";
    return false;
  }
  directory_ = pattern;
  std::ofstream(directory_ + "/segment.seg") << segmentFile;
  // The ring is detected by the substring appearing anywhere in the text.
  const bool ring = segmentFile.find("ring on") != std::string::npos;
  // Dead adapters first, so that they are listed before the segment's.
  for (int n = 0; n < options.deadAdapters; ++n) {
    if (!createDeadPair(n)) return false;
  }
  // On failure, the pairs already made stay in place until stop, which the destructor calls.
  if (!createPair(0) || (ring && !createPair(1))) return false;
  if (options.ownNamespace && !createNamespace()) return false;
  return launch(ring);
}

bool VethSegment::createNamespace() {
  netns_ = "orvx" + std::to_string(getpid()) + tag_;
  run("ip netns del " + netns_);
  if (!run("ip netns add " + netns_)) {
    error_ = "could not create network namespace " + netns_;
    // Cleared so that stop does not delete it and enterNamespace refuses.
    netns_.clear();
    return false;
  }
  // Only the master-side ends move; the sim-side ends stay with the daemon on the host.
  for (const std::string& device : deadMaster_) {
    if (!moveIntoNamespace(device)) return false;
  }
  for (int n = 0; n < pairs_; ++n) {
    if (!moveIntoNamespace(masterSide_[n])) return false;
  }
  return true;
}

bool VethSegment::enterNamespace() {
  // Entering requires a handle to the starting namespace; without one, leaveNamespace could not
  // return.
  if (netns_.empty() || originalNamespace() < 0) return false;
  const int fd = open(("/run/netns/" + netns_).c_str(), O_RDONLY | O_CLOEXEC);
  entered_ = fd >= 0 && setns(fd, CLONE_NEWNET) == 0;
  if (fd >= 0) close(fd);
  return entered_;
}

void VethSegment::leaveNamespace() {
  if (!entered_) return;
  setns(originalNamespace(), CLONE_NEWNET);
  entered_ = false;
}

void VethSegment::stop() {
  // The commands below act on the host's side.
  leaveNamespace();
  if (pid_ > 0) {
    // Waits for the child to exit, so its control socket and log are closed before the directory
    // is removed.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // A pair goes with either end; the daemon's ends stay on the host's side.
  for (int n = 0; n < pairs_; ++n) run("ip link del " + simSide_[n]);
  pairs_ = 0;
  // Dead pairs are deleted through their sim end, which never left the host.
  for (const std::string& device : deadSim_) run("ip link del " + device);
  deadSim_.clear();
  deadMaster_.clear();
  if (!netns_.empty()) {
    run("ip netns del " + netns_);
    netns_.clear();
  }
  if (!directory_.empty()) {
    run("rm -rf " + directory_);
    directory_.clear();
  }
}

std::string VethSegment::command(const std::string& line) {
  // Opens a new connection for each call; if socket fails, connect fails too and the reply is
  // empty.
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  // A daemon that does not answer fails the caller's check instead of blocking it for good.
  const timeval timeout{kReplyTimeoutSeconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // snprintf truncates a path longer than sun_path rather than overflowing it.
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", controlPath_.c_str());
  std::string reply;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = line + "\n";
    if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
      char c;
      while (read(fd, &c, 1) == 1 && c != '\n') reply += c;
    }
  }
  close(fd);
  return reply;
}

}  // namespace orvx::testing
