// The live data processor shown by the viewer through the source interface, fed with ECG
// data replies: the newest data at the right edge, nothing before sample 0, a gap in the
// stream breaking the traces.
#include "recorder/data/BufEcgDataProcessor.h"
#include "recorder/protocol/Bytes.h"
#include "recorder/ui/viewer/HrView.h"
#include "recorder/ui/viewer/SignalGraphPanel.h"
#include "recorder/ui/viewer/TcvSignalEditor.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace kelvor;

namespace {

void EnsureApp()
{
    static int argc = 1;
    static char name[] = "sources-view-test";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance())
        new QApplication(argc, argv);
}

bool ColumnHasTrace(const QImage& img, int x)
{
    for (int y = 0; y < img.height(); ++y)
        if ((img.pixel(x, y) & 0xFFFFFF) == 0x000097u)
            return true;
    return false;
}

// An ECG data reply of the two-channel monopolar mode: every frame (w0, w1) around 0x8000.
TEcgDataCmdRsp Reply(std::uint32_t start, int frames, int w0, int w1)
{
    constexpr std::size_t kEvents = 60, kData = 100;
    TEcgDataCmdRsp h;
    h.T = std::uint8_t(0x83 + em2Mch);
    h.StartSample = start;
    h.HeartRate = 75;
    h.HR_Events_Offset = kEvents;
    h.ECG_Data_Offset = kData;
    h.ECG_Data_Cnt = std::uint16_t(frames);
    Bytes rec;
    h.WriteHeader(rec);
    ByteWriter w(rec);
    rec.resize(kData, 0);
    for (int i = 0; i < frames; ++i) {
        w.u16(std::uint16_t(0x8000 + w0));
        w.u16(std::uint16_t(0x8000 + w1));
    }
    return TEcgDataCmdRsp::Read(rec, 0);
}

}  // namespace

TEST(LiveSourceView, LiveProcessorEndsAtTheRightEdgeAndItsGapsBreakTheTraces)
{
    EnsureApp();
    TBufEcgDataProcessor live;  // 250 Hz, two recorded channels, six leads
    for (std::uint32_t t = 0; t < 1000; t += 250)
        live.AddSamples(Reply(t, 250, 4096, 0));  // lead I at 1 mV with gain code 1
    live.AddSamples(Reply(1500, 500, 4096, 0));   // 500 samples missing
    ASSERT_EQ(live.EcgLength(), 2000);

    TcvSignalEditor ed;
    ed.resize(1000, 600);
    ed.show();
    QApplication::processEvents();
    ed.SetEcgProcessor(&live);
    ed.SetFTMode(true);
    ed.SetFuncTestStartOffset(-ed.GetLineLengthInTimeCount());
    ed.SetMarkerTimeCount(live.EcgLength());  // the screen runs from -800 to 1999
    EXPECT_EQ(ed.ShownChannels().size(), 6u);

    TcvSignalGraphPanel& g = *ed.GraphPanel();
    const QImage img = g.Render();
    const int y = g.Baseline(0) - 35;
    EXPECT_FALSE(ColumnHasTrace(img, 100)) << "nothing before the first sample";
    // Columns sit at absolute sample positions: x of sample 0 is -floor(-800 p).
    EXPECT_EQ(img.pixel(286, y) & 0xFFFFFF, 0x000097u) << "sample 0 at ceil(800 p)";
    EXPECT_NE(img.pixel(285, y) & 0xFFFFFF, 0x000097u);
    EXPECT_EQ(img.pixel(600, y) & 0xFFFFFF, 0x000097u);
    EXPECT_FALSE(ColumnHasTrace(img, 730)) << "the missing samples break every lead";
    EXPECT_EQ(img.pixel(999, y) & 0xFFFFFF, 0x000097u) << "the newest sample at the right edge";
    ed.SetEcgProcessor(nullptr);
}

