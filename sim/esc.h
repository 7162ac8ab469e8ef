// One EtherCAT slave controller (ESC) of the virtual segment: 64 KiB of memory holding the
// register area (0x0000-0x0FFF) and the process RAM (0x1000 up), with the register semantics a
// datagram sees from the wire. Device models (later layers) use the device-side accessors, which
// act like the slave's local application interface (PDI): plain memory, no register rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/dc_clock.h"
#include "sim/sii_eeprom.h"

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
  uint16_t alias = 0;     // station alias (0x0012) while the ESC has no EEPROM; else word 4
  uint8_t pdiControl = 0x05;
};

class AlHandler;
class Esc;

// What a slave adds to plain memory where the wire touches its sync managers' buffers (the
// mailbox handshake; later the 3-buffer exchange). At most one per ESC; it runs inside datagram
// processing, so it must not block. Addresses are as the datagram gives them (they may wrap).
class EscAccessHook {
 public:
  virtual ~EscAccessHook() = default;
  // Before a wire read: false refuses it (frame data untouched, no working-counter increment).
  virtual bool admitRead(Esc& esc, uint16_t address, size_t length) = 0;
  // After a wire read: false makes it count as not answered (no working-counter increment).
  virtual bool readDone(Esc& esc, uint16_t address, size_t length) = 0;
  // Before a wire write: false refuses it (memory untouched, no working-counter increment).
  virtual bool admitWrite(Esc& esc, uint16_t address, size_t length) = 0;
  // After a wire write changed memory (register effects have run).
  virtual void writeDone(Esc& esc, uint16_t address, size_t length) = 0;
  // The slave was powered on again: memory is back to reset values.
  virtual void poweredOn(Esc& esc) = 0;
};

// The slave's own application behind its process data (a module model): it puts fresh inputs
// into memory before the wire reads them and takes the outputs after the wire wrote them. At most
// one per ESC, beside the access hook; it runs inside datagram processing, so it must not block.
class EscApplication {
 public:
  virtual ~EscApplication() = default;
  // Before a wire read that the access hook admitted.
  virtual void beforeWireRead(Esc& esc, uint16_t address, size_t length) = 0;
  // Before a wire write that the access hook admitted (before the mailbox or AL control acts on
  // it): an application that runs with time catches up here.
  virtual void beforeWireWrite(Esc&, uint16_t, size_t) {}
  // After a wire write changed memory.
  virtual void afterWireWrite(Esc& esc, uint16_t address, size_t length) = 0;
  // The slave was powered on again: the application starts afresh.
  virtual void poweredOn(Esc&) {}
};

class Esc {
 public:
  explicit Esc(const EscIdentity& identity);
  ~Esc();
  Esc(Esc&&) noexcept;
  Esc& operator=(Esc&&) noexcept;

  // Power-on: memory back to reset values, station address 0, AL state INIT, the EEPROM's
  // configuration area (alias, PDI configuration) loaded, the DC clock restarted.
  void powerOn();

  // Wire side, as datagrams access memory. Addresses wrap at 64 KiB. Reads of unimplemented
  // areas give 0; writes to read-only or unimplemented bytes are ignored. Each returns false when
  // a sync manager refuses the access (the datagram's working counter must not count it).
  bool ecatRead(uint16_t address, uint8_t* out, size_t length);
  // Like ecatRead, but ORs memory into `inout` (broadcast reads).
  bool ecatReadOr(uint16_t address, uint8_t* inout, size_t length);
  bool ecatWrite(uint16_t address, const uint8_t* data, size_t length);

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
  // Replaces what answers AL control writes (an ESC starts with the stand-in of al_state.h).
  void setAlHandler(std::unique_ptr<AlHandler> handler);
  // Installs (or, with nullptr, removes) the sync-manager access hook; the ESC owns it.
  void setAccessHook(std::unique_ptr<EscAccessHook> hook);
  EscAccessHook* accessHook() const { return hook_.get(); }
  // Installs (or, with nullptr, removes) the application; the ESC owns it.
  void setApplication(std::unique_ptr<EscApplication> application);
  EscApplication* application() const { return app_.get(); }
  AlHandler& al() { return *al_; }
  // The AL state AL status shows (without the error bit).
  uint16_t alState() const;

  // The EEPROM behind 0x0500-0x050F and the distributed-clock unit (0x0900-0x09FF).
  SiiEeprom& eeprom() { return eeprom_; }
  const SiiEeprom& eeprom() const { return eeprom_; }
  DcClock& dc() { return dc_; }
  const DcClock& dc() const { return dc_; }
  // The segment's time (host nanoseconds) while a frame passes this ESC; DC latches, system
  // time and AL delays go by it.
  void setNow(uint64_t hostNs) { nowNs_ = hostNs; }
  uint64_t now() const { return nowNs_; }

 private:
  bool ecatWritable(uint16_t address) const;
  void beforeRead(uint32_t start, size_t length);
  void afterWrite(uint32_t start, size_t length);
  void refreshDlStatus();
  void writeIdentity();
  // Register effects (see the watch tables in esc.cpp).
  void onDlControl(uint32_t start, size_t length);
  void onAlControl(uint32_t start, size_t length);
  void onAlStatusRead(uint32_t start, size_t length);
  void onEepromConfig(uint32_t start, size_t length);
  void onEepromControl(uint32_t start, size_t length);
  void onEepromStatusRead(uint32_t start, size_t length);
  void onPortTimeWrite(uint32_t start, size_t length);
  void onSystemTimeWrite(uint32_t start, size_t length);
  void onSpeedCounterWrite(uint32_t start, size_t length);
  void onSystemTimeRead(uint32_t start, size_t length);

  EscIdentity identity_;
  std::vector<uint8_t> memory_;
  std::unique_ptr<AlHandler> al_;
  std::unique_ptr<EscAccessHook> hook_;
  std::unique_ptr<EscApplication> app_;
  uint8_t links_ = 0;
  SiiEeprom eeprom_;
  DcClock dc_;
  uint64_t nowNs_ = 0;
};

}  // namespace orvx::sim
