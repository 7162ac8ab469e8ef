#include "api/master_instance.h"

namespace orvx {

MasterInstance& masterInstance() {
  // Never destroyed: a program may end without ORVX_Close while the timer or the supervision
  // thread still uses the master.
  static MasterInstance* instance = new MasterInstance();
  return *instance;
}

}  // namespace orvx
