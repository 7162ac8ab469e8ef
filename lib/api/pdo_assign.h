// PDO assignment per module kind: the master runs the installed hook (the slave's PRE-OP to
// SAFE-OP hook) while it maps the process data and again whenever it reconfigures the slave,
// and the hook fixes the process-data layout that the cyclic task and the module functions
// rely on. Every write is a CoE download with a 700 ms timeout.
#pragma once

#include <cstdint>

#include "api/drive_list.h"
#include "master/master_context.h"

namespace orvx {

struct Library;

// True for the module kinds with an assignment of their own (QM-7203, QM-7206, QM-7204, QM-7119).
bool hasModuleAssignment(uint32_t productCode);

// The hooks ORVX_Init installs (as the slave's preOpToSafeOpHookEx): they find the library
// through the context they are handed. The module hook runs the sequence of the slave's product
// code; the drive hook takes the axis count and kind from the library's drive tables.
int moduleAssignHook(MasterContext& context, uint16_t slave);
int driveAssignHook(MasterContext& context, uint16_t slave);

// The module sequence: 0x1C12 and 0x1C13 by complete access (10 ms apart), complete access
// switched off for the slave, then for the motion modules the per-axis setting
// 0x8020 + 0x100 * a subindex 8 = 2, written twice. Does nothing for other product codes.
void assignModulePdos(Library& library, uint16_t slave, uint32_t productCode);

// The CiA 402 drive sequence: assignment, mapping of every axis's objects, a fault reset per
// axis; then the slave is set to exchange with separate logical reads and writes and its hook is
// removed so that the sequence runs once. Returns the sum of the writes' statuses (0 when every
// write succeeded).
int assignDrivePdos(Library& library, uint16_t slave, uint16_t axes, DriveKind kind);

}  // namespace orvx
