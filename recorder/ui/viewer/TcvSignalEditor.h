#pragma once
// The signal viewer: paper-like traces of one signal source (the live data processor or
// an opened record file) at a chosen speed and gain, paging, measuring, the time ruler
// and the heart-rate strip of the whole signal. The main window owns it and drives it.
#include <QDateTime>
#include <QWidget>

#include <cstdint>
#include <memory>

namespace kelvor {

class TEcgSignal;
class TConstList;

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

signals:
    void SetAmpRequest(int channel, double value);
    void LineLengthInTimeCountChanged();
    void FlipChangeRequest();
    void MarkerTimeCountChanged(std::int64_t position);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace kelvor
