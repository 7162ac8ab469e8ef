/*
 * Builds the about dialog's widgets in the constructor and fills its changing lines in load, which
 * the caller runs before showing the dialog. load then checks, in order, the program folder, the
 * loaded library and the packet-capture library. The first failure shows a message and ends the
 * checks.
 */
#include "frm_about.h"

#include <pwd.h>
#include <unistd.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "artwork.h"
#include "candy_button.h"
#include "messages.h"
#include "os_info.h"
#include "presence.h"
#include "program_version.h"

namespace orvx::utility {
namespace {

constexpr const char* kNotice =
    "This program is provided to set up and test the maker's EtherCAT modules. It is provided "
    "as is, without warranty of any kind. Changing the settings of a module can change how a "
    "machine behaves: check every setting before you use it on a machine in operation.";

QLabel* namedLabel(const char* name, const QString& text) {
  auto* label = new QLabel(text);
  label->setObjectName(name);
  return label;
}

QString userName() {
  const passwd* entry = getpwuid(getuid());
  // A failed lookup, or an entry without a name, gives an empty string, so the line then shows
  // only its prefix.
  return entry && entry->pw_name ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

}  // namespace

FrmAbout::FrmAbout(UtilityContext& context, QWidget* owner) : QDialog(owner), context_(context) {
  setObjectName("frmAbout");
  setWindowTitle("About the Pelmo Utility");
  auto* logo = namedLabel("Image1", {});
  // The logo is drawn at run time at this size instead of being loaded from a file.
  logo->setPixmap(utilityLogo(QSize(260, 90)));
  lblVersion_ = namedLabel("lblVersion", {});
  lblOSInfo_ = namedLabel("lblOSInfo", "OS");
  lblLicenseTo_ = namedLabel("lblLicenseTo", {});
  auto* frame1 = new QFrame;
  frame1->setObjectName("Frame1");
  frame1->setFrameShape(QFrame::HLine);
  auto* text1 = new QPlainTextEdit(kNotice);
  text1->setObjectName("Text1");
  text1->setReadOnly(true);
  text1->setMaximumHeight(90);
  auto* command1 = new CandyButton("&OK");
  command1->setObjectName("Command1");
  // The OK button only accepts; the dialog has no other result.
  connect(command1, &CandyButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(logo);
  layout->addWidget(namedLabel("Label1", "Product Name : Pelmo Utility"));
  layout->addWidget(lblVersion_);
  layout->addWidget(lblOSInfo_);
  layout->addWidget(lblLicenseTo_);
  layout->addWidget(frame1);
  layout->addWidget(namedLabel("Label2", "Warning: use at your own risk."));
  layout->addWidget(text1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(command1);
  layout->addLayout(buttons);
  setMinimumWidth(460);
}

void FrmAbout::load() {
  lblOSInfo_->setText(QString::fromStdString(app::osLine(app::currentOsRecord())));
  const std::optional<FileVersion> version = app::programVersion();
  lblVersion_->setText("Product Version: " +
                       QString::fromStdString(version ? app::versionText(*version) : "?"));
  lblLicenseTo_->setText("Licensed to: " + userName());
  // The folder the checks start from is the program's own.
  if (context_.programFolder.isEmpty()) {
    showMessage(this, "Get SYSTEM Path Fail\uFF01");
    return;
  }
  // Only the found flag of the presence result is used.
  if (!app::orvxLibraryPresence(context_.library).found) {
    showInformation(this, "No User Mode driver version available For this file");
    return;
  }
  // This check is reached only when the loaded library was found.
  if (!app::captureLibraryPresence().found) {
    showInformation(this, "No Kernal mode driver version available For this file");
  }
}

}  // namespace orvx::utility
