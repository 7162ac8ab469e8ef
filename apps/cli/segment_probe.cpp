/*
 * Probes an EtherCAT segment through the master's raw datagram calls. runProbe lists the adapters
 * and opens the chosen one. It counts the slaves with a broadcast read, then gives each a station
 * address from its ring position and reads its controller's identity and AL registers at that
 * address. Once the port is open, every return path closes it.
 */
#include "segment_probe.h"

#include <cstdio>
#include <iomanip>
#include <vector>

#include "master/adapters.h"
#include "master/byte_order.h"
#include "master/datagram_services.h"
#include "master/port.h"

namespace orvx::cli {
namespace {

constexpr uint16_t kFirstStation = 0x1001;

std::string hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

// Resolves an adapter given by number (as listed) or by name.
std::string resolveAdapter(const std::string& wanted, const std::vector<AdapterEntry>& adapters) {
  char* end = nullptr;
  const unsigned long number = std::strtoul(wanted.c_str(), &end, 10);
  // A number is used only when the whole text is digits and falls within the list; anything else,
  // such as "eth0" or "7" with five adapters, is passed on as an interface name.
  if (!wanted.empty() && *end == '\0' && number < adapters.size()) return adapters[number].name;
  return wanted;
}

void listAdapters(const std::vector<AdapterEntry>& adapters, std::ostream& out) {
  out << "Adapters:\n";
  for (size_t i = 0; i < adapters.size(); ++i) {
    out << "  " << std::setw(2) << i << "  " << adapters[i].description << "\n";
  }
}

void describeSlave(NetPort& port, int slave, uint32_t timeout, std::ostream& out) {
  // Slave 1 gets 0x1001 and slave 3 gets 0x1003, the same addresses runProbe wrote.
  const auto station = static_cast<uint16_t>(kFirstStation + slave - 1);
  uint8_t identity[6] = {};
  const int answered = fprd(port, station, ecat::reg::kType, sizeof identity, identity, timeout);
  const uint16_t alStatus = fprdw(port, station, ecat::reg::kAlStatus, timeout);
  const uint16_t alias = fprdw(port, station, ecat::reg::kStationAlias, timeout);
  out << "  slave " << std::setw(3) << slave << "  station " << hex(station, 4);
  // Only the identity read decides whether the slave answered; the two word reads are printed as
  // they came back.
  if (answered <= 0) {
    out << "  does not answer at its station address\n";
    return;
  }
  out << "  alias " << alias << "  ESC type " << hex(identity[0], 2) << " revision "
      << int{identity[1]} << " build " << readLe16(identity + 2) << "  FMMUs " << int{identity[4]}
      << " SMs " << int{identity[5]} << "  AL status " << hex(alStatus, 4) << "\n";
}

}  // namespace

int runProbe(const ProbeOptions& options, std::ostream& out) {
  std::vector<AdapterEntry> adapters;
  if (!findAdapters(adapters)) {
    out << "No network adapter found.\n";
    return 1;
  }
  listAdapters(adapters, out);
  if (options.adapter.empty()) return 0;
  const std::string name = resolveAdapter(options.adapter, adapters);
  NetPort port;
  out << "Opening " << name << "\n";
  if (openPort(port, name.c_str(), false) != 1) {
    out << "Cannot open " << name << " (are you root?)\n";
    return 1;
  }
  uint8_t word[2] = {};
  // The value this broadcast read returns is taken as the number of slaves, and it sets the bounds
  // of both loops below.
  const int count = brd(port, 0, ecat::reg::kType, sizeof word, word, options.timeoutUs);
  if (count <= 0) {
    out << "No slave answers on " << name << ".\n";
    closePort(port);
    return 1;
  }
  out << "Slaves answering: " << count << "\n";
  for (int slave = 1; slave <= count; ++slave) {
    // Auto-increment positions count 0, -1, -2, ...: slave 1 is position 0, and slave 3 is 1 - 3 =
    // -2, which wraps to 0xFFFE as uint16. Every address is set before any slave is read back at
    // its station.
    apwrw(port, static_cast<uint16_t>(1 - slave), ecat::reg::kStationAddress,
          static_cast<uint16_t>(kFirstStation + slave - 1), options.timeoutUs);
  }
  for (int slave = 1; slave <= count; ++slave) describeSlave(port, slave, options.timeoutUs, out);
  closePort(port);
  return 0;
}

}  // namespace orvx::cli
