// The per-device record handed to callers, pinned to its 40-byte wire layout.
#pragma once

#include <cstddef>
#include <span>

#include "Orvxlib.h"

static_assert(sizeof(DeviceRecord) == 40);
static_assert(offsetof(DeviceRecord, reserved) == 0);
static_assert(offsetof(DeviceRecord, stationAlias) == 2);
static_assert(offsetof(DeviceRecord, vendorId) == 4);
static_assert(offsetof(DeviceRecord, productCode) == 8);
static_assert(offsetof(DeviceRecord, revision) == 12);
static_assert(offsetof(DeviceRecord, outputBits) == 16);
static_assert(offsetof(DeviceRecord, inputBits) == 18);
static_assert(offsetof(DeviceRecord, outputOffset) == 20);
static_assert(offsetof(DeviceRecord, inputOffset) == 22);
static_assert(offsetof(DeviceRecord, diCount) == 24);
static_assert(offsetof(DeviceRecord, doCount) == 26);
static_assert(offsetof(DeviceRecord, aiCount) == 28);
static_assert(offsetof(DeviceRecord, spareCount) == 30);
static_assert(offsetof(DeviceRecord, aoVoltageCount) == 32);
static_assert(offsetof(DeviceRecord, aoCurrentCount) == 34);
static_assert(offsetof(DeviceRecord, counterCount) == 36);
static_assert(offsetof(DeviceRecord, auxCount) == 38);

namespace orvx {

// Fills outputOffset and inputOffset of each record from the sizes of the records before it.
// Sizes count in whole bytes (bits / 8, rounded down), as the process image is addressed.
void assignImageOffsets(std::span<DeviceRecord> devices);

}  // namespace orvx
