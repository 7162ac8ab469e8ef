/*
 * Builds the soak's faults round robin, n modulo faultKinds(), drawing each fault's parameters
 * from the caller's generator, and carries command lines to the daemon over a Unix stream socket.
 * Each Fault holds the lines that start it and the lines that end it; the soak sends them in that
 * order. ControlChannel keeps bytes read past a reply's newline in pending_, so a later command's
 * reply is taken from there before reading again. command needs a successful open; until then it
 * answers "error no connection".
 */
#include "soak_faults.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace orvx::bench {
namespace {

// bench/soak.seg: 1 the digital module (outputs wired to inputs), 2 the CoE slave, 3 and 4
// plain slaves; the ring closes behind slave 4.
constexpr int kSlaves = 4;
constexpr const char* kIoSlave = "1";
constexpr const char* kCoeSlave = "2";
constexpr const char* kPlainSlave = "3";

// Both bounds are inclusive.
int between(std::mt19937& random, int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(random);
}

std::string everyForLoss(std::mt19937& random) {
  return std::to_string(between(random, 10, 100));  // every 10th to 100th: 10 % to 1 %
}

}  // namespace

// Matches the switch below: cases 0 to 9 and the default, which takes n % 11 == 10.
size_t faultKinds() {
  return 11;
}

Fault makeFault(size_t n, std::mt19937& random) {
  // Drawn before the switch for every kind, though only the power cycle uses it, so each fault
  // takes at least one number from the generator.
  const std::string slave = std::to_string(between(random, 1, kSlaves));
  switch (n % faultKinds()) {
    case 0:
      return {"frame loss", {"drop every " + everyForLoss(random)}, {"drop off"}};
    case 1:
      return {"reply loss", {"drop replies every " + everyForLoss(random)}, {"drop off"}};
    case 2:
      return {"late replies", {"late every " + everyForLoss(random) + " 1500"}, {"late off"}};
    case 3:
      return {
          "delayed frames", {"delay " + std::to_string(between(random, 50, 400))}, {"delay off"}};
    case 4:
      return {"duplicated frames", {"duplicate every " + everyForLoss(random)}, {"duplicate off"}};
    case 5:
      return {"power cycle", {"power-cycle " + slave}, {}};
    case 6:
      return {"replaced slave", {std::string("replace ") + kPlainSlave + " plain alias=3"}, {}};
    case 7:
      return {"AL error", {std::string("al-error ") + kIoSlave + " 0x001B"}, {}};
    case 8:
      // The break position is drawn from 1 to kSlaves - 1, that is 1 to 3.
      return {"ring break",
              {"ring break " + std::to_string(between(random, 1, kSlaves - 1))},
              {"ring close"}};
    // The start lines run in order: the slave's EEPROM is made busy first, then the slave is
    // power-cycled with it still busy; only the end line clears it.
    case 9:
      return {"EEPROM stuck busy",
              {std::string("eeprom-busy ") + kPlainSlave + " forever",
               std::string("power-cycle ") + kPlainSlave},
              {std::string("eeprom-busy ") + kPlainSlave + " off"}};
    default:
      return {"silent mailbox",
              {std::string("mbx-silent ") + kCoeSlave + " on"},
              {std::string("mbx-silent ") + kCoeSlave + " off"}};
  }
}

ControlChannel::~ControlChannel() {
  if (fd_ >= 0) close(fd_);
}

bool ControlChannel::open(const std::string& path) {
  fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address is zeroed and at most size - 1 bytes are copied, so the path stays terminated; a
  // longer path is cut short.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

std::string ControlChannel::command(const std::string& line) {
  const std::string out = line + "\n";
  // A partial write counts the same as a lost connection.
  if (fd_ < 0 || write(fd_, out.data(), out.size()) != static_cast<ssize_t>(out.size())) {
    return "error no connection";
  }
  // Replies may arrive split over reads or several in one read; the loop blocks until a newline is
  // buffered, and end of stream or a read error yields "error no connection".
  for (;;) {
    const size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string reply = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return reply;
    }
    char buffer[512];
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got <= 0) return "error no connection";
    pending_.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace orvx::bench
