// The encoder functions on a given Library object: one per encoder ORVX_* function, with the same
// arguments and results (see Orvxlib.h for what each does and returns).
//
// Threads: any caller thread. Reads and writes of the process data hold libraryLock for the
// access; handshakes take it for each step and let go while they wait for the module; SDO
// transfers run without it (the slave's own lock serialises its mailbox).
#pragma once

#include <cstdint>

namespace orvx {

struct Library;

// Counts.
int16_t getEncCount(Library& library, uint32_t device, uint16_t channel, int32_t* count);
int16_t setEncCount(Library& library, uint32_t device, uint16_t channel, int32_t count);
int16_t resetEncCount(Library& library, uint32_t device, uint16_t channel);
int16_t getEncCountingMode(Library& library, uint32_t device, uint16_t channel, int16_t* mode);
int16_t setEncCountingMode(Library& library, uint32_t device, uint16_t channel, uint32_t mode);

// Latches.
int16_t getEnableEncLatch(Library& library, uint32_t device, uint16_t channel, int16_t* enabled);
int16_t setEnableEncLatch(Library& library, uint32_t device, uint16_t channel, uint8_t enable);
int16_t getEncLatchCount(Library& library, uint32_t device, uint16_t channel, int32_t* count);
int16_t getEncLatchTriggerCount(Library& library, uint32_t device, uint16_t channel,
                                int16_t* count);
int16_t resetEncLatchCount(Library& library, uint32_t device, uint16_t channel);
int16_t getEnableEncExLatch(Library& library, uint32_t device, uint16_t channel, int16_t* enabled);
int16_t setEnableEncExLatch(Library& library, uint32_t device, uint16_t channel, uint8_t enable);
int16_t getEncExLatchCount(Library& library, uint32_t device, uint16_t channel, int32_t* first,
                           int32_t* second);
int16_t resetEncExLatchCount(Library& library, uint32_t device, uint16_t channel);

// Compare.
int16_t enableEncEquidCompare(Library& library, uint32_t device, uint16_t channel, uint8_t modeFlag,
                              int32_t start, int32_t interval);
int16_t enableEncArrayCompare(Library& library, uint32_t device, uint16_t channel);
int16_t disableEncCompare(Library& library, uint32_t device, uint16_t channel);
int16_t getEncNextComparePos(Library& library, uint32_t device, uint16_t channel, int16_t* valid,
                             int32_t* position);
int16_t getCmpTrigProperty(Library& library, uint32_t device, uint16_t channel, int16_t* property);
int16_t setCmpTrigProperty(Library& library, uint32_t device, uint16_t channel, uint32_t property);
int16_t getArrCmpEndIdx(Library& library, uint32_t device, uint16_t channel, int16_t* endIndex);
int16_t setArrCmpEndIdx(Library& library, uint32_t device, uint16_t channel, uint32_t endIndex);
int16_t getArrCmpPosTrigger(Library& library, uint32_t device, uint16_t channel, int32_t entry,
                            int32_t* position, int16_t* trigger);
int16_t setArrCmpPosTrigger(Library& library, uint32_t device, uint16_t channel, int32_t entry,
                            int32_t position, uint32_t trigger);

// Absolute encoders.
int16_t getAbsEncBits(Library& library, uint32_t device, uint16_t channel, int16_t* first,
                      int16_t* second);
int16_t setAbsEncBits(Library& library, uint32_t device, uint16_t channel, uint32_t first,
                      uint32_t second);
int16_t getAbsEncMode(Library& library, uint32_t device, uint16_t channel, int16_t* mode);
int16_t setAbsEncMode(Library& library, uint32_t device, uint16_t channel, uint32_t mode);
int16_t getAbsEncState(Library& library, uint32_t device, uint16_t channel, int16_t* state);
int16_t getAbsEncCount(Library& library, uint32_t device, uint16_t channel, int32_t* first,
                       int32_t* second);
int16_t getAbsEncCheckCnt(Library& library, uint32_t device, uint16_t channel, int32_t* first,
                          int32_t* second);
int16_t resetAbsEncCheckCnt(Library& library, uint32_t device, uint16_t channel);

}  // namespace orvx
