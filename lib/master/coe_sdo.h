// CoE SDO upload and download: expedited, normal and segmented, with or without complete access.
// A reply counts only when it answers the request that waits: an SDO response of the kind the
// request calls for, for the same index and sub-index (a segment by its toggle), or an abort of
// the same object. Anything else belongs to an earlier exchange and is dropped while the wait
// goes on. Failures return 0 or a negative working counter and leave an ErrorRecord in the error
// list: an abort from the slave as SdoError, only replies of the wrong kind until the timeout as
// PacketError 1, a caller's buffer too small for the object as PacketError 3. Nothing is ever
// written past the caller's buffer or a mailbox.
#pragma once

#include <cstdint>

#include "master/master_context.h"

namespace orvx {

// Uploads object index:subIndex into `buffer` of `size` bytes. Returns the working counter (> 0)
// with `size` set to the bytes delivered; 0 or negative on failure.
int sdoRead(MasterContext& context, uint16_t slave, uint16_t index, uint8_t subIndex,
            bool completeAccess, int& size, void* buffer, uint32_t timeout);

// Downloads `size` bytes to object index:subIndex. Returns the working counter (> 0) on success.
int sdoWrite(MasterContext& context, uint16_t slave, uint16_t index, uint8_t subIndex,
             bool completeAccess, int size, const void* data, uint32_t timeout);

}  // namespace orvx
