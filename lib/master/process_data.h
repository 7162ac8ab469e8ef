// One process-data cycle of a mapped group: sendProcessData puts all of the group's frames on
// the wire without waiting, receiveProcessData collects the replies, copies the inputs into the
// image and sums the working counters. Called from one thread (the cyclic task); other threads'
// mailbox and register traffic runs at the same time in other frame slots.
#pragma once

#include <cstdint>

#include "master/master_context.h"

namespace orvx {

// Sends the group's image as logical read-write frames (logical reads then writes when a slave
// cannot take read-write), the first frame carrying the DC time read when the group has DC.
// Returns 1 when frames were sent, 0 when the group has no process data.
int sendProcessData(MasterContext& context, uint8_t group, bool overlap);

// Number of frames one (not overlapped) cycle of the group sends; at most kMaxIndexStack can be
// in flight, so the mapping refuses a group that would need more.
int processDataFrames(MasterContext& context, uint8_t group);

// Waits up to `timeout` µs for each frame of the last send. Returns the summed working counter
// (outputs count 2 per slave, inputs 1, as with read-write), or -1 when no frame came back.
// A frame that is lost, or that no slave processed, leaves its part of the image as it was.
int receiveProcessData(MasterContext& context, uint8_t group, uint32_t timeout);

}  // namespace orvx
