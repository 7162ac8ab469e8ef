// The utility's message boxes.
#pragma once

#include <QMessageBox>
#include <QString>
#include <cstdint>

#include "utility_context.h"

namespace orvx::utility {

inline constexpr const char* kApplicationTitle = "PelmoUtility";

// A plain box with the application title, no icon and an OK button.
void showMessage(QWidget* parent, const QString& text);

// The same with the information icon.
void showInformation(QWidget* parent, const QString& text);

// `message` and the status as the utility appends codes ("Error Code: 5", "Error Code:-1"), with
// the reason on a line of its own when the library could not be reached.
QString statusText(UtilityContext& context, const char* message, int16_t status);

// The test panel's "Error Detail" box (critical icon): the operation, "Code:", the status in
// decimal, "Description:" and the description, each on its own line. Returns the button
// clicked.
QMessageBox::StandardButton showErrorDetail(QWidget* parent, UtilityContext& context,
                                            const QString& operation, int16_t status,
                                            const QString& description,
                                            QMessageBox::StandardButtons buttons);

}  // namespace orvx::utility
