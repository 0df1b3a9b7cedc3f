#pragma once
// The time ruler under the traces: the marker's wall-clock time in a 100-pixel field and
// an overview of the whole signal with wall-clock ticks; pressing and dragging in the
// overview moves the marker.
#include "recorder/ui/viewer/SignalViewModel.h"

#include <QWidget>

namespace kelvor {

class TcvSignalTimeControl : public QWidget {
    Q_OBJECT
public:
    static constexpr int cHeight = 19;
    static constexpr int cTimeFieldWidth = 100;

    explicit TcvSignalTimeControl(QWidget* parent = nullptr);

    void SetSource(TEcgSignal* source);
    void SetStartTime(const QDateTime& start);
    void SetMarker(std::int64_t position);
    std::int64_t Marker() const { return fMarker; }

    int OverviewWidth() const { return std::max(0, width() - cTimeFieldWidth); }
    // x in the widget of a sample position, and the sample under an x.
    int XOfPosition(std::int64_t position) const;
    std::int64_t PositionAtX(int x) const;
    QString TimeFieldText() const;
    TRulerTicks Ticks() const;
    // Sample positions of the ticks with their labels.
    std::vector<std::pair<std::int64_t, QString>> TickPositions() const;
    QFont LabelFont() const;

signals:
    void MarkerRequest(std::int64_t position);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    std::int64_t Length() const;
    double Rate() const { return EffectiveRate(fSource); }

    TEcgSignal* fSource = nullptr;
    QDateTime fStart;
    std::int64_t fMarker = 0;
    bool fDragging = false;
};

}  // namespace kelvor
