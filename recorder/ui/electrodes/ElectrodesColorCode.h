#pragma once
// The electrode panel: a row of coloured circles with their labels for the selected cable;
// electrodes that lost contact blink on a 500 ms timer, with a sound.
#include <QTimer>
#include <QWidget>

#include <memory>

#include "recorder/ui/electrodes/BeepSound.h"
#include "recorder/ui/electrodes/ElectrodePanelModel.h"

namespace kelvor {

class TElectrodesColorCode : public QWidget {
    Q_OBJECT
public:
    // Without a sound, the program's SOUNDS/IDW_BIP.wav is used when the machine can play it.
    explicit TElectrodesColorCode(QWidget* parent = nullptr, std::unique_ptr<IBeepSink> sound = {});
    ~TElectrodesColorCode() override;

    void SetSelected(TCableID id);
    void SetLeads(std::uint16_t leads) { fModel.SetLeads(leads); }
    void SetEnableBlink(bool enable);
    void SetBeep(bool beep) { fModel.SetBeep(beep); }
    void SetAlignment(TPanelAlignment alignment);

    const TElectrodePanelModel& Model() const { return fModel; }
    bool TimerActive() const { return fTimer.isActive(); }
    // Font the labels are drawn in at the current width.
    QFont LabelFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnTick();

    TElectrodePanelModel fModel;
    QTimer fTimer;
    std::unique_ptr<IBeepSink> fSound;
};

}  // namespace kelvor
