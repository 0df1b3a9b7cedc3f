/*
 * Builds the rhythm debug dialog: three TRhythmPlot charts side by side and a button below them.
 * fill copies the input into input_ and gives each chart its axes and data: the source and
 * interpolated rhythmograms, the power spectrum with its band indices, and the balance bars. The
 * same stored input is what the button later writes into folder_, so it always saves the data of
 * the last fill. A file error from writing is caught and shown in a message box in the current
 * language.
 */
#include "engine/dialogs/TDllDbgForm.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/dialogs/RhythmDebugPlot.h"
#include "platform/MessageBox.h"

namespace strovel::dialogs {

TDllDbgForm::TDllDbgForm(std::string folder, QWidget* parent) : QDialog(parent), folder_(std::move(folder)) {
    setObjectName("DllDbgForm");
    setSizeGripEnabled(true);
    chart_ = new TRhythmPlot(this);
    chart_->setObjectName("Chart");
    rChart_ = new TRhythmPlot(this);
    rChart_->setObjectName("RChart");
    rrChart_ = new TRhythmPlot(this);
    rrChart_->setObjectName("RRChart");
    saveInterp_ = new QPushButton(this);
    saveInterp_->setObjectName("SaveInterpBtn");
    saveInterp_->setAutoDefault(false);  // Enter must not write files

    auto* charts = new QHBoxLayout;
    charts->addWidget(chart_, 1);
    charts->addWidget(rChart_, 1);
    charts->addWidget(rrChart_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(saveInterp_);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(charts, 1);
    layout->addLayout(buttons);
    resize(960, 420);

    connect(saveInterp_, &QPushButton::clicked, this, [this] { saveInterpolated(); });
    // Starts with the Russian texts.
    setEnglish(false);
}

void TDllDbgForm::setEnglish(bool english) {
    english_ = english;
    setWindowTitle(english ? "Debug" : "Отладка");
    chart_->setTitle(english ? "Source and interpolated rythmogram" : "Исходная и интерполированная ритмограммы");
    rChart_->setTitle(english ? "Spectrum of power" : "Спектр мощности");
    rrChart_->setTitle(english ? "Balance of powers" : "Соотношение мощностей");
    saveInterp_->setText(english ? "Save interp.dtd" : "Сохранить interp.dtd");
}

void TDllDbgForm::fill(TRhythmDebugInput input) {
    input_ = std::move(input);
    chart_->setAxes(rhythmogramXAxis(input_), kRhythmogramYAxis);
    // Source in black and interpolated in red share one pair of axes.
    chart_->setLines({{Qt::black, sourceRhythmogram(input_)}, {Qt::red, interpolatedRhythmogram(input_)}});

    TRhythmPlot::Bins bins;
    const auto& spectrum = input_.debug.spectrum;
    bins.values.assign(spectrum.begin(), spectrum.end());
    // Bin width in Hz, e.g. 4 bins per Hz gives 0.25; a zero or negative binsPerHz falls back to
    // ritm.BinWidth instead of dividing by it.
    bins.step = input_.debug.binsPerHz > 0.0 ? 1.0 / input_.debug.binsPerHz : input_.ritm.BinWidth;
    // Copies the band boundaries the chart uses to colour the bins; bins.bands must hold at least
    // as many entries as BandIndex.
    std::copy(std::begin(input_.ritm.BandIndex), std::end(input_.ritm.BandIndex), bins.bands);
    rChart_->setAxes(spectrumXAxis(), spectrumYAxis(input_));
    rChart_->setBins(std::move(bins));

    // Fixed axes, 0 to 1 across and 0 to 100 up, whatever the input.
    rrChart_->setAxes({0.0, 1.0}, {0.0, 100.0});
    rrChart_->setBars(balanceBars(input_.ritm));
}

void TDllDbgForm::execute(TRhythmDebugInput input) {
    fill(std::move(input));
    exec();
}

void TDllDbgForm::saveInterpolated() {
    try {
        // Writes input_.debug from the last fill; before any fill it is the default-constructed
        // input.
        writeInterpolated(input_.debug, folder_, english_);
    } catch (const ERhythmDebugFileError& e) {
        platform::messageBox(e.what(), english_ ? "Error" : "Ошибка", platform::MessageKind::Error);
    }
}

}  // namespace strovel::dialogs
