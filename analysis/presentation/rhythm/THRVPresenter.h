#pragma once
// Shows the HRV parameters and the conclusions of a record in two table widgets.
#include <QColor>
#include <QPalette>
#include <QPointer>
#include <QTableWidget>

#include "analysis/presentation/rhythm/THRVGridModel.h"
#include "engine/records/Records.h"

namespace tessaryn::charts {

// An engine colour value as a colour of this palette (system colours by their role).
QColor resolveEngineColour(std::uint32_t colour, const QPalette& palette);

class THRVPresenter {
public:
    THRVPresenter(QTableWidget* params, QTableWidget* conclusions);

    // Copies the record and refills both grids.
    void SetRhythm(const strovel::TRitmStruc& rhythm);
    const strovel::TRitmStruc& rhythm() const { return rhythm_; }

private:
    static void show(QTableWidget* table, const THRVGrid& grid);

    QPointer<QTableWidget> params_;
    QPointer<QTableWidget> conclusions_;
    strovel::TRitmStruc rhythm_;
};

}  // namespace tessaryn::charts
