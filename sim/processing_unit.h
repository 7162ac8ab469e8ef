// The part of an ESC that works on datagrams as a frame passes: addressing, memory access and
// working counters by the rules of the EtherCAT standard.
#pragma once

#include <array>
#include <cstdint>

namespace orvx::sim {

class Esc;

class ProcessingUnit {
 public:
  // Runs one datagram through `esc`. `datagram` points at its 10-byte header; `dataLength` is
  // its data length, already checked to lie inside the frame (data and working counter follow).
  // Updates data, ADP (auto-increment and broadcast), IRQ and working counter in place.
  void process(Esc& esc, uint8_t* datagram, uint16_t dataLength);

 private:
  uint16_t physical(Esc& esc, uint8_t command, bool addressed, uint16_t ado, uint8_t* data,
                    uint16_t length);
  uint16_t broadcast(Esc& esc, uint8_t command, uint16_t ado, uint8_t* data, uint16_t length);
  uint16_t logical(Esc& esc, uint8_t command, uint32_t address, uint8_t* data, uint16_t length);
  const uint8_t* keepOriginal(const uint8_t* data, uint16_t length);

  // Incoming data of read-write datagrams: the ESC reads memory into the frame and writes what
  // arrived, so the arriving bytes are kept aside while the frame's copy is overwritten.
  std::array<uint8_t, 2048> original_{};
};

}  // namespace orvx::sim
