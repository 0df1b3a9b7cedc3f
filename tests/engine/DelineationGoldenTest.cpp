// The averaged cycle of a real record against the cardiologists' marks.
// LUDB record 1, lead II (10 s, 500 Hz, resampled to 512 Hz): its annotation file
// marks P, QRS and T onsets, peaks and offsets on every beat. The means over its
// beats are P-Q(R) 142 ms (P onset to QRS onset), QRS 96 ms and Q-T 491 ms
// (computed from 1.ii by bench_delineation and checked by reading the annotation
// times by hand). The engine measures from the Q peak rather than the QRS onset, so
// its P-Q(R) runs a little longer and its QRS a little shorter; 30 ms covers that.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/Morphology.h"
#include "engine/core/TAlgDoer.h"
#include "tools/ecgio/Resample.h"
#include "tools/ecgio/WfdbRecord.h"

using namespace strovel;

TEST(DelineationGolden, LudbRecord1LeadII) {
    auto rec = ecgio::readWfdbRecord(std::string(ECG_OPEN_DIR) + "/ludb/1");
    ASSERT_TRUE(rec.ok()) << rec.error;
    const auto mv = ecgio::resample(rec.value->samplesMv[1], 500.0, 512.0);
    const double dt = 1.0 / 512;
    TEngine e;
    TStreamData d;
    TRitmStruc ritm;
    e.doer.reset(d, 0.0, mv.size() * dt, dt, 1.0, {});
    for (std::size_t at = 0; at < mv.size(); at += 5)
        e.doer.addData(mv.data() + at, static_cast<int>(std::min<std::size_t>(5, mv.size() - at)), d);
    e.doer.endDataIntake(d, ritm);
    ASSERT_TRUE(e.doer.additionalParametersAvailable());

    const TCycle& av = e.marker.averagedCycle();
    // The marks come in wave order.
    EXPECT_LT(av.Points[cpP], av.Points[cpQ]);
    EXPECT_LT(av.Points[cpQ], av.Points[cpR]);
    EXPECT_LT(av.Points[cpR], av.Points[cpS]);
    EXPECT_LT(av.Points[cpS], av.Points[cpT]);
    EXPECT_EQ(av.TKind, tkPositive);

    const double meanRR = 1000.0 * dt * (d.RRs[d.RRCount - 1].RPos - d.RRs[0].RPos) / (d.RRCount - 1);
    const auto v = computeMorphology(av, dt, meanRR, true).values.Values;
    ASSERT_TRUE(v[apPQInterval] && v[apQRS] && v[apQTInterval]);
    EXPECT_NEAR(*v[apPQInterval] * 1000, 142, 30);
    EXPECT_NEAR(*v[apQRS] * 1000, 96, 30);
    EXPECT_NEAR(*v[apQTInterval] * 1000, 491, 30);
}
