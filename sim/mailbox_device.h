// Gives a slave the mailbox its device description asks for: the SM0/SM1 handshake with a CoE
// server over the catalog's dictionary, an FoE server and an SoE server over the catalog's
// drives, as the device's mailbox protocols name them (EoE and the rest get "protocol not
// supported"). Also the ways to reach those servers on a slave of a running segment.
#pragma once

#include "sim/coe.h"
#include "sim/device_model.h"
#include "sim/foe.h"
#include "sim/mailbox.h"
#include "sim/soe.h"

namespace orvx::sim {

class Esc;

// Installs the mailbox on `esc` (replacing any access hook it had). Returns it, or nullptr (and
// leaves the ESC alone) when the device has no mailbox or none of CoE, FoE and SoE.
Mailbox* attachMailbox(Esc& esc, const DeviceModel& model);

// The servers and the dictionary installed on `esc`, or nullptr.
CoeServer* coeOf(const Esc& esc);
FoeServer* foeOf(const Esc& esc);
SoeServer* soeOf(const Esc& esc);
ObjectDictionary* dictionaryOf(const Esc& esc);

}  // namespace orvx::sim
