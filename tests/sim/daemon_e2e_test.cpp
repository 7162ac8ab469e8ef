// orvx-sim on real veth pairs: frames through AF_PACKET, the control socket, readiness, idle
// CPU and clean shutdown. Needs root (veth pairs, raw sockets); skips without it, except under
// CI=true where a skip would hide the test and so fails instead.
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/sim/frames.h"

namespace orvx::sim::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// True only when the CI environment variable is exactly "true". Setup and the tests use it to turn
// a skip into a failure, so a CI run without root cannot pass silently.
bool ciRun() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

// Runs a shell command with its output discarded. Success means an exit status of 0, so any
// failing command gives false.
bool run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A veth pair that exists for the test's lifetime.
class Veth {
 public:
  // The first delete clears a link left over from an earlier run, and its result is ignored
  // because usually there is none. The && chain stops at the first failing step (add the pair,
  // disable IPv6 on both ends, bring both up), and ok_ records whether every step succeeded.
  Veth(std::string master, std::string sim) : master_(std::move(master)), sim_(std::move(sim)) {
    run("ip link del " + master_);
    ok_ = run("ip link add " + master_ + " type veth peer name " + sim_) &&
          run("sysctl -w net.ipv6.conf." + master_ + ".disable_ipv6=1") &&
          run("sysctl -w net.ipv6.conf." + sim_ + ".disable_ipv6=1") &&
          run("ip link set " + master_ + " up") && run("ip link set " + sim_ + " up");
  }
  // Deleting one end of a veth pair also removes its peer, so this single delete tears down both
  // ends.
  ~Veth() { run("ip link del " + master_); }
  bool ok() const { return ok_; }
  const std::string& master() const { return master_; }
  const std::string& sim() const { return sim_; }

 private:
  std::string master_, sim_;
  bool ok_ = false;
};

// The master's side of a veth: raw EtherCAT socket.
class MasterPort {
 public:
  // The raw socket only receives frames of the EtherCAT EtherType. Binding it to the interface
  // index limits it to this veth end. The same address serves as the destination in send().
  explicit MasterPort(const std::string& name) {
    fd_ = socket(AF_PACKET, SOCK_RAW, htons(ecat::kEtherType));
    address_.sll_family = AF_PACKET;
    address_.sll_protocol = htons(ecat::kEtherType);
    address_.sll_ifindex = static_cast<int>(if_nametoindex(name.c_str()));
    bind(fd_, reinterpret_cast<sockaddr*>(&address_), sizeof address_);
  }
  ~MasterPort() { close(fd_); }
  void send(const std::vector<uint8_t>& frame) {
    sendto(fd_, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&address_),
           sizeof address_);
  }
  // The next incoming EtherCAT frame within `timeout`, or empty.
  std::vector<uint8_t> receive(std::chrono::milliseconds timeout) {
    // Each poll waits for the remaining milliseconds plus one. A remainder under 1 ms truncates to
    // 0, and 0.4 ms left would otherwise become a zero-timeout spin; with the +1 it becomes a 1 ms
    // wait.
    const auto deadline = Clock::now() + timeout;
    std::vector<uint8_t> buffer(2048);
    while (Clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      // A timeout or a poll error just re-checks the deadline.
      if (poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
      sockaddr_ll from{};
      socklen_t length = sizeof from;
      const ssize_t n = recvfrom(fd_, buffer.data(), buffer.size(), 0,
                                 reinterpret_cast<sockaddr*>(&from), &length);
      // An AF_PACKET socket also sees its own transmitted frames as PACKET_OUTGOING. Skipping them
      // ensures the frame returned came from the other end of the link.
      if (n > 0 && from.sll_pkttype != PACKET_OUTGOING) {
        buffer.resize(static_cast<size_t>(n));
        return buffer;
      }
    }
    return {};
  }

 private:
  int fd_ = -1;
  sockaddr_ll address_{};
};

// One BRD of the type register; returns its working counter as it arrives at `at`, -1 if nothing.
int brdRoundTrip(MasterPort& from, MasterPort& at, uint8_t index) {
  // The reply is matched by the index byte at offset 17 (14-byte Ethernet header, 2-byte frame
  // header, command byte). The working counter sits at 28, after the 10-byte datagram header and 2
  // data bytes, which is why at least 30 bytes are needed. Up to 20 sends, each followed by 500 ms
  // of listening, so a silent link returns -1 after about 10 s.
  const std::vector<Datagram> sent = {{ecat::kBrd, 0, ecat::reg::kType, {0, 0}, index}};
  for (int attempt = 0; attempt < 20; ++attempt) {
    from.send(buildFrame(sent));
    const auto deadline = Clock::now() + 500ms;
    while (Clock::now() < deadline) {
      const std::vector<uint8_t> reply = at.receive(100ms);
      if (reply.size() >= 30 && reply[17] == index) return get16(&reply[28]);
    }
  }
  return -1;
}

// Sends one newline-terminated command to the control socket. It reads the reply a byte at a time
// until a newline, EOF or 5 s without data, and returns the reply without the newline. A failed
// connect yields "connect failed", which matches no expected reply.
std::string control(const std::string& path, const std::string& line) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return "connect failed";
  }
  const std::string text = line + "\n";
  (void)!write(fd, text.data(), text.size());
  std::string reply;
  char c;
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 5000) > 0 && read(fd, &c, 1) == 1 && c != '\n') reply += c;
  close(fd);
  return reply;
}

// orvx-sim as a child process; started and waited for readiness, stopped by pid.
class Daemon {
 public:
  // The child's stdout becomes the pipe's write end, and an exec failure exits with 127. The
  // parent closes its copy of the write end so that ready() sees EOF once the child exits. If
  // pipe() fails, pid_ stays -1 and the destructor does nothing.
  Daemon(const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      std::vector<char*> argv{const_cast<char*>(ORVX_SIM_BINARY)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(ORVX_SIM_BINARY, argv.data());
      _exit(127);
    }
    close(out[1]);
    stdout_ = out[0];
  }
  // The daemon is killed and reaped only when stop() did not already collect its exit status, so a
  // failing test never leaves it running.
  ~Daemon() {
    if (pid_ > 0 && !stopped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (stdout_ >= 0) close(stdout_);
  }
  // Waits (bounded) for the ready line.
  bool ready() {
    // Reads a byte at a time so nothing after the ready line is consumed. EOF or a read error (for
    // example a daemon that refused its config and exited) returns false at once. A poll timeout
    // (revents 0) loops until the 10 s deadline.
    std::string text;
    char c;
    pollfd p{stdout_, POLLIN, 0};
    const auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline && poll(&p, 1, 1000) >= 0) {
      if (p.revents == 0) continue;
      if (read(stdout_, &c, 1) != 1) return false;
      text += c;
      if (text.find("orvx-sim ready\n") != std::string::npos) return true;
    }
    return false;
  }
  // SIGTERM and the exit status (bounded wait), -1 when it did not exit.
  int stop() {
    // Reaps with WNOHANG every 10 ms for up to 5 s. A signal death maps to 128 plus the signal
    // number, as a shell does: an unhandled SIGTERM gives 143. A daemon that already exited on its
    // own still yields its own status.
    kill(pid_, SIGTERM);
    for (auto deadline = Clock::now() + 5s; Clock::now() < deadline;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        stopped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      usleep(10000);
    }
    return -1;
  }
  // User + system CPU time in clock ticks.
  long cpuTicks() const {
    // The command name in /proc/pid/stat is in parentheses and may contain spaces or ')'. Parsing
    // therefore starts two characters after the last ')'. The first token there is field 3, so
    // fields 14 and 15 are utime and stime.
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) utime = std::stol(field);
      if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;
  bool stopped_ = false;
};

class DaemonOnVeth : public ::testing::Test {
 protected:
  void SetUp() override {
    // When FAIL() fires it returns from SetUp, so the skip below is reached only outside CI.
    if (geteuid() != 0) {
      if (ciRun()) FAIL() << "CI=true: this e2e test needs root for veth pairs and raw sockets";
      GTEST_SKIP() << "needs root for veth pairs and raw sockets";
    }
    // The directory name includes the pid, so concurrent test processes do not share control
    // sockets or pid files.
    dir_ = ::testing::TempDir() + "orvx-sim-e2e-" + std::to_string(getpid());
    run("mkdir -p " + dir_);
  }
  void TearDown() override { run("rm -rf " + dir_); }
  // Writes the file only when text is non-empty. With the default, it just names a path for the
  // daemon to create.
  std::string file(const std::string& name, const std::string& text = "") {
    const std::string path = dir_ + "/" + name;
    if (!text.empty()) std::ofstream(path) << text;
    return path;
  }
  // At most five digits, so names such as "ovt12345m" stay well within the 15-character Linux
  // interface-name limit.
  std::string tag() const { return std::to_string(getpid() % 100000); }
  std::string dir_;
};

TEST_F(DaemonOnVeth, LineAnswersBroadcastReadsAndServesControl) {
  Veth veth("ovt" + tag() + "m", "ovt" + tag() + "s");
  if (!veth.ok()) {
    if (ciRun()) FAIL() << "CI=true: could not create a veth pair";
    GTEST_SKIP() << "could not create a veth pair (no CAP_NET_ADMIN?)";
  }
  const std::string socketPath = file("control.sock");
  const std::string pidPath = file("orvx-sim.pid");
  Daemon daemon({"--config", ORVX_SOURCE_DIR "/sim/segments/three.seg", "--primary", veth.sim(),
                 "--control", socketPath, "--pidfile", pidPath});
  ASSERT_TRUE(daemon.ready());
  std::ifstream pidFile(pidPath);
  pid_t written = 0;
  pidFile >> written;
  EXPECT_EQ(written, daemon.pid());

  MasterPort master(veth.master());
  // Each of the three slaves counts the broadcast read once, giving a working counter of 3.
  EXPECT_EQ(brdRoundTrip(master, master, 0x05), 3);
  EXPECT_EQ(control(socketPath, "read 1 0 2"), "ok a0 01");
  EXPECT_EQ(control(socketPath, "drop next 1"), "ok dropping the next 1 frames");
  // brdRoundTrip's retry loop is what recovers from the dropped frame.
  EXPECT_EQ(brdRoundTrip(master, master, 0x06), 3);  // the first attempt is lost, a repeat answers
  EXPECT_NE(control(socketPath, "status").find(" dropped=1 "), std::string::npos);

  // Idle, it sleeps in poll(): well under a tenth of a CPU over half a second.
  const long before = daemon.cpuTicks();
  usleep(500000);
  // With the common 100 ticks per second, the limit is 5 ticks, i.e. 50 ms of CPU in 500 ms.
  EXPECT_LE(daemon.cpuTicks() - before, sysconf(_SC_CLK_TCK) / 20);

  // An exit status of 0 after SIGTERM is required before checking that the daemon removed its pid
  // file and socket.
  EXPECT_EQ(daemon.stop(), 0);
  EXPECT_NE(access(pidPath.c_str(), F_OK), 0) << "pid file removed";
  EXPECT_NE(access(socketPath.c_str(), F_OK), 0) << "control socket removed";
}

TEST_F(DaemonOnVeth, RingSendsPrimaryFramesOutOfTheSecondaryInterface) {
  Veth first("ovt" + tag() + "p", "ovt" + tag() + "q");
  Veth second("ovt" + tag() + "r", "ovt" + tag() + "t");
  if (!first.ok() || !second.ok()) {
    if (ciRun()) FAIL() << "CI=true: could not create veth pairs";
    GTEST_SKIP() << "could not create veth pairs (no CAP_NET_ADMIN?)";
  }
  const std::string socketPath = file("ring.sock");
  Daemon daemon({"--config", ORVX_SOURCE_DIR "/sim/segments/ring3.seg", "--primary", first.sim(),
                 "--secondary", second.sim(), "--control", socketPath});
  ASSERT_TRUE(daemon.ready());
  MasterPort primary(first.master());
  MasterPort secondary(second.master());
  // A frame entering the primary end passes all three slaves and leaves through the secondary
  // interface.
  EXPECT_EQ(brdRoundTrip(primary, secondary, 0x01), 3);
  EXPECT_EQ(brdRoundTrip(secondary, primary, 0x02), 0) << "travels back unprocessed";
  EXPECT_EQ(control(socketPath, "ring break 1"), "ok broken@1");
  // After the break, each end reaches only the slaves on its own side: 1 from the primary end and
  // 2 from the secondary, 3 in all.
  EXPECT_EQ(brdRoundTrip(primary, primary, 0x03), 1);
  EXPECT_EQ(brdRoundTrip(secondary, secondary, 0x04), 2);
  EXPECT_EQ(daemon.stop(), 0);
}

TEST_F(DaemonOnVeth, RefusesAMismatchedRingSetup) {
  // The ring config is given only a primary interface. The daemon must exit with status 1 before
  // printing its ready line, so ready() sees EOF and stop() reaps that status.
  Daemon daemon({"--config", ORVX_SOURCE_DIR "/sim/segments/ring3.seg", "--primary", "lo"});
  EXPECT_FALSE(daemon.ready());
  EXPECT_EQ(daemon.stop(), 1);
}

}  // namespace
}  // namespace orvx::sim::test
