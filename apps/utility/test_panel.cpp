/*
 * Formats bytes as hex digit pairs and control names as arrays.
 */
#include "test_panel.h"

namespace orvx::utility {

QString hexByte(unsigned value) {
  // Only the low byte counts: 0x1A5 gives "A5".
  return QString("%1").arg(value & 0xFF, 2, 16, QChar('0')).toUpper();
}

QString arrayName(const char* name, int index) {
  return QString("%1(%2)").arg(name).arg(index);
}

}  // namespace orvx::utility
