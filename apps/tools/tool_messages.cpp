/*
 * Both dialogs go through showBox, which runs a modal box with the given buttons and returns the
 * button chosen. confirmWarning is true only for OK, so Cancel, or closing the box by any other
 * means, counts as no.
 */
#include "tool_messages.h"

namespace orvx::tools {
namespace {

int showBox(QWidget* parent, const QString& title, const QString& text, QMessageBox::Icon icon,
            QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, title, text, buttons, parent);
  box.setTextFormat(Qt::PlainText);
  return box.exec();
}

}  // namespace

void showMessage(QWidget* parent, const QString& title, const QString& text,
                 QMessageBox::Icon icon) {
  showBox(parent, title, text, icon, QMessageBox::Ok);
}

bool confirmWarning(QWidget* parent, const QString& title, const QString& text) {
  return showBox(parent, title, text, QMessageBox::Warning,
                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

}  // namespace orvx::tools
