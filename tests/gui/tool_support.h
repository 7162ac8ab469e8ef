// Ground of the service tools' GUI tests: a tool's real window, driven with Qt Test, against
// orvx-sim on a veth pair whose master side sits in a network namespace of its own (entered by
// the test thread before the library is first used, so that the tool, which tries every adapter
// it finds, sees only the segment's). Modal windows are answered by gui_support's
// ModalAnswerer.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "gui_support.h"
#include "tool_window.h"

// Compares the texts of the message boxes seen with those expected, showing both whole when
// they differ.
#define QCOMPARE_TEXTS(actual, expected) \
  QCOMPARE((actual).join("\n|| "), QStringList(expected).join("\n|| "))

namespace orvx::testing {

enum class Tool { kEditor, kUpdater };

class ToolSession {
 public:
  ToolSession() = default;
  ~ToolSession();

  // Starts orvx-sim with the segment file text, enters the namespace and starts the tool's
  // window in a program folder of its own. False with `error` when the segment cannot be set
  // up.
  bool start(Tool tool, const std::string& segment, QString& error);
  // Closes the window (as the user does) and takes the segment down.
  void stop();

  tools::ToolWindow& window() { return *window_; }
  VethSegment& segment() { return segment_; }
  QString folder() const { return folder_.path(); }
  // Sends a control line to orvx-sim and returns the reply.
  QString sim(const QString& line);

 private:
  VethSegment segment_;
  QTemporaryDir folder_;
  std::unique_ptr<tools::ToolWindow> window_;
};

// Clicks the named button of `window`, failing the test when it is missing or disabled.
void click(QWidget* window, const char* button);
// Whether the named child of `window` is there and enabled.
bool enabled(QWidget* window, const char* name);

// The image file's bytes; empty when it cannot be read.
QByteArray fileBytes(const QString& path);
bool writeFile(const QString& path, const QByteArray& bytes);

// The SII image the virtual segment builds for a slave line ("QM-7112-32 alias=2"), as the
// 2048-byte EEPROM the tools work on, with the space after the SII filled with `filler`
// counting up: a module's EEPROM whose every row differs.
QByteArray moduleEeprom(const std::string& slaveLine, uint8_t filler);

// The hex dump rows the tools must show for `image`, written out independently of them.
QStringList expectedDump(const QByteArray& image);

}  // namespace orvx::testing
