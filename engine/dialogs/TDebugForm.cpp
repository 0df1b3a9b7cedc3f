/*
 * Builds the cardiocycle debug dialog over a TCycleDebugModel: a checkable list of cycle lines on
 * the left, with a cycle chart above a square scatter chart on the right. fill loads the model,
 * rebuilds the list with the reference line ticked and current, sets both charts' axes and
 * redraws. Any tick, row change or toggle of the level-compensation box sends control through
 * refreshCharts, which asks the model for prepared series and scatter points. The ini object, held
 * by reference, supplies the level-compensation state at construction and receives it again on
 * close and destruction, and it also stores the window placement restored in showEvent and saved
 * from done.
 */
#include "engine/dialogs/TDebugForm.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include "engine/dialogs/DebugPlot.h"
#include "engine/dialogs/WindowPlacement.h"
#include "platform/MessageBox.h"

namespace strovel::dialogs {

namespace {

// Splits a packed 0xRRGGBB value into its channels, e.g. 0x10FF80 gives red 16, green 255, blue
// 128; bits above the lowest 24 are dropped.
QColor fromRgb(std::uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

TScreenArea screenAreaOf(const QWidget* w) {
    const QScreen* screen = w->screen();
    // With no screen the default-constructed area (0, 0, 640 x 480) is returned, so readPlacement
    // still has a rectangle to test against.
    if (!screen) return {};
    const QRect g = screen->availableGeometry();
    return {g.left(), g.top(), g.width(), g.height()};
}

}  // namespace

TDebugForm::TDebugForm(platform::IniFile& ini, char separator, QWidget* parent)
    : QDialog(parent), ini_(ini), separator_(separator) {
    setObjectName(kPlacementSection);
    setSizeGripEnabled(true);

    removeIso_ = new QCheckBox(this);
    removeIso_->setObjectName(kRemoveIsoKey);
    // A missing key leaves the box unticked.
    removeIso_->setChecked(ini_.readBool("Settings", kRemoveIsoKey, false));
    list_ = new QListWidget(this);
    list_->setObjectName("CL");
    list_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    help1_ = new QLabel(this);
    help2_ = new QLabel(this);
    debugChart_ = new TDebugPlot(this);
    debugChart_->setObjectName("DebugChart");
    scatterChart_ = new TDebugPlot(this);
    scatterChart_->setObjectName("ScatterChart");
    scatterChart_->setSquare(true);

    // List on the left; the cycle chart above the square scatter chart, which
    // takes a third of the height so the window still fits 640 x 480.
    auto* left = new QVBoxLayout;
    left->addWidget(removeIso_);
    left->addWidget(list_, 1);
    auto* help = new QVBoxLayout;
    help->addWidget(help1_);
    help->addWidget(help2_);
    help->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(scatterChart_);
    bottom->addLayout(help, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(debugChart_, 2);
    right->addLayout(bottom, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(right, 1);
    help1_->setWordWrap(true);
    help2_->setWordWrap(true);
    list_->setMinimumWidth(160);
    list_->setMaximumWidth(260);

    // Each of these three connections redraws both charts in full.
    connect(list_, &QListWidget::itemChanged, this, [this] { refreshCharts(); });
    connect(list_, &QListWidget::currentRowChanged, this, [this] { refreshCharts(); });
    connect(removeIso_, &QCheckBox::toggled, this, [this] { refreshCharts(); });
    // Sets the Russian captions; the list is still empty here, so no item texts change.
    setEnglish(false);
}

TDebugForm::~TDebugForm() { ini_.writeBool("Settings", kRemoveIsoKey, removeIso_->isChecked()); }

void TDebugForm::setEnglish(bool english) {
    english_ = english;
    setWindowTitle(english ? "Cardiocycles" : "Кардиоциклы");
    removeIso_->setText(english ? "Level compensation" : "Компенсация уровня");
    debugChart_->setToolTip(english ? "Processed signal" : "Обработанный сигнал");
    scatterChart_->setToolTip(english ? "Scatterogram" : "Скатерограмма");
    help1_->setText(english ? QString() : QString("Для вывода скатерограммы щёлкните мышью"));
    help2_->setText(english ? QString() : QString("номер интересующего цикла в списке."));
    const QSignalBlocker block(list_);  // new texts are no new choice
    // Item k takes the model's text for line k in the current language and separator, so the list
    // must hold one item per model line, as fill builds it.
    for (int k = 0; k < list_->count(); ++k)
        list_->item(k)->setText(QString::fromStdString(model_.lineText(k, english_, separator_)));
}

void TDebugForm::fill(TCycleDebugInput input) {
    model_.load(std::move(input));
    {
        // Blocking keeps clear, each setCheckState and setCurrentRow from calling refreshCharts
        // midway against the previous input's axes; one redraw follows at the end.
        const QSignalBlocker block(list_);
        list_->clear();
        for (int k = 0; k < model_.lineCount(); ++k) {
            auto* item = new QListWidgetItem(QString::fromStdString(model_.lineText(k, english_, separator_)), list_);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // Only the reference line starts ticked, so a fresh fill shows that single cycle.
            item->setCheckState(k == model_.referenceLine() ? Qt::Checked : Qt::Unchecked);
        }
        list_->setCurrentRow(model_.referenceLine());
    }
    // Axes are set before refreshCharts so the new series are drawn against the new ranges; both
    // charts share the model's y axis.
    debugChart_->setAxes(model_.xAxis(), model_.yAxis());
    scatterChart_->setAxes(model_.scatterXAxis(), model_.yAxis());
    refreshCharts();
}

void TDebugForm::execute(TCycleDebugInput input) {
    fill(std::move(input));
    exec();
}

void TDebugForm::refreshCharts() {
    const bool iso = removeIso_->isChecked();
    std::vector<TDebugPlot::Series> series;
    for (int k = 0; k < list_->count(); ++k) {
        // Only ticked lines are drawn, and a line whose prepared values come back empty adds no
        // series.
        if (list_->item(k)->checkState() != Qt::Checked) continue;
        auto values = model_.prepared(k, iso);
        if (!values.empty()) series.push_back({fromRgb(model_.lineColour(k)), std::move(values)});
    }
    debugChart_->setSeries(std::move(series));

    // Reported here, on the user's action, rather than from painting, where the
    // box would come back with every repaint.
    auto scatter = model_.scatter(list_->currentRow(), iso);
    if (scatter.lengthMismatch)
        platform::messageBox("Error in procedure \"ScatterChartBeforeDrawAxes\"", english_ ? "Error" : "Ошибка",
                             platform::MessageKind::Error);
    // The points are handed to the chart even after the length-mismatch message.
    scatterChart_->setSquares(std::move(scatter.points));
}

void TDebugForm::showEvent(QShowEvent* e) {
    if (e->spontaneous()) {  // restored by the window system, not opened
        QDialog::showEvent(e);
        return;
    }
    // The stored rectangle is checked against the available area of the window's current screen.
    const TWindowPlacement p = readPlacement(ini_, kPlacementSection, screenAreaOf(this));
    // Right and bottom edges become width and height, e.g. left 100 and right 740 give a width of
    // 640.
    setGeometry(p.left, p.top, p.right - p.left, p.bottom - p.top);
    // The rectangle is set first, so it stays the normal geometry the window returns to when
    // un-maximised.
    if (p.showCmd == kShowMaximized) setWindowState(windowState() | Qt::WindowMaximized);
    QDialog::showEvent(e);
}

void TDebugForm::saveState() {
    ini_.writeBool("Settings", kRemoveIsoKey, removeIso_->isChecked());
    // A maximised window's geometry covers the screen, so its normal geometry is stored instead to
    // bring back the un-maximised size.
    const QRect g = isMaximized() ? normalGeometry() : geometry();
    TWindowPlacement p;
    // A minimised state is written as such, though readPlacement turns it back into normal.
    p.showCmd = isMaximized() ? kShowMaximized : isMinimized() ? kShowMinimized : kShowNormal;
    p.left = g.left();
    p.top = g.top();
    // Right is left plus width, e.g. 100 + 640 = 740, the inverse of the conversion in showEvent.
    p.right = g.left() + g.width();
    p.bottom = g.top() + g.height();
    writePlacement(ini_, kPlacementSection, p);
}

void TDebugForm::done(int result) {
    // Saving only while visible keeps a dialog that was never shown from overwriting the stored
    // placement with its unplaced geometry.
    if (isVisible()) saveState();
    QDialog::done(result);
}

}  // namespace strovel::dialogs
