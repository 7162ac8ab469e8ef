/*
 * Encodes a slave's sync-manager or FMMU setting into its register bytes and writes them with one
 * FPWR to the slave's configured address.
 */
#include "master/register_images.h"

#include "master/datagram_services.h"

namespace orvx {

int writeSmRegisters(MasterContext& context, uint16_t slave, int n, uint32_t timeout) {
  const SlaveRecord& record = context.slaves[slave];
  uint8_t image[ecat::reg::kSmStride];
  encodeSm(record.sm[n], image);
  // Sync manager n sits kSmStride bytes after kSmBase; the result is fpwr's.
  return fpwr(*context.port, record.configuredAddress,
              static_cast<uint16_t>(ecat::reg::kSmBase + ecat::reg::kSmStride * n), sizeof image,
              image, timeout);
}

int writeFmmuRegisters(MasterContext& context, uint16_t slave, int n, uint32_t timeout) {
  const SlaveRecord& record = context.slaves[slave];
  uint8_t image[ecat::reg::kFmmuStride];
  encodeFmmu(record.fmmu[n], image);
  // FMMU n sits kFmmuStride bytes after kFmmuBase.
  return fpwr(*context.port, record.configuredAddress,
              static_cast<uint16_t>(ecat::reg::kFmmuBase + ecat::reg::kFmmuStride * n),
              sizeof image, image, timeout);
}

}  // namespace orvx
