/*
 * Fills the two HRV table widgets from a rhythm record. SetRhythm keeps a copy of the record and
 * builds the parameter and conclusion grids from it. show then writes each grid into its table,
 * turning engine colour values into colours of the table's palette through resolveEngineColour.
 * The constructor makes both tables read-only and headerless once, so each refill only replaces
 * items and column widths. A null table is skipped at every step, and a table destroyed first
 * reads as null through QPointer.
 */
#include "analysis/presentation/rhythm/THRVPresenter.h"

#include <QHeaderView>

#include "analysis/presentation/chart/TChart.h"

namespace tessaryn::charts {

QColor resolveEngineColour(std::uint32_t colour, const QPalette& palette) {
    // A value whose top byte is not exactly 0x80 is a plain colour, and its low three bytes are
    // taken as 0xBBGGRR.
    if ((colour & 0xFF000000u) != 0x80000000u) return bgr(colour & 0xFFFFFFu);
    // System colours are told apart by their low byte only; for example, 0x80000012 becomes the
    // palette's button text.
    switch (colour & 0xFFu) {
        case 0x05: return palette.color(QPalette::Base);         // window background
        case 0x0F: return palette.color(QPalette::Button);       // button face
        case 0x12: return palette.color(QPalette::ButtonText);   // button text
        case 0x0D: return palette.color(QPalette::Highlight);
        case 0x0E: return palette.color(QPalette::HighlightedText);
        default: return palette.color(QPalette::WindowText);     // 0x08 and the rest
    }
}

THRVPresenter::THRVPresenter(QTableWidget* params, QTableWidget* conclusions)
    : params_(params), conclusions_(conclusions) {
    for (QTableWidget* t : {params, conclusions}) {
        if (!t) continue;
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->horizontalHeader()->hide();
        t->verticalHeader()->hide();
        t->setShowGrid(false);
    }
}

void THRVPresenter::SetRhythm(const strovel::TRitmStruc& rhythm) {
    rhythm_ = rhythm;
    show(params_, hrvParamGrid(rhythm_));
    show(conclusions_, hrvConclusionGrid(rhythm_));
}

void THRVPresenter::show(QTableWidget* table, const THRVGrid& grid) {
    if (!table) return;
    // The old items go before the counts change, and setRowCount then drops any rows beyond the
    // new grid.
    table->clearContents();
    table->setColumnCount(grid.columns);
    table->setRowCount(int(grid.rows.size()));
    const QPalette pal = table->palette();
    const QColor background = resolveEngineColour(grid.background, pal);
    QFont normal = table->font(), bold = table->font();
    bold.setBold(true);
    for (int r = 0; r < int(grid.rows.size()); ++r) {
        // A row shorter than grid.columns leaves its remaining cells without an item, and cells
        // past grid.columns are ignored.
        for (int c = 0; c < grid.columns && c < int(grid.rows[r].size()); ++c) {
            const THRVCell& cell = grid.rows[r][c];
            // setItem hands ownership of the item to the table.
            auto* item = new QTableWidgetItem(cell.text);
            item->setFont(cell.bold ? bold : normal);
            item->setForeground(resolveEngineColour(cell.colour, pal));
            item->setBackground(background);
            table->setItem(r, c, item);
        }
    }
    // Sizing runs only after all items are in, so the padded cell texts set the column widths.
    table->resizeColumnsToContents();
}

}  // namespace tessaryn::charts
