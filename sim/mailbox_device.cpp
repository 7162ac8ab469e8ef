/*
 * Builds a slave's mailbox from the protocol bits in its device model and installs it as the ESC's
 * access hook. The mailbox gets a CoE server over a dictionary built from the model, an FoE
 * server, and an SoE server over the model's drives. The lookup functions reach the installed
 * mailbox through mailboxOf and cast each type's server back to its class, giving nullptr at any
 * missing step.
 */
#include "sim/mailbox_device.h"

#include "master/ethercat_protocol.h"
#include "sim/dictionary_catalog.h"
#include "sim/esc.h"

namespace orvx::sim {

Mailbox* attachMailbox(Esc& esc, const DeviceModel& model) {
  const uint16_t protocols = model.mailbox.present() ? model.mailbox.protocols : 0;
  auto mailbox = std::make_unique<Mailbox>();
  if (protocols & ecat::mbx::kProtocolCoe) {
    mailbox->addServer(std::make_unique<CoeServer>(buildDictionary(model)));
  }
  if (protocols & ecat::mbx::kProtocolFoe) mailbox->addServer(std::make_unique<FoeServer>());
  if (protocols & ecat::mbx::kProtocolSoe) {
    mailbox->addServer(std::make_unique<SoeServer>(buildDrives(model)));
  }
  // If no server was added, the local unique_ptr frees the mailbox and the ESC's hook stays as it
  // was.
  if (mailbox->protocols() == 0) return nullptr;
  // The pointer is taken before the move, because the unique_ptr is empty afterwards and the ESC
  // then owns the mailbox.
  Mailbox* installed = mailbox.get();
  esc.setAccessHook(std::move(mailbox));
  return installed;
}

CoeServer* coeOf(const Esc& esc) {
  const Mailbox* mailbox = mailboxOf(esc);
  return mailbox ? dynamic_cast<CoeServer*>(mailbox->server(ecat::mbx::kTypeCoe)) : nullptr;
}

FoeServer* foeOf(const Esc& esc) {
  const Mailbox* mailbox = mailboxOf(esc);
  return mailbox ? dynamic_cast<FoeServer*>(mailbox->server(ecat::mbx::kTypeFoe)) : nullptr;
}

SoeServer* soeOf(const Esc& esc) {
  const Mailbox* mailbox = mailboxOf(esc);
  return mailbox ? dynamic_cast<SoeServer*>(mailbox->server(ecat::mbx::kTypeSoe)) : nullptr;
}

ObjectDictionary* dictionaryOf(const Esc& esc) {
  CoeServer* coe = coeOf(esc);
  return coe ? &coe->dictionary() : nullptr;
}

}  // namespace orvx::sim
