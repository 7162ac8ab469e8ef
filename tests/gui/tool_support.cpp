/*
 * ToolSession shows the editor or the updater window for a simulated segment entered with
 * ownNamespace set, giving the window a program folder, and passes command lines to the daemon.
 * start must succeed before sim is used, and stop, which the destructor also calls, destroys the
 * window before stopping the segment. The free helpers click checked buttons, read and write
 * files, and build the EEPROM image and hex dump that a test expects for a module.
 */
#include "tool_support.h"

#include <QFile>
#include <QPushButton>
#include <QTest>

#include "editor_window.h"
#include "library_loader.h"
#include "sim/segment_config.h"
#include "sim/sii_image.h"
#include "updater_window.h"

namespace orvx::testing {

ToolSession::~ToolSession() {
  stop();
}

bool ToolSession::start(Tool tool, const std::string& segment, QString& error) {
  // The segment is entered before the folder check and before any window exists, so a failure
  // returns before the window is created.
  if (!enterSegment(segment_, segment, {.ownNamespace = true}, error)) return false;
  if (!folder_.isValid()) {
    error = "could not make a program folder";
    return false;
  }
  if (tool == Tool::kEditor) {
    window_ = std::make_unique<tools::EditorWindow>(app::programLibrary(), folder_.path());
  } else {
    window_ = std::make_unique<tools::UpdaterWindow>(app::programLibrary(), folder_.path());
  }
  window_->show();
  window_->load();
  return true;
}

void ToolSession::stop() {
  if (window_) {
    window_->close();
    // The window is destroyed before the segment stops.
    window_.reset();
  }
  segment_.stop();
}

QString ToolSession::sim(const QString& line) {
  return QString::fromStdString(segment_.command(line.toStdString()));
}

void click(QWidget* window, const char* button) {
  auto* found = child<QPushButton>(window, button);
  // QVERIFY2 returns from this void function, so a missing or disabled button is recorded with its
  // name and is never clicked.
  QVERIFY2(found, button);
  QVERIFY2(found->isEnabled(), button);
  found->click();
}

bool enabled(QWidget* window, const char* name) {
  auto* widget = child(window, name);
  return widget && widget->isEnabled();
}

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray moduleEeprom(const std::string& slaveLine, uint8_t filler) {
  sim::SlaveConfig slave;
  std::string error;
  if (!sim::parseSlaveSpec(slaveLine, slave, error)) return {};
  const std::vector<uint16_t> words = sim::buildSiiImage(sim::deviceModelOf(slave));
  // Pre-fills all 2048 bytes with filler + i, wrapping modulo 256, so bytes past the SII words are
  // still set; each word is then stored low byte first, so 0x1234 becomes 34 12.
  QByteArray image(2048, '\0');
  for (int i = 0; i < image.size(); ++i) image[i] = static_cast<char>(filler + i);
  for (size_t n = 0; n < words.size() && 2 * n + 1 < 2048; ++n) {
    image[static_cast<int>(2 * n)] = static_cast<char>(words[n] & 0xFF);
    image[static_cast<int>(2 * n + 1)] = static_cast<char>(words[n] >> 8);
  }
  return image;
}

QStringList expectedDump(const QByteArray& image) {
  QStringList rows;
  for (int offset = 0; offset < image.size(); offset += 16) {
    // Each row is the offset in four hex digits and a space, followed by " XX" per byte, so the
    // row at offset 16 begins "0010  ".
    QString row = QString::asprintf("%04X ", offset);
    for (int i = offset; i < offset + 16 && i < image.size(); ++i) {
      row += QString::asprintf(" %02X", static_cast<uint8_t>(image[i]));
    }
    rows << row;
  }
  return rows;
}

}  // namespace orvx::testing
