/*
 * Frameless splash that shows the logo, a product line and the program version, and closes itself
 * after one second. Its timer starts in the constructor; the first tick emits finished and then
 * closes the splash.
 */
#include "frm_splash.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "artwork.h"
#include "program_version.h"

namespace orvx::utility {
namespace {

constexpr int kSplashMs = 1000;

QString versionCaption() {
  const std::optional<FileVersion> version = app::programVersion();
  // Shows "?" when the program version cannot be read.
  return "Version " + QString::fromStdString(version ? app::versionText(*version) : "?");
}

}  // namespace

FrmSplash::FrmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName("frmSplash");
  setStyleSheet("#frmSplash { background: white; border: 1px solid #1c488c; }");
  auto* imgLogo = new QLabel(this);
  imgLogo->setObjectName("imgLogo");
  imgLogo->setPixmap(utilityLogo(QSize(420, 150)));
  auto* lblProduct = new QLabel("Pelmo Utility for EtherCAT I/O and motion modules", this);
  lblProduct->setObjectName("lblProduct");
  lblVersion_ = new QLabel(versionCaption(), this);
  lblVersion_->setObjectName("lblVersion");
  lblVersion_->setAlignment(Qt::AlignRight);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 18);
  layout->addWidget(imgLogo);
  layout->addWidget(lblProduct);
  layout->addWidget(lblVersion_);

  tmrSplash_ = new QTimer(this);
  tmrSplash_->setObjectName("tmrSplash");
  tmrSplash_->setInterval(kSplashMs);
  connect(tmrSplash_, &QTimer::timeout, this, &FrmSplash::onTick);
  tmrSplash_->start();
}

void FrmSplash::onTick() {
  // A tick counts only while the interval is still the splash length set in the constructor.
  if (tmrSplash_->interval() != kSplashMs) return;
  // The main window comes up before the splash goes, so that the program never has no window.
  emit finished();
  close();
  // Stopped after closing, so no further tick emits finished again.
  tmrSplash_->stop();
}

}  // namespace orvx::utility
