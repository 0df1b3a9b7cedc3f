// The rhythm debug window: its dump "debug.txt", the raw series "interp.dtd", the
// three charts, and the end of intake that shows it when "ShowDbgWindow" is on.
#include <gtest/gtest.h>

#include "WindowTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <unistd.h>

#include "SyntheticEcg.h"
#include "engine/dialogs/EngineWindows.h"
#include "engine/dialogs/RhythmDebugModel.h"
#include "engine/dialogs/RhythmDebugPlot.h"
#include "engine/dialogs/TDllDbgForm.h"
#include "engine/exports/Strovel.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "platform/Module.h"

using namespace strovel;
using namespace strovel::dialogs;
namespace fs = std::filesystem;

namespace {

using windowtest::ensureApp;
using windowtest::whenModal;

// A fresh folder per test, removed afterwards.
struct TempFolder {
    // Each test gets its own folder under the system temp directory, named from the tag and the
    // process id, so tests and concurrent runs do not share files.
    fs::path path;
    explicit TempFolder(const char* tag) {
        path = fs::temp_directory_path() / ("strovel_rhythm_" + std::string(tag) + "_" + std::to_string(::getpid()));
        // Clears whatever a run with the same tag and process id left behind, so the test starts
        // from an empty folder.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    // Removes the whole tree, including files the code under test wrote. A failed ASSERT returns
    // from the test body, so this cleanup still runs.
    ~TempFolder() { fs::remove_all(path); }
    std::string str() const { return path.string(); }
};

// Reads the file in binary mode so "\r\n" pairs reach the comparison unchanged. A file that cannot
// be opened yields an empty string rather than an error.
std::string readAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Three intervals starting at 0, 800 and 1650.5 ms; "Quant" 250 ms gives the extra
// end point 1750 and eight grid points; 20 bins per hertz.
TRhythmDebugInput handMadeRecord() {
    // Hand-built record whose every field is chosen to show in the dump or the charts. The grid
    // runs 0, 250, …, 1750 ms, which gives the eight entries of interpolated.
    TRhythmDebugInput in;
    TRitmStruc& r = in.ritm;
    // Three intervals. Their start times 0, 800 and 1650.5 are the running sums that reappear as
    // the first three nodeX values.
    r.NN = {800.0, 850.5, 900.0};
    r.NNRaw = {800.0, 850.5, 900.0};
    // Five bins at BinWidth 0.05 Hz, matching binsPerHz 20. The 1/3 checks that the dump prints
    // enough digits to read the value back exactly.
    r.Spectrum = {0.0, 0.0, 3.5, 0.001, 1.0 / 3.0};
    r.BinWidth = 0.05;
    // Band limits 1, 2, 3 and 8 are printed as SpectrThrs[0..3]. The last one also appears as
    // "Lim=8" in the expected dump.
    r.BandIndex[0] = 1;
    r.BandIndex[1] = 2;
    r.BandIndex[2] = 3;
    r.BandIndex[3] = 8;
    // Becomes the spectrum chart's vertical maximum, as RhythmogramsAndAxes and
    // ChartsShowTheSeriesBinsAndBars check.
    r.PowerAxis[1] = 0.001;
    // Shares of 12.5, 50 and 37.5 percent sum to 100. They are printed as Bar0 to Bar2 and drawn
    // as the balance bars.
    r.Shares[0] = 12.5;
    r.Shares[1] = 50.0;
    r.Shares[2] = 37.5;
    r.Params = TDynArr<TParamStruc>(2);
    r.Params[0].Name = "ЧСС, уд./мин.";
    // 60000 / 850 is about 70.588 beats per minute; the dump prints it as 70.58823529411765.
    r.Params[0].Value = 60000.0 / 850.0;
    r.Params[1].Name = "LF/HF";
    r.Params[1].Value = 1.33;
    TRitmDebugData& d = in.debug;
    d.nodeX = {0.0, 800.0, 1650.5, 1750.0};
    d.nodeY = {800.0, 850.5, 900.0, 900.0};
    // Deviations from meanIntervalMs. Entry k is drawn at k × quantMs with height 850.125 plus the
    // deviation, so the first entry gives 850.125 − 50.125 = 800.
    d.interpolated = {-50.125, -25.0, 0.0, 1e-5, 12.0, 30.0, 40.0, -7.0};
    d.spectrum = r.Spectrum;
    d.meanIntervalMs = 850.125;
    d.binsPerHz = 20.0;
    d.quantMs = 250;
    return in;
}

}  // namespace

// Compares the whole dump byte for byte: CRLF endings, the header values, one name and value pair
// per parameter, then the raw series in fixed order.
TEST(RhythmDump, LayoutOfAHandMadeRecord) {
    const std::string expected =
        "Lim=8\r\n"
        "Bar0 = 12.5\r\n"
        "Bar1 = 50\r\n"
        "Bar2 = 37.5\r\n"
        "SpectrThrs[0] = 1\r\n"
        "SpectrThrs[1] = 2\r\n"
        "SpectrThrs[2] = 3\r\n"
        "SpectrThrs[3] = 8\r\n"
        "Koefff = 20\r\n"
        "Quant = 250\r\n"
        "MeanVal = 850.125\r\n"
        "-----------------------\r\n"
        "ЧСС, уд./мин.\r\n"
        "70.58823529411765\r\n"
        "--------\r\n"
        "LF/HF\r\n"
        "1.33\r\n"
        "--------\r\n"
        "-----Сигнал X до интерполяции-------\r\n"
        "0\r\n800\r\n1650.5\r\n1750\r\n"
        "-----Сигнал Y до интерполяции-------\r\n"
        "800\r\n850.5\r\n900\r\n900\r\n"
        "-----Сигнал OutY-------\r\n"
        "-50.125\r\n-25\r\n0\r\n1e-05\r\n12\r\n30\r\n40\r\n-7\r\n"
        "-----Спектр Spectr--------\r\n"
        "0\r\n0\r\n3.5\r\n0.001\r\n0.3333333333333333\r\n"
        "-----Сигнал ClearRitm--------\r\n"
        "800\r\n850.5\r\n900\r\n";
    const auto in = handMadeRecord();
    EXPECT_EQ(rhythmDumpText(in), expected);

    // Written as is, over a longer dump of an earlier measurement.
    TempFolder dir("dump");
    {
        // The stale file is three times longer and filled with 'x'. If the writer did not
        // truncate, trailing x's would remain and the comparison below would fail.
        std::ofstream old(dir.path / "debug.txt", std::ios::binary);
        old << std::string(expected.size() * 3, 'x');
    }
    // The last argument selects English messages. It only matters if the file cannot be created.
    writeRhythmDump(in, dir.str(), false);
    EXPECT_EQ(readAll(dir.path / "debug.txt"), expected);
}

// Three R peaks resolve no band: the dump says so instead of printing -1 as a share.
TEST(RhythmDump, AbsentSharesAreWrittenAsAbsent) {
    // R peaks at 1000, 1800 and 2700 samples with a 0.001 s step give intervals of 800 and 900 ms.
    // Their mean, 850, is checked below as the NN figure.
    TRitmManager m;
    TDynArrRR rrs(3);
    rrs[0].RPos = 1000;
    rrs[1].RPos = 1800;
    rrs[2].RPos = 2700;
    TRhythmDebugInput in;
    m.compute(rrs, 3, 0.001, in.ritm);
    in.debug = m.debugData();
    const std::string text = rhythmDumpText(in);
    for (const char* line : {"Bar0 = absent\r\n", "Bar1 = absent\r\n", "Bar2 = absent\r\n",
                             "LFn, %\r\nabsent\r\n", "HFn, %\r\nabsent\r\n", "LF/HF\r\nabsent\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // Makes sure no line of the dump consists of "-1". An absent share must appear only as the
    // word "absent".
    EXPECT_EQ(text.find("\n-1\r\n"), std::string::npos);
    EXPECT_NE(text.find("NN, мс.\r\n850\r\n"), std::string::npos);  // other figures as before
}

// Each case must print exactly as listed and also read back through strtod to the identical
// double. Small and large magnitudes switch to exponent form with a sign and at least two digits.
TEST(RhythmDump, ShortestGeneralFormReadsBackExactly) {
    struct Case {
        double v;
        const char* text;
    };
    const Case cases[] = {{0.0, "0"},       {-1.0, "-1"},         {1500.0, "1500"},
                          {0.1, "0.1"},     {0.0001, "0.0001"},   {2.5e-7, "2.5e-07"},
                          {1e20, "1e+20"},  {1.0 / 3.0, "0.3333333333333333"}};
    for (const auto& c : cases) {
        EXPECT_EQ(shortestGeneral(c.v), c.text);
        EXPECT_EQ(std::strtod(shortestGeneral(c.v).c_str(), nullptr), c.v) << c.text;
    }
}

TEST(RhythmDump, InterpDtdHoldsTheRawDoubles) {
    TempFolder dir("interp");
    TRitmDebugData d;
    // The values include negative zero, the smallest subnormal and 1e300. Comparing bit patterns
    // catches any conversion that would change them, for example turning −0.0 into +0.0.
    d.interpolated = {1.0, -0.0, 1.0 / 3.0, -123.456, 4.9e-324, 1e300};
    writeInterpolated(d, dir.str(), false);
    const std::string bytes = readAll(dir.path / "interp.dtd");
    // The file holds only the doubles: eight bytes per value and no header, so six values make 48
    // bytes.
    ASSERT_EQ(bytes.size(), 8 * d.interpolated.size()) << "no header, eight bytes a value";
    // Little-endian on any machine: 1.0 is 0x3FF0000000000000.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\0\0\0\0\0\0\xF0\x3F", 8));
    for (std::size_t i = 0; i < d.interpolated.size(); ++i) {
        std::uint64_t bits = 0;
        // Rebuilds each value from its bytes, reading the last byte first. This matches the
        // little-endian layout whatever byte order the test machine uses.
        for (int b = 7; b >= 0; --b) bits = (bits << 8) | static_cast<unsigned char>(bytes[8 * i + b]);
        EXPECT_EQ(bits, std::bit_cast<std::uint64_t>(d.interpolated[i])) << i;
    }

    // An empty series must leave a zero-byte file. The earlier 48 bytes would survive if the file
    // were not created anew.
    d.interpolated = {};
    writeInterpolated(d, dir.str(), false);
    EXPECT_EQ(fs::file_size(dir.path / "interp.dtd"), 0u) << "created anew";
}

TEST(RhythmDump, FilesThatCannotBeCreatedRaiseTheFileError) {
    // A folder two levels below a name that does not exist, so neither file can be created there.
    const std::string missing = (fs::temp_directory_path() / "strovel_no_such_folder" / "deeper").string();
    const auto in = handMadeRecord();
    struct Case {
        const char* file;
        std::function<void(bool)> write;
    };
    const Case cases[] = {
        {"debug.txt", [&](bool en) { writeRhythmDump(in, missing, en); }},
        {"interp.dtd", [&](bool en) { writeInterpolated(in.debug, missing, en); }},
    };
    for (const auto& c : cases)
        for (bool english : {false, true}) {
            // Each writer must throw ERhythmDebugFileError. Returning normally records a failure,
            // and any other exception type ends the test as an error.
            try {
                c.write(english);
                ADD_FAILURE() << c.file << " written into a missing folder";
            } catch (const ERhythmDebugFileError& e) {
                const std::string path = missing + "/" + c.file;
                // The message holds the folder and file name joined by "/" in quotes, in Russian
                // or English according to the flag.
                EXPECT_EQ(e.what(), (english ? "Cannot create file \"" : "Не удаётся создать файл \"") + path + "\"");
            }
        }
}

// A band covers bins strictly above its lower limit up to and including its upper limit. With
// limits 4, 12, 45 and 120, bin 12 is blue and bin 13 is red.
TEST(RhythmDebugModel, SpectrumBinsTakeTheColourOfTheirBand) {
    // A band owns the bins after its lower index up to and including its upper one.
    const std::int32_t bands[4] = {4, 12, 45, 120};
    struct Case {
        int bin;
        std::uint32_t colour;
    };
    const Case cases[] = {{0, kBlack},  {4, kBlack},  {5, kBlue},    {12, kBlue},    {13, kRed},
                          {45, kRed},   {46, kGreen}, {120, kGreen}, {121, kBlack}, {5000, kBlack}};
    for (const auto& c : cases) EXPECT_EQ(spectrumBinColour(c.bin, bands), c.colour) << c.bin;

    // So few bins that the VLF start rounds onto the LF start: no blue bin at all.
    const std::int32_t narrow[4] = {1, 1, 3, 8};
    EXPECT_EQ(spectrumBinColour(1, narrow), kBlack);
    EXPECT_EQ(spectrumBinColour(2, narrow), kRed);
}

// balanceBars leaves out any share below zero and keeps a share of exactly zero. Bars run VLF, LF,
// HF, so LF and HF are always the last two.
TEST(RhythmDebugModel, BalanceShowsABarForEveryShareThatIsNotNegative) {
    struct Case {
        double vlf, lf, hf;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {12.5, 40.0, 20.0, {"VLF", "LF", "HF"}},
        {0.0, 40.0, 20.0, {"VLF", "LF", "HF"}},  // no power in the band is still three bands
        {-1.0, 40.0, 20.0, {"LF", "HF"}},        // two-band mode
        {-1.0, -1.0, -1.0, {}},                  // too short or no variability: nothing to show
    };
    for (const auto& c : cases) {
        TRitmStruc r;
        r.Shares[0] = c.vlf;
        r.Shares[1] = c.lf;
        r.Shares[2] = c.hf;
        const auto bars = balanceBars(r);
        std::vector<std::string> names;
        for (const auto& b : bars) names.push_back(b.name);
        EXPECT_EQ(names, c.names) << c.vlf;
        // Skips the colour checks when only the empty case remains.
        if (bars.size() < 2) continue;
        const TBalanceBar& lf = bars[bars.size() - 2];
        const TBalanceBar& hf = bars.back();
        EXPECT_EQ(lf.colour, kRed);
        EXPECT_EQ(lf.percent, 40.0);
        EXPECT_EQ(hf.colour, kGreen);
        EXPECT_EQ(hf.percent, 20.0);
        if (bars.size() == 3) {
            EXPECT_EQ(bars[0].colour, kBlue);
            EXPECT_EQ(bars[0].percent, c.vlf);
        }
    }
}

TEST(RhythmDebugModel, RhythmogramsAndAxes) {
    auto in = handMadeRecord();
    // One point per interval, pairing its start time with its length. The extra end node at 1750
    // is not among them.
    EXPECT_EQ(sourceRhythmogram(in), (TPointList{{0.0, 800.0}, {800.0, 850.5}, {1650.5, 900.0}}));
    const TPointList interp = interpolatedRhythmogram(in);
    ASSERT_EQ(interp.size(), 8u);
    EXPECT_EQ(interp[0], (std::pair{0.0, 800.0}));
    // Grid point 3 lies at 3 × 250 = 750 ms, with height 850.125 + 1e-5.
    EXPECT_EQ(interp[3], (std::pair{750.0, 850.125 + 1e-5}));
    // The last grid point: 7 × 250 = 1750 ms, and 850.125 − 7 = 843.125.
    EXPECT_EQ(interp[7], (std::pair{1750.0, 843.125}));
    // The axis reaches the extra end point, where the interpolated series ends.
    const TAxisRange x = rhythmogramXAxis(in);
    EXPECT_EQ(x.min, 0.0);
    EXPECT_EQ(x.max, 1750.0);
    // The rhythmogram's vertical range is fixed at 400 to 1500 ms, whatever the record holds.
    EXPECT_EQ(kRhythmogramYAxis.min, 400.0);
    EXPECT_EQ(kRhythmogramYAxis.max, 1500.0);

    EXPECT_EQ(spectrumXAxis().max, 0.4);
    EXPECT_EQ(spectrumYAxis(in).max, 0.001);
    // With a zero power maximum, the axis must still get a positive upper bound so the chart can
    // scale.
    in.ritm.PowerAxis[1] = 0.0;
    EXPECT_GT(spectrumYAxis(in).max, 0.0) << "a flat spectrum still gets a scale";

    const TRhythmDebugInput empty;
    EXPECT_TRUE(interpolatedRhythmogram(empty).empty());
    // Even with no data, the horizontal axis must still span a range with min below max.
    EXPECT_LT(rhythmogramXAxis(empty).min, rhythmogramXAxis(empty).max);
}

TEST(DllDbgForm, OpensModallyWithThreeChartsOfTheRecordAndCloses) {
    ensureApp();
    struct Case {
        bool english;
        const char* caption;
        const char* titles[3];
    };
    const Case cases[] = {
        {false, "Отладка", {"Исходная и интерполированная ритмограммы", "Спектр мощности", "Соотношение мощностей"}},
        {true, "Debug", {"Source and interpolated rythmogram", "Spectrum of power", "Balance of powers"}},
    };
    for (const auto& c : cases) {
        // This folder is never written here, because the save button is not clicked.
        TDllDbgForm form("/nonexistent");
        form.setEnglish(c.english);
        bool seen = false;
        // The callback runs while execute shows the dialog. It inspects the dialog, then closes it
        // so that execute returns.
        whenModal([&](QDialog* w) {
            seen = true;
            EXPECT_EQ(w->windowTitle(), c.caption);
            const char* names[3] = {"Chart", "RChart", "RRChart"};
            int widths[3] = {};
            for (int k = 0; k < 3; ++k) {
                auto* plot = w->findChild<TRhythmPlot*>(names[k]);
                ASSERT_NE(plot, nullptr) << names[k];
                EXPECT_EQ(plot->title(), c.titles[k]);
                // Every character of each title must have a glyph in the chart's font, so the
                // Cyrillic titles are drawn rather than shown as boxes.
                const QFontMetrics fm(plot->font());
                for (QChar ch : plot->title())
                    EXPECT_TRUE(fm.inFont(ch)) << "no glyph for U+" << std::hex << static_cast<int>(ch.unicode());
                widths[k] = plot->width();
            }
            const int third = (widths[0] + widths[1] + widths[2]) / 3;
            // The three charts split the window width evenly, within two pixels to allow for
            // rounding.
            for (int wd : widths) EXPECT_NEAR(wd, third, 2) << "charts share the width in thirds";
            const QFontMetrics fm(w->font());
            for (QChar ch : w->windowTitle()) EXPECT_TRUE(fm.inFont(ch));
            // Rejecting closes the modal dialog the way Esc would, which lets execute return.
            w->reject();  // what Esc does
        });
        form.execute(handMadeRecord());
        EXPECT_TRUE(seen);
        EXPECT_FALSE(form.isVisible());
    }
}

TEST(DllDbgForm, ChartsShowTheSeriesBinsAndBars) {
    ensureApp();
    TDllDbgForm form("/nonexistent");
    auto in = handMadeRecord();
    // fill loads the record into the charts without showing the form, so the axes and series can
    // be read directly.
    form.fill(in);
    auto* chart = form.findChild<TRhythmPlot*>("Chart");
    EXPECT_EQ(chart->yAxis().min, 400.0);
    EXPECT_EQ(chart->yAxis().max, 1500.0);
    EXPECT_EQ(chart->xAxis().max, 1750.0);
    ASSERT_EQ(chart->lines().size(), 2u);
    // The source series is drawn in black under the interpolated one in red, both on the axes
    // above.
    EXPECT_EQ(chart->lines()[0].colour, QColor(Qt::black));
    EXPECT_EQ(chart->lines()[0].points, sourceRhythmogram(in));
    EXPECT_EQ(chart->lines()[1].colour, QColor(Qt::red));
    EXPECT_EQ(chart->lines()[1].points, interpolatedRhythmogram(in));

    auto* rChart = form.findChild<TRhythmPlot*>("RChart");
    EXPECT_EQ(rChart->xAxis().max, 0.4);
    EXPECT_EQ(rChart->yAxis().max, 0.001);
    // The spectrum chart takes the five bin values, the bin step and the band limits directly from
    // the record.
    EXPECT_EQ(rChart->bins().values.size(), 5u);
    EXPECT_EQ(rChart->bins().step, 0.05);
    EXPECT_EQ(rChart->bins().bands[3], 8);

    // Two-band mode: no VLF bar.
    in.ritm.Shares[0] = -1.0;
    form.fill(in);
    auto* rrChart = form.findChild<TRhythmPlot*>("RRChart");
    ASSERT_EQ(rrChart->bars().size(), 2u);
    EXPECT_EQ(rrChart->bars()[0].name, "LF");
    EXPECT_EQ(rrChart->bars()[1].name, "HF");

    // Painting copes with a record without any data.
    form.fill(TRhythmDebugInput{});
    form.show();
    EXPECT_FALSE(form.grab().isNull());
    form.hide();
}

TEST(DllDbgForm, ButtonWritesInterpDtdAndReportsAFolderItCannotWriteTo) {
    ensureApp();
    TempFolder dir("button");
    platform::MessageBoxRecorder boxes;
    const auto in = handMadeRecord();
    // The first folder exists and the second does not, so the same button is tried on a good and a
    // bad target.
    for (const std::string& folder : {dir.str(), dir.str() + "/missing"}) {
        TDllDbgForm form(folder);
        bool openAfterClick = false;
        whenModal([&](QDialog* w) {
            w->findChild<QPushButton*>("SaveInterpBtn")->click();
            // The dialog must stay open after the click, including after the error box for the
            // missing folder.
            openAfterClick = w->isVisible();
            w->reject();
        });
        form.execute(in);
        EXPECT_TRUE(openAfterClick) << folder;
    }
    // Only the existing folder receives the file: 8 bytes times 8 values, 64 bytes.
    EXPECT_EQ(fs::file_size(dir.path / "interp.dtd"), 8 * in.debug.interpolated.size());
    ASSERT_EQ(boxes.boxes().size(), 1u) << "only the missing folder is reported";
    // No language is set on the form, and the message comes out in Russian. The error names the
    // full path of the file that could not be created.
    EXPECT_EQ(boxes.boxes()[0].text, "Не удаётся создать файл \"" + dir.str() + "/missing/interp.dtd\"");
    EXPECT_EQ(boxes.boxes()[0].kind, platform::MessageKind::Error);
}

TEST(EngineWindows, RhythmDebugDumpIsWrittenAfterTheWindowCloses) {
    ensureApp();
    TempFolder dir("engine");
    platform::IniFile ini;
    TEngineWindows windows(ini);
    // Starts as true, so the check below passes only if the callback really ran and found no dump.
    bool dumpWhileOpen = true;
    QString caption;
    whenModal([&](QDialog* w) {
        // Checked while the dialog is still open: the dump must not exist yet.
        dumpWhileOpen = fs::exists(dir.path / "debug.txt");
        caption = w->windowTitle();
        w->reject();
    });
    windows.showRhythmDebug(handMadeRecord(), dir.str(), true);
    EXPECT_EQ(caption, "Debug");
    EXPECT_FALSE(dumpWhileOpen);
    // The file written after closing must equal the dump text built from the same record.
    EXPECT_EQ(readAll(dir.path / "debug.txt"), rhythmDumpText(handMadeRecord()));

    // A dump that cannot be written is reported and the call returns normally.
    platform::MessageBoxRecorder boxes;
    whenModal([](QDialog* w) { w->reject(); });
    // Unlike writeRhythmDump, which throws, showRhythmDebug reports the failure in an error box
    // and returns normally.
    EXPECT_NO_THROW(windows.showRhythmDebug(handMadeRecord(), dir.str() + "/missing", false));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption, "Ошибка");
    EXPECT_NE(boxes.boxes()[0].text.find("/missing/debug.txt"), std::string::npos);
}

// Through the module: with "ShowDbgWindow" on, the end of intake shows the window
// with the measurement's rhythm and writes the dump into the engine's folder.
TEST(StrovelRhythmDebugExport, EndOfIntakeShowsTheWindowThenWritesTheDump) {
    ensureApp();
    TempFolder dir("module");
    // The settings file turns the debug window on. The environment variable below points the
    // loaded module at it.
    const fs::path ini = dir.path / "Strovel.ini";
    {
        std::ofstream f(ini);
        f << "[Settings]\nShowDbgWindow=1\n";
    }
    setenv(api::kSettingsPathVariable, ini.c_str(), 1);
    std::string error;
    // Loads the built module from the build tree. On failure the loader's message is printed with
    // the assertion.
    auto module = platform::Module::load(std::string(BIN_DIR) + "/MODULES/Strovel.so", &error);
    ASSERT_TRUE(module) << error;
    auto startInit = module->resolve<api::StartInit_t>("StartInit");
    auto reset = module->resolve<api::AlgDoer_ResetData_t>("AlgDoer_ResetData");
    auto add = module->resolve<api::AlgDoer_AddData_t>("AlgDoer_AddData");
    auto end = module->resolve<api::AlgDoer_EndDataIntake_t>("AlgDoer_EndDataIntake");
    ASSERT_TRUE(startInit && reset && add && end);
    // Initialises the module before any intake call.
    startInit(0, 0, false, nullptr);

    const auto ecg = testecg::makeEcg(512, 20, {0.8});
    TStreamData data;
    TRitmStruc ritm;
    // Starts a new intake, then passes the whole synthetic ECG in one call.
    reset(&data, 0.0, 20.0, 1.0 / 512, 1.0, {});
    add(ecg.mv.data(), static_cast<std::int32_t>(ecg.mv.size()), &data);
    QString caption;
    int charts = 0;
    bool dumpWhileOpen = true;
    whenModal([&](QDialog* w) {
        caption = w->windowTitle();
        // The module has its own copy of the chart class, so no cast to ours.
        for (const char* name : {"Chart", "RChart", "RRChart"})
            if (auto* c = w->findChild<QWidget*>(name); c && c->inherits("strovel::dialogs::TRhythmPlot")) ++charts;
        dumpWhileOpen = fs::exists(dir.path / "debug.txt");
        w->reject();
    });
    // Ending the intake computes the rhythm into ritm, shows the modal window and then writes the
    // dump.
    end(&data, &ritm);
    // Copies the NN intervals into a vector owned by the test before the module's arrays are
    // released.
    const std::vector<double> nn(ritm.NN.begin(), ritm.NN.end());
    // The arrays were made by the module: let go of them before unloading it.
    ritm = {};
    data = {};
    module.reset();
    // Removes the variable so later tests do not read this temporary settings file.
    unsetenv(api::kSettingsPathVariable);

    EXPECT_EQ(caption, "Отладка");
    EXPECT_EQ(charts, 3);
    EXPECT_FALSE(dumpWhileOpen);
    // More than ten intervals, so matching the dump against them checks a real series and not a
    // trivial one.
    ASSERT_GT(nn.size(), 10u);
    std::istringstream dump(readAll(dir.path / "debug.txt"));
    std::string line;
    std::vector<double> clearRitm;
    bool inSection = false;
    // Every dump line must end in "\r", which is then stripped. Any line starting with "-----"
    // ends the current section, so only the lines under the ClearRitm heading are collected.
    while (std::getline(dump, line)) {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\r');
        line.pop_back();
        if (line.rfind("-----", 0) == 0) inSection = line == "-----Сигнал ClearRitm--------";
        else if (inSection) clearRitm.push_back(std::strtod(line.c_str(), nullptr));
    }
    // Exact equality works because the dump's number format reads back to the identical doubles.
    EXPECT_EQ(clearRitm, nn) << "the measurement's NN series";
}
