// The service tools' message boxes: a title, an icon, the text as it stands (never read as rich
// text) and OK, or OK and Cancel for a question.
#pragma once

#include <QMessageBox>
#include <QString>

namespace orvx::tools {

void showMessage(QWidget* parent, const QString& title, const QString& text,
                 QMessageBox::Icon icon = QMessageBox::NoIcon);

// A warning question with OK and Cancel; true when the user chose OK.
bool confirmWarning(QWidget* parent, const QString& title, const QString& text);

}  // namespace orvx::tools
