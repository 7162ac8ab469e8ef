// One EtherCAT slave controller (ESC) of the virtual segment: 64 KiB of memory holding the
// register area (0x0000-0x0FFF) and the process RAM (0x1000 up), with the register semantics a
// datagram sees from the wire. Device models (later layers) use the device-side accessors, which
// act like the slave's local application interface (PDI): plain memory, no register rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvx::sim {

inline constexpr int kMaxPorts = 4;

// What a slave's ESC reports about itself in its read-only identity registers.
struct EscIdentity {
  uint8_t type = 0xA0;
  uint8_t revision = 0x01;
  uint16_t build = 0x0001;
  uint8_t fmmuCount = 8;
  uint8_t smCount = 8;
  uint8_t ramKiB = 8;     // process RAM from 0x1000 on
  uint8_t portCount = 2;  // ports 0 .. portCount-1 exist
  bool dc = false;        // "DC supported" (and 64-bit DC) in the feature register
  uint16_t alias = 0;     // configured station alias (0x0012); an EEPROM value on real slaves
  uint8_t pdiControl = 0x05;
};

class AlHandler;

class Esc {
 public:
  explicit Esc(const EscIdentity& identity);
  ~Esc();
  Esc(Esc&&) noexcept;
  Esc& operator=(Esc&&) noexcept;

  // Power-on: memory back to reset values, station address 0, AL state INIT.
  void powerOn();

  // Wire side, as datagrams access memory. Addresses wrap at 64 KiB. Reads of unimplemented
  // areas give 0; writes to read-only or unimplemented bytes are ignored.
  void ecatRead(uint16_t address, uint8_t* out, size_t length);
  // Like ecatRead, but ORs memory into `inout` (broadcast reads).
  void ecatReadOr(uint16_t address, uint8_t* inout, size_t length);
  void ecatWrite(uint16_t address, const uint8_t* data, size_t length);

  // Device side (PDI, control channel, device models): plain memory, no register rules.
  uint8_t peek(uint16_t address) const { return memory_[address]; }
  void poke(uint16_t address, uint8_t value) { memory_[address] = value; }
  uint16_t read16(uint16_t address) const;
  uint32_t read32(uint16_t address) const;
  void write16(uint16_t address, uint16_t value);
  void write32(uint16_t address, uint32_t value);

  // Addressing.
  uint16_t stationAddress() const;
  // True when a configured-address datagram with this ADP is for this slave: the station
  // address, or the alias while DL control enables alias addressing.
  bool matchesConfigured(uint16_t adp) const;
  // DL control forwarding rule: false means non-EtherCAT frames are destroyed.
  bool forwardsForeignFrames() const;
  // ECAT event request bits masked by the ECAT event mask: what the ESC ORs into each datagram's
  // IRQ field.
  uint16_t irqBits() const;

  // Ports. The segment tells the ESC which ports have a physical link; the ESC decides from
  // that and its loop control (0x0101) whether a port is open, and shows both in DL status.
  void setPortLinks(uint8_t mask);
  uint8_t portLinks() const { return links_; }
  bool portOpen(int port) const;

  const EscIdentity& identity() const { return identity_; }
  // Replaces what answers AL control writes (the real AL state machine comes in a later layer).
  void setAlHandler(std::unique_ptr<AlHandler> handler);

 private:
  bool ecatWritable(uint16_t address) const;
  void afterWrite(uint32_t start, size_t length);
  void refreshDlStatus();
  void onAlControl();
  void writeIdentity();

  EscIdentity identity_;
  std::vector<uint8_t> memory_;
  std::unique_ptr<AlHandler> al_;
  uint8_t links_ = 0;
};

}  // namespace orvx::sim
