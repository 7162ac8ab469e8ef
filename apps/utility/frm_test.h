// frmTEST: the test panel of one device: its analog inputs and outputs, digital inputs and
// outputs and raw process data, on six pages built from the device's channel counts.
#pragma once

#include <QWidget>

#include "test_panel.h"

class QLineEdit;
class QTabWidget;
class QTimer;

namespace orvx::utility {

class AnalogInputPage;
class AnalogOutputPage;
class DigitalInputPage;
class DigitalOutputPage;
class PdoPage;

class FrmTest : public QWidget {
  Q_OBJECT

 public:
  enum Page { kAnalogInput, kAnalogOutput, kDigitalInput, kDigitalOutput, kCounter, kMisc };

  // A panel of device `device`, captioned with its line of the device list, owned by `owner`.
  FrmTest(UtilityContext& context, int device, const QString& caption, QWidget* owner);

  // Builds the pages from the device's record, enables those it has channels for and shows
  // the panel.
  void open();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void onPageChanged(int page);
  void enablePage(Page page);

  TestPanel panel_;
  unsigned inputPorts_ = 0;
  unsigned analogInputs_ = 0;
  QTabWidget* tabTest_;
  QLineEdit* tbxAPI_;
  QTimer* timer3_;
  AnalogInputPage* analogInput_;
  AnalogOutputPage* analogOutput_;
  DigitalInputPage* digitalInput_;
  DigitalOutputPage* digitalOutput_;
  PdoPage* pdo_;
};

}  // namespace orvx::utility
