// The test panel's digital pages: input ports polled by Timer1, output ports switched by
// buttons. Each shows up to four 8-channel ports; port p's frame is fDIL / fDOL (low byte of a
// 16-bit word) or fDIH / fDOH (high byte), numbered by word: ports 0 and 1 are fDIL(0) and
// fDIH(0), ports 2 and 3 fDIL(1) and fDIH(1).
#pragma once

#include <QWidget>
#include <array>

#include "test_panel.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace orvx::utility {

inline constexpr int kPanelPorts = 4;

class DigitalInputPage : public QWidget {
  Q_OBJECT

 public:
  explicit DigitalInputPage(TestPanel& panel);

  // Shows the frames of ports below `ports` and lists those ports, the first selected.
  void setPortCount(unsigned ports);
  // Starts or stops the polling timer Timer1.
  void setPolling(bool on);

 private:
  void onTick();

  TestPanel& panel_;
  QComboBox* cbxDIPort_;
  QLineEdit* tbxDIVal_;
  QTimer* timer1_;
  std::array<QGroupBox*, kPanelPorts> frames_{};
  std::array<QLabel*, kPanelPorts * 8> lamps_{};
};

class DigitalOutputPage : public QWidget {
  Q_OBJECT

 public:
  explicit DigitalOutputPage(TestPanel& panel);

  // Shows the frames of ports below `ports`, lists those ports with the first selected and sets
  // every output button to "OFF".
  void setPortCount(unsigned ports);

 private:
  void onPortSelected(int port);
  void onButton(int channel);

  TestPanel& panel_;
  QComboBox* cbxDOPort_;
  QLineEdit* tbxDOVal_;
  std::array<QGroupBox*, kPanelPorts> frames_{};
  std::array<QPushButton*, kPanelPorts * 8> buttons_{};
};

}  // namespace orvx::utility
