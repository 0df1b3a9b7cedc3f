#pragma once
// The signal viewer: paper-like traces of one signal source (the live data processor or
// an opened record file) at a chosen speed and gain, paging, measuring, the time ruler
// and the heart-rate strip of the whole signal. The main window owns it and drives it.
#include <QDateTime>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

namespace kelvor {

class TEcgSignal;
class TConstList;
class TcvSignalGraphPanel;
class TcvSignalTimeControl;
class THrView;
class TSignalViewButtonPanel;

enum TEcgViewMode { evmOne, evmThree, evmSix, evmAll };

class TcvSignalEditor : public QWidget {
    Q_OBJECT
public:
    // `texts` gives the captions and hints (the program's text table; it must outlive
    // the viewer); without it the Russian defaults are shown.
    explicit TcvSignalEditor(const TConstList* texts = nullptr, QWidget* parent = nullptr);
    ~TcvSignalEditor() override;

    // The source is not owned; the caller clears it (nullptr) before destroying it.
    void SetEcgProcessor(TEcgSignal* source);
    TEcgSignal* EcgProcessor() const;

    void SetStartTime(const QDateTime& start);
    QDateTime StartTime() const;
    void SetMarkerTimeCount(std::int64_t position);
    std::int64_t MarkerTimeCount() const;
    std::int64_t GetRangeTimeCount() const;         // source length in samples, 0 without source
    std::int64_t GetLineLengthInTimeCount() const;  // samples per screen

    // Delete all measurements, rebuild the heart-rate strip and redraw the traces.
    void UpdateView();
    void FullUpdateView();
    void DeleteMeasures();

    void SetFlip(bool flip);
    bool Flip() const;
    void SetFlipVisible(bool visible);
    void SetShowBeatMarkers(bool show);
    void SetFTMode(bool live);
    bool FTMode() const;
    void SetFilterSupport(bool support);
    void SetShowHrView(bool show);
    void SetShowIsoline(bool show);
    void SetMeasureMode(int mode);  // 0 none, 2 time, 3 amplitude
    int MeasureMode() const;
    void SetViewMode(TEcgViewMode mode);
    TEcgViewMode ViewMode() const;
    void SetFuncTestStartOffset(std::int64_t offset);
    std::int64_t FuncTestStartOffset() const;
    // Re-reads captions and hints after the language changed.
    void RetranslateTexts();

    // level 0 "hh", 1 "hh:mm", 2 "hh:mm:ss", -1 "ss", -2 "mm:ss", -3 "hh:mm:ss".
    QString TimeStrByTimeCount(std::int64_t position, int level) const;

    // Paper speed and gain steps k = -1 .. 3 (25 mm/s and 10 mm/mV at 1).
    void SetSpeedStep(int k);
    int SpeedStep() const;
    int LineTimeLength() const;  // ms per 25 mm
    void SetGainStep(int k);
    int GainStep() const;
    // Gain of one channel (Ttc12Channel), 1.0 at creation.
    void SetChannelGain(int channel, double value);
    double ChannelGain(int channel) const;
    // Paging within the page mode.
    int Page() const;
    int PageCount() const;
    void StepPage(int delta);
    std::vector<int> ShownChannels() const;  // Ttc12Channel values of the current page
    bool ShowHrView() const;

    // The parts, for the main window's layout and for tests.
    TcvSignalGraphPanel* GraphPanel() const;
    TcvSignalTimeControl* TimeControl() const;
    THrView* HrView() const;
    QWidget* HrToggleBar() const;
    TSignalViewButtonPanel* ButtonPanel() const;

signals:
    void SetAmpRequest(int channel, double value);
    void LineLengthInTimeCountChanged();
    void FlipChangeRequest();
    void MarkerTimeCountChanged(std::int64_t position);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MoveMarkerBy(std::int64_t delta);
    void RefreshGraph();
    void CheckLineLength();
    void ApplyViewMode();

    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace kelvor
