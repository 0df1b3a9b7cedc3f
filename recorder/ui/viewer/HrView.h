#pragma once
// The heart-rate strip: the heart rate of the whole signal against wall-clock time, in
// bins a couple of pixels wide, with the viewer's position; a click moves the position.
// The beats are read once per source (and again on Reload), never while painting: the
// first hour at once, the rest an hour per turn of the event loop, so a day-long record
// shows its first page without waiting for all of its beats.
#include "recorder/ui/viewer/SignalViewModel.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

namespace kelvor {

class TConstList;

class THrView : public QWidget {
    Q_OBJECT
public:
    explicit THrView(const TConstList* texts, QWidget* parent = nullptr);

    void SetSource(TEcgSignal* source);
    void SetStartTime(const QDateTime& start);
    // Reads the source's beats again.
    void Reload();
    bool Loading() const { return fSource && fLoadedMs <= fLengthMs; }
    void FinishLoading();
    static constexpr std::int64_t cChunkMs = 3600000;
    void SetPositionMs(std::int64_t ms);
    std::int64_t PositionMs() const { return fPositionMs; }

    std::int64_t LengthMs() const { return fLengthMs; }
    std::int64_t SpanMs() const { return HrAxisSpanMs(fLengthMs); }
    QRect PlotRect() const;
    std::int64_t BinMs() const;
    const std::vector<THrBin>& Bins();
    int AxisMax();
    int TickMinutes() const;
    int ValueStep();
    // "ЧСС 72": the caption under the plot.
    QString Caption() const;
    // Column of the position marker in the strip.
    int MarkerPixel() const;
    const std::vector<TBeat>& Beats() const { return fBeats; }
    int Reloads() const { return fReloads; }
    QFont LabelFont() const;

signals:
    void PositionRequest(std::int64_t ms);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    double PxPerMm() const;
    void Rebin();
    void ClickAt(int x);
    void LoadChunk();
    void PaintPlot(QPainter& p);

    const TConstList* fTexts;
    TEcgSignal* fSource = nullptr;
    QDateTime fStart;
    std::int64_t fLengthMs = 0;
    std::int64_t fPositionMs = 0;
    std::vector<TBeat> fBeats;  // sorted by time
    std::int64_t fLoadedMs = 0;  // beats before this time are in fBeats
    QTimer fLoadTimer;
    std::vector<THrBin> fBins;
    std::int64_t fBinsFor = -1;  // bin width the bins were made with
    QImage fStatic;               // the plot without the position and its caption
    bool fStaticDirty = true;
    int fBinsWidth = -1;
    int fAxisMax = 0;
    bool fDragging = false;
    int fReloads = 0;
};

}  // namespace kelvor
