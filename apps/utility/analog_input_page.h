// The test panel's analog-input page: up to 32 channel boxes polled by Timer2 in software
// mode, the range list whose position is written to the device, the display in volts or
// hexadecimal, and the report file.
#pragma once

#include <QWidget>
#include <array>
#include <span>

#include "analog_ranges.h"
#include "test_panel.h"

class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;
class QScrollBar;
class QTimer;

namespace orvx::utility {

class CandyButton;

inline constexpr int kChannelBoxes = 32;

class AnalogInputPage : public QWidget {
  Q_OBJECT

 public:
  explicit AnalogInputPage(TestPanel& panel);

  // Builds the page for `channels` inputs of a device with this product code and revision:
  // channel boxes, block list, headings, the range list (the first range selected and written
  // to the device).
  void setUp(unsigned channels, uint32_t productCode, uint32_t revision);
  // What a page change does: the first type and range selected, polling stopped.
  void reset();
  // Stops polling (Timer2) and unlocks the settings.
  void stop();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildChannelBoxes();
  QWidget* buildControls();
  QLayout* buildRate();
  void connectControls();
  void onRange(int position);
  void onRunStop();
  void onTick();
  void onSingle();
  void onRate(int rate);
  void onBlock(int block);
  void toggleChannel(int box);
  void toggleFormat();
  void saveReport();
  void lockSettings(bool running);
  // Reads every switched-on channel once; false after a failed read.
  bool readChannels();
  int shownChannels() const;
  bool hexadecimal() const;

  TestPanel& panel_;
  unsigned channels_ = 0;
  std::span<const AnalogInputRange> ranges_;
  std::array<QLineEdit*, kChannelBoxes> txtAIChannel_{};
  std::array<QLineEdit*, kChannelBoxes> txtAIData_{};
  std::array<QLabel*, 4> lblAICh_{};
  std::array<QLabel*, 4> lblAIData_{};
  QComboBox* cbxAIChannel_;
  QLabel* lblAIChannel_;
  QComboBox* cbxAIType_;
  QComboBox* cbxAIRange_;
  QLabel* lblAIResolution_;
  QLabel* lblTrgMode_;
  QLabel* lblAIDataFormat_;
  QLineEdit* tbxRate_;
  QScrollBar* vScroll3_;
  CandyButton* cmdAIActive_;
  CandyButton* cmdAISEQ_;
  CandyButton* cmdSAVELog_;
  QTimer* timer2_;
};

}  // namespace orvx::utility
