// Every control carries its name from the windows' design as its object name.
#pragma once

#include <QString>

namespace orvx::utility {

template <typename Widget>
Widget* named(Widget* widget, const QString& name) {
  widget->setObjectName(name);
  return widget;
}

}  // namespace orvx::utility
