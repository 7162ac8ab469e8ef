// The slave information (SII) content of the slaves' EEPROMs, read byte-wise through a cache in
// the MasterContext, and the categories the scan and the mapping need. Only bytes 0..4095 can
// be cached; every walk over the categories is bounded by that size.
#pragma once

#include <cstdint>

#include "master/master_context.h"

namespace orvx {

// One SII byte of the slave; 0xFF for byte addresses of 4096 and above and for slave numbers
// out of range. Each byte is read from the EEPROM once until its slave's bytes are forgotten.
uint8_t siiGetByte(MasterContext& context, uint16_t slave, uint16_t address);

// Puts `count` bytes of `value` (lowest first) into the slave's cache from `byteAddress` on.
void siiStore(MasterContext& context, uint16_t slave, uint32_t byteAddress, uint64_t value,
              uint32_t count);

// Reads into the cache, on the slaves without a mailbox among 1..count at once, the category
// headers and the bytes the scan and the mapping take from their categories. Their EEPROMs must
// be with the master and idle. A slave whose EEPROM reports an error or stays busy is left to the
// byte-wise reads, which repeat and time out as they do for any slave. With `useTable`, slaves
// the known-slave table describes are left out.
void siiPrefetch(MasterContext& context, int count, bool useTable);

// Forgets the SII bytes read of `slave`, or of every slave.
void siiForget(MasterContext& context, uint16_t slave);
void siiForgetAll(MasterContext& context);

// Byte address of the length word of the first category of `type`, or 0 when it is absent.
uint16_t siiFindCategory(MasterContext& context, uint16_t slave, uint16_t type);

// Copies string `number` (1-based) of the strings category, cut to 40 characters, into
// `destination` (at least 41 bytes). An empty string when the category has fewer strings;
// nothing is written when the category is missing. Returns true when the category exists.
bool siiString(MasterContext& context, char* destination, uint16_t slave, uint16_t number);

// Reads the FMMU category into `fmmu` (functions of the first four FMMUs, 0xFF when absent).
// Returns the number of FMMUs the category lists.
int siiFmmu(MasterContext& context, uint16_t slave, FmmuScratch& fmmu);

// Reads the sync-manager category's count and its first entry. Returns the count.
int siiSm(MasterContext& context, uint16_t slave, SmScratch& sm);
// Fills entry `n` (0-based, below 8); returns 1 when n is below the count, else 0.
int siiSmNext(MasterContext& context, uint16_t slave, SmScratch& sm, int n);

// Walks the TxPDO (direction 0) or RxPDO (direction 1) category and sums the bits of the PDOs
// assigned to sync managers 0..7. Returns the total bit size.
uint32_t siiPdo(MasterContext& context, uint16_t slave, PdoScratch& pdo, int direction);

}  // namespace orvx
