#pragma once
// The traces of the viewer on paper: a grid layer rebuilt only when the size changes,
// a signal layer (the traces' polylines and the beat markers) rebuilt only when what it
// shows changes, from pixel columns kept between frames, and the labels, time scale
// and measuring objects drawn over both on every paint.
#include "recorder/ui/viewer/SignalViewModel.h"
#include "recorder/ui/viewer/TraceColumns.h"

#include <QImage>
#include <QPolygon>
#include <QWidget>

#include <array>
#include <map>
#include <vector>

namespace kelvor {

enum TMeasureMode { mmTime, mmAmp };

struct TMeasureObject {
    TMeasureMode Mode = mmTime;
    QPoint From, To;  // panel pixels
};

// Everything the signal layer depends on; a change of any field rebuilds it.
struct TGraphParams {
    TEcgSignal* Source = nullptr;
    std::int64_t Start = 0;  // sample at the left edge; may be negative in live mode
    int LineTimeLength = 1000;
    int SpeedStep = cDefaultStep;
    int GainStep = cDefaultStep;
    std::vector<Ttc12Channel> Channels;
    bool Flip = false;
    bool ShowBeatMarkers = false;
    bool ShowIsoline = false;  // a thin line on each row's baseline
    bool ShowGains = false;  // live mode: the labels carry the channel gains
    std::array<double, cChannelGainCount> Gains{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    QDateTime StartTime;
    bool operator==(const TGraphParams&) const = default;
};

class TcvSignalGraphPanel : public QWidget {
    Q_OBJECT
public:
    explicit TcvSignalGraphPanel(QWidget* parent = nullptr);

    void SetParams(const TGraphParams& p);
    const TGraphParams& Params() const { return fParams; }
    // The source's samples changed under the same parameters.
    void InvalidateSignal();
    void SetMeasureMode(int mode) { fMeasureMode = mode; }
    void DeleteMeasures();
    const std::vector<TMeasureObject>& Measures() const { return fMeasures; }
    // What a measuring object shows: ms, or mV.
    double MeasureValue(const TMeasureObject& m) const;
    QString MeasureText(const TMeasureObject& m) const;

    // Row geometry of the current page.
    int Baseline(int row) const;  // row from 0
    double PixelsPerSampleNow() const;
    double PixelsPerUnitOf(Ttc12Channel ch) const;
    std::int64_t ScreenSamples() const;
    // Height of the band at the bottom that drags the signal.
    static constexpr int cTimeScaleBand = 16;

    // The picture as painted (paper, signal, measuring objects), for tests and grabs.
    QImage Render();
    int SignalLayerBuilds() const { return fSignalBuilds; }
    int PaperLayerBuilds() const { return fPaperBuilds; }

signals:
    void WheelSteps(int forwardSteps);
    void DragStarted();
    void DragMoved(int dxPixels);
    void DragFinished();
    void GainRequest(int channel, double value);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void EnsureLayers();
    void BuildPaper();
    void BuildSignal();
    std::vector<QPolygon> TraceRuns(Ttc12Channel ch, int baseline);
    void BuildBeatMarkers();
    void PaintAll(QPainter& p);
    void DrawTimeScale(QPainter& p);
    void DrawMeasures(QPainter& p) const;
    QRect LabelRect(int row) const;
    int RowAt(int y) const;

    TGraphParams fParams;
    int fMeasureMode = 0;
    std::vector<TMeasureObject> fMeasures;
    QImage fPaper;
    // The signal layer: per row its polylines (a gap ends one), and the beat markers.
    std::vector<std::vector<QPolygon>> fRuns;
    struct TBeatMark {
        int X;
        QString Interval;  // empty: no interval text
        QRect TextBox;
    };
    std::vector<TBeatMark> fBeatMarks;
    std::map<int, TTraceColumns> fColumns;  // by channel
    const TEcgSignal* fColumnsSource = nullptr;
    bool fSignalDirty = true;
    int fSignalBuilds = 0, fPaperBuilds = 0;
    enum { dragNone, dragSignal, dragMeasure } fDrag = dragNone;
    int fPressX = 0;
};

}  // namespace kelvor
