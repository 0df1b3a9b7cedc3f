/*
 * Draws every chart of one measurement to PNG files without a screen. runRender checks its options
 * and creates a QApplication on the offscreen platform unless another platform is set. It loads
 * the engine into a TSignal wired to TMeasurementCharts. A .tsr file is read directly, and other
 * formats go through loadInput as one lead in mV. Each picture the charts offer is then saved as
 * NAME.png in the output folder and listed.
 */
#include "tools/cli/RenderCommand.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <limits>

#include "analysis/core/signal/SignalFiles.h"
#include "analysis/core/signal/TSignal.h"
#include "analysis/presentation/measurement/TMeasurementCharts.h"
#include "engine/exports/Strovel.h"
#include "platform/Module.h"
#include "tools/cli/InputSignal.h"
#include "tools/cli/ModelSession.h"

namespace cli {

void setUpRender(OptionSet& s) {
    s.value("out", "DIR", "The folder the PNG files are written to (created when missing).");
    s.value("lead", "N", "The lead of a multi-lead record (default 0).");
    s.flag("english", "Texts in English.");
    s.value("ini", "PATH", "The engine's settings file instead of MODULES/Strovel.ini.");
}

int runRender(const Invocation& inv) {
    if (inv.positional.size() != 1) return inv.usageError("render needs one FILE");
    const std::filesystem::path file = inv.positional.front();
    const std::string out = inv.value("out");
    if (out.empty()) return inv.usageError("render needs --out DIR");
    int lead = 0;
    for (const auto& [name, text] : inv.valuesInOrder) {
        if (name != "--lead") continue;
        double d = 0;
        // The lead is read as a number and must be whole, non-negative and small enough for an
        // int. So "2" passes, while "2.5" and "-1" fail, and the last --lead given wins.
        if (!parseNumber(text, d) || d < 0 || d != std::floor(d) || d > std::numeric_limits<int>::max())
            return inv.inputError(name + ": not a valid number: " + text);
        lead = int(d);
    }
    const bool english = inv.isSet("english");
    const std::string ini = inv.value("ini");

    // Drawing needs no screen: unless told otherwise, render offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    char* qtArgv[] = {inv.programPath, nullptr};
    // The platform variable has to be set before this constructor, which is where the platform is
    // chosen.
    QApplication app(qtArgc, qtArgv);

    const std::shared_ptr<const tessaryn::TEngineApi> engine = loadEngine(ini);
    if (!engine) return kExitFailure;
    tessaryn::TSignal signal(engine, 0, english);
    tessaryn::charts::TChartContext context;
    context.english = english;
    // The engine reports its negative-T setting through this callback.
    static tessaryn::charts::TChartContext* negTTarget = nullptr;
    // The callback lambda captures nothing, so it reaches the context through this static. The
    // static is cleared on every return below, so it never points at a context that no longer
    // exists.
    negTTarget = &context;
    tessaryn::TScroller scroller;
    tessaryn::charts::TMeasurementCharts charts(signal, scroller, context);
    signal.startEngine(0, [](bool on) {
        if (negTTarget) negTTarget->negativeT = on;
    });

    std::string ext = file.extension().string();
    // Extensions match without regard to case, so ".TSR" is handled as ".tsr".
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".tsr") {
        tessaryn::TTsrLoadOptions options;
        options.identityFromFile = true;
        const auto loaded = tessaryn::loadTsrFile(signal, file, options);
        if (!loaded.ok) {
            negTTarget = nullptr;
            return inv.inputError(file.string() + ": " + loaded.message);
        }
    } else {
        const InputResult input = loadInput(file, lead);
        if (!input.signal) {
            negTTarget = nullptr;
            return inv.inputError(input.error);
        }
        // The sample period is the reciprocal of the rate, so 500 Hz gives 0.002 s.
        if (!tessaryn::loadStoredSignal(signal, input.signal->mv, 0.0, file.filename().string(),
                                        1.0 / input.signal->rateHz)) {
            negTTarget = nullptr;
            std::cerr << "tessaryn-cli: the signal model refused the recording\n";
            return kExitFailure;
        }
    }
    QCoreApplication::processEvents();  // the posted "finished" message

    // mkpath also creates missing parent folders, and it succeeds when the folder already exists.
    if (!QDir().mkpath(QString::fromStdString(out))) {
        negTTarget = nullptr;
        std::cerr << "tessaryn-cli: cannot create the folder " << out << '\n';
        return kExitFailure;
    }
    int written = 0;
    for (const auto& picture : charts.pictures()) {
        const QImage image = tessaryn::charts::TMeasurementCharts::render(picture);
        const std::string path = (std::filesystem::path(out) / (picture.name + ".png")).string();
        // The first failed write ends the run, and PNG files written before it stay in place.
        if (!image.save(QString::fromStdString(path), "PNG")) {
            negTTarget = nullptr;
            std::cerr << "tessaryn-cli: cannot write " << path << '\n';
            return kExitFailure;
        }
        std::cout << path << "  " << picture.title.toStdString() << '\n';
        ++written;
    }
    std::cout << "Wrote " << written << " charts of " << signal.Caption() << '\n';
    negTTarget = nullptr;
    return kExitOk;
}

}  // namespace cli
