// Draws the signal viewer with a 12-lead source into the PNG named on the command line:
// LUDB record 1 (12 leads, 500 Hz) repeated for 20 minutes, its beats from the lead II
// annotations with the heart rate of the interval before each.
// Run with QT_QPA_PLATFORM=offscreen on a machine without a display.
// The WFDB readers first: their field "signals" must not meet Qt's keyword macro.
#include "tools/ecgio/WfdbAnnotation.h"
#include "tools/ecgio/WfdbRecord.h"

#include "recorder/data/EcgSignal.h"
#include "recorder/ui/viewer/TcvSignalEditor.h"

#include <QApplication>
#include <QImage>

#include <cmath>
#include <cstdio>

using namespace kelvor;

namespace {

class TTiledSignal : public TEcgSignal {
public:
    std::vector<std::vector<std::int32_t>> Leads;  // one tile per lead
    std::vector<TBeat> Beats;
    std::int64_t Length = 0;
    double Rate = 500;

    int EcgChannelCount() const override { return int(Leads.size()); }
    std::int64_t EcgLength() const override { return Length; }
    double OneMillivoltValue() const override { return 204800; }
    double EcgMeasFreq() const override { return Rate; }
    TEcgLeadSystem EcgLeadSystem() const override { return esMonopolar; }
    bool Flip() const override { return false; }
    std::vector<std::int32_t> GetEcgChannelBuf(int channel, std::int64_t start, std::int64_t length) override
    {
        std::vector<std::int32_t> out;
        if (channel < 0 || channel >= int(Leads.size()) || start < 0)
            return out;
        const auto& tile = Leads[std::size_t(channel)];
        for (std::int64_t t = start; t < std::min(Length, start + length); ++t)
            out.push_back(tile[std::size_t(t % std::int64_t(tile.size()))]);
        return out;
    }
    std::vector<TBeat> GetBeatChannelBuf(std::int64_t start, std::int64_t length) override
    {
        std::vector<TBeat> out;
        for (const TBeat& b : Beats)
            if (b.Time >= start && b.Time <= start + length)
                out.push_back(b);
        return out;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: viewer_screenshot OUT.png\n");
        return 2;
    }
    const std::string record = std::string(ECG_OPEN_DIR) + "/ludb/1";
    const auto rec = ecgio::readWfdbRecord(record);
    const auto ann = ecgio::readWfdbAnnotations(record + ".ii");
    if (!rec.ok() || !ann.ok()) {
        std::fprintf(stderr, "%s\n", (rec.error + ann.error).c_str());
        return 1;
    }
    // LUDB marks each wave with "(", the peak and ")"; the peaks coded "N" are the R waves.
    // The first and last beats are not annotated, so the tile runs from the first annotated
    // R wave to the last, and the copies join without a pause.
    std::vector<std::int64_t> r;
    for (const auto& a : *ann.value)
        if (a.code == ecgio::wfdbcode::Normal)
            r.push_back(a.sample);
    if (r.size() < 3) {
        std::fprintf(stderr, "too few beats in %s.ii\n", record.c_str());
        return 1;
    }
    TTiledSignal src;
    src.Rate = rec.value->header.fsHz;
    for (const auto& lead : rec.value->samplesMv) {
        std::vector<std::int32_t> tile;
        for (std::int64_t t = r.front(); t < r.back(); ++t)
            tile.push_back(std::int32_t(std::lround(lead[std::size_t(t)] * 204800)));
        src.Leads.push_back(std::move(tile));
    }
    const std::int64_t tile = r.back() - r.front();
    src.Length = std::int64_t(src.Rate) * 60 * 20;
    for (std::int64_t base = 0; base < src.Length; base += tile)
        for (std::size_t i = 0; i + 1 < r.size(); ++i) {
            const std::int64_t rr = i > 0 ? r[i] - r[i - 1] : r.back() - r[r.size() - 2];
            // A slow swing of the rate so the strip has a course to show.
            const double swing = 1.0 + 0.12 * std::sin(double(base) / double(src.Rate) / 90.0);
            const double rrMs = double(rr) * 1000.0 / src.Rate / swing;
            src.Beats.push_back({std::int32_t((base + r[i] - r.front()) * 1000 / std::int64_t(src.Rate)),
                                 std::int32_t(std::lround(60000.0 / rrMs))});
        }

    QApplication app(argc, argv);
    TcvSignalEditor ed;
    ed.resize(1280, 900);
    ed.show();
    app.processEvents();
    ed.SetEcgProcessor(&src);
    ed.SetStartTime(QDateTime(QDate(2026, 12, 1), QTime(9, 41, 12)));
    ed.SetGainStep(0);  // 5 mm/mV keeps twelve leads apart
    ed.SetShowBeatMarkers(true);
    ed.SetFlipVisible(true);
    ed.SetMarkerTimeCount(std::int64_t(src.Rate) * (4 * 60 + 2));
    app.processEvents();
    const QImage img = ed.grab().toImage();
    ed.SetEcgProcessor(nullptr);
    return img.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
