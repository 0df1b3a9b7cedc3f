// A record file written by the file recorder's code, opened and shown by the viewer: its
// length, leads, calibrated traces and beats reach the screen through the source interface.
#include "recorder/files/BsecRecordFile.h"
#include "recorder/ui/viewer/HrView.h"
#include "recorder/ui/viewer/SignalGraphPanel.h"
#include "recorder/ui/viewer/TcvSignalEditor.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kelvor;

TEST(RecordFileView, AWrittenRecordShowsItsLeadsAndBeats)
{
    static int argc = 1;
    static char name[] = "record-file-view-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path path = dir.filePath("view.bse").toStdString();
    constexpr int kRate = 250, kLeads = 12, kFrames = kRate * 20;
    {
        TBsecRecordFile f(path, rfmWrite);
        f.SetEcgChannelCount(kLeads);
        f.SetEcgMeasFreq(kRate);
        f.SetOneMillivoltValue(204800.0);
        f.SetEcgLeadSystem(esMonopolar);
        f.SetReconstructionMethod(rmIiiAvDrop);
        f.UpdateHeader();
        // Lead I at 1 mV, everything else flat.
        std::vector<std::vector<std::int32_t>> chunk(kLeads, std::vector<std::int32_t>(100, 0));
        chunk[0].assign(100, 204800);
        for (int t = 0; t < kFrames; t += 100) {
            ASSERT_TRUE(f.AddEcgChannelData(chunk, t, 100));
            const TBeat beat{t * 1000 / kRate + 200, 75};
            f.AddBeatsData(&beat, 1);
        }
        f.Close();
    }
    TBsecRecordFile file(path, rfmRead);
    ASSERT_EQ(file.EcgLength(), kFrames);

    TcvSignalEditor ed;
    ed.resize(1000, 600);
    ed.show();
    QApplication::processEvents();
    ed.SetEcgProcessor(&file);
    EXPECT_EQ(ed.GetRangeTimeCount(), kFrames);
    EXPECT_EQ(ed.ShownChannels().size(), 12u);
    EXPECT_EQ(ed.HrView()->Beats().size(), std::size_t(kFrames / 100));
    EXPECT_EQ(ed.HrView()->AxisMax(), 105) << "75 + 25 = 100, plus 5";

    ed.SetViewMode(evmThree);  // rows tall enough for 1 mV
    TcvSignalGraphPanel& g = *ed.GraphPanel();
    const QImage img = g.Render();
    // File units are live units / 50, and the file's millivolt value follows: still 35 pixels.
    EXPECT_EQ(img.pixel(500, g.Baseline(0) - 35) & 0xFFFFFF, 0x000097u);
    EXPECT_EQ(img.pixel(500, g.Baseline(1)) & 0xFFFFFF, 0x000097u);
    EXPECT_EQ(img.pixel(500, g.Baseline(2) + 35) & 0xFFFFFF, 0x000097u) << "III = II - I";
    ed.SetEcgProcessor(nullptr);
}
