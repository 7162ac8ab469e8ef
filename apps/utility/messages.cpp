/*
 * Shows modal message boxes in plain text. The two simple boxes carry the application title.
 * statusText and showErrorDetail pass their text and status through the library-aware helpers of
 * the app layer.
 */
#include "messages.h"

#include "status_text.h"

namespace orvx::utility {
namespace {

QMessageBox::StandardButton showBox(QWidget* parent, const QString& title, const QString& text,
                                    QMessageBox::Icon icon, QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, title, text, buttons, parent);
  // Plain text, so angle brackets coming from the library or a device are shown as typed rather
  // than read as markup.
  box.setTextFormat(Qt::PlainText);
  // exec() returns the clicked standard button as an int.
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

void showMessage(QWidget* parent, const QString& text) {
  showBox(parent, kApplicationTitle, text, QMessageBox::NoIcon, QMessageBox::Ok);
}

void showInformation(QWidget* parent, const QString& text) {
  showBox(parent, kApplicationTitle, text, QMessageBox::Information, QMessageBox::Ok);
}

QString statusText(UtilityContext& context, const char* message, int16_t status) {
  return QString::fromStdString(app::statusMessage(message, status, context.library));
}

QMessageBox::StandardButton showErrorDetail(QWidget* parent, UtilityContext& context,
                                            const QString& operation, int16_t status,
                                            const QString& description,
                                            QMessageBox::StandardButtons buttons) {
  // Status 5 with operation "Send RxPDO data exception" gives "Send RxPDO data exception",
  // "Code:", "    [DEC]5", "Description:" and the indented description, each on its own line.
  const QString lines = operation + "\nCode:\n    [DEC]" + QString::number(status) +
                        "\nDescription:\n    " + description;
  const std::string text = app::withLibraryFailure(lines.toStdString(), status, context.library);
  return showBox(parent, "Error Detail", QString::fromStdString(text), QMessageBox::Critical,
                 buttons);
}

}  // namespace orvx::utility
