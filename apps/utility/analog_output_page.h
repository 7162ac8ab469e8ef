// The test panel's analog-output page: a frame for the voltage outputs (Fam_AO) and one for the
// current outputs (Fam_AOCurrent), each with its channel and range lists, a scroll bar in steps
// of 0.1 V or 0.1 mA, a value box and an output button.
#pragma once

#include <QGroupBox>
#include <QWidget>
#include <span>

#include "analog_ranges.h"
#include "test_panel.h"

class QComboBox;
class QLineEdit;
class QScrollBar;

namespace orvx::utility {

class CandyButton;

// What tells the voltage frame from the current frame.
struct OutputKind {
  const char* frame;
  const char* caption;
  const char* channelList;
  const char* rangeList;
  const char* scrollBar;
  const char* valueBox;
  const char* button;
  std::span<const AnalogOutputRange> ranges;
  int16_t (*app::LibraryTable::*write)(uint32_t, uint16_t, uint16_t, uint16_t);
  const char* apiText;      // the status line after an output
  const char* description;  // the error box's description, before the channel number
};

class AnalogOutputGroup : public QGroupBox {
  Q_OBJECT

 public:
  AnalogOutputGroup(TestPanel& panel, const OutputKind& kind);

  // Lists channels 0 to count - 1 with the first selected; the frame is shown and enabled only
  // when there are channels.
  void setChannelCount(unsigned count);

 private:
  void onRange(int position);
  void onScroll(int value);
  void send();

  TestPanel& panel_;
  const OutputKind& kind_;
  QComboBox* channels_;
  QComboBox* ranges_;
  QScrollBar* scroll_;
  QLineEdit* value_;
  float minimum_ = 0;
  float fullScale_ = 0;  // 0 until a range is chosen
};

class AnalogOutputPage : public QWidget {
  Q_OBJECT

 public:
  explicit AnalogOutputPage(TestPanel& panel);

  void setChannelCounts(unsigned voltage, unsigned current);

 private:
  AnalogOutputGroup* voltage_;
  AnalogOutputGroup* current_;
};

}  // namespace orvx::utility
