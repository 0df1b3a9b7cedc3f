#include "engine/core/TAlgDoer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Numeric.h"

namespace strovel {

namespace {
// Input units beyond this are no signal: a recorder gives at most a few thousand mV
// in counts of at least a microvolt, and sums of whole lines must stay finite.
constexpr double kLargestSample = 1e12;
}  // namespace

int refineRPeak(const TDynArrDbl& p, int r, int count) {
    if (r >= 1 && p[r - 1] > p[r]) return r - 1;
    if (r + 1 < count && p[r + 1] > p[r]) return r + 1;
    return r;
}

void TAlgDoer::reset(TStreamData& caller, double startDelay, double duration, double samplePeriod, double scale,
                     TNotifyMethod onSample) {
    startDelay_ = startDelay;
    duration_ = duration;
    dt_ = samplePeriod;
    scale_ = scale;
    onSample_ = onSample;
    // A period or duration that is not a positive number reserves nothing, so
    // nothing can be taken in.
    const bool usable = std::isfinite(samplePeriod) && samplePeriod > 0 && std::isfinite(duration) && duration > 0;
    const std::size_t n = usable ? static_cast<std::size_t>(std::max(0, samplesOf(duration, samplePeriod))) : 0;
    const std::size_t beats = usable ? static_cast<std::size_t>(roundInt(duration / (1.0 / 3.0)) + 1) : 0;
    data_ = TStreamData{};
    data_.Signal = TDynArrDbl(n);
    data_.Filtered = TDynArrDbl(n);
    data_.Processed = TDynArrDbl(n);
    data_.Beats = TDynArrBeatData(n);
    data_.RRs = TDynArrRR(beats);
    data_.Cycles = TDynArrCycle(beats);
    pendingR_.clear();
    newestRecordR_ = -1;
    lastUsable_ = 0.0;
    unusable_ = 0;
    lastR_ = previousR_ = -1;
    rDetected_ = heuristicRan_ = addParamsAvailable_ = false;
    infarctStatus_ = 0;
    measureScanFrom_ = 0;
    scaledUpTo_ = 0;
    marker_.reset();
    params_.reset(static_cast<int>(beats));
    pre_.reset(usable ? samplesOf(startDelay, samplePeriod) : 0, usable ? samplePeriod : 1.0);
    processedUpTo_ = pre_.margin();
    caller = data_;
}

void TAlgDoer::refresh(TStreamData& caller) const {
    if (!caller.Signal.sharesWith(data_.Signal) || !caller.RRs.sharesWith(data_.RRs) ||
        !caller.Cycles.sharesWith(data_.Cycles)) {
        caller = data_;
        return;
    }
    caller.SamplesCount = data_.SamplesCount;
    caller.AnalysedCount = data_.AnalysedCount;
    caller.RRCount = data_.RRCount;
    caller.CyclesCount = data_.CyclesCount;
}

int TAlgDoer::addData(const double* samples, int count, TStreamData& caller) {
    const int capacity = static_cast<int>(data_.Signal.size());
    const int take = samples ? std::clamp(count, 0, capacity - data_.SamplesCount) : 0;
    for (int k = 0; k < take; ++k) {
        const int i = data_.SamplesCount;
        // One NaN or infinity, or a value so large that the running sums overflow,
        // would stay in every sum and silence the rest of the recording: it is taken
        // as the last usable sample, and counted.
        double x = samples[k];
        if (std::isfinite(x) && std::fabs(x) <= kLargestSample) {
            lastUsable_ = x;
        } else {
            x = lastUsable_;
            ++unusable_;
        }
        data_.Signal[i] = x;
        const double f = pre_.filter(i, x);
        data_.Filtered[i] = f;
        data_.Processed[i] = f;
        const TDetection det = pre_.detect(i, f, scale_);
        data_.Beats[i] = TBeatData{det.threshold, det.feature};
        bool newR = false;
        if (det.found) {
            const int r = det.rIndex;
            if (pendingR_.empty() || (r - pendingR_.back().r) * dt_ >= 1.0 / 3.0) {
                pendingR_.push_back({r});
                previousR_ = lastR_;
                lastR_ = r;
                newR = true;
            }
        }
        ++data_.SamplesCount;
        smooth(newR);
        if (newR) rDetected_ = true;
        cursorStep(caller);
    }
    refresh(caller);
    return capacity - data_.SamplesCount;
}

void TAlgDoer::smooth(bool newR) {
    const int s = data_.SamplesCount;
    const int i = s - 1;
    auto followInput = [&] {
        // Every sample since the last smoothed stretch is scaled, not only the newest:
        // in a pause the index moves over samples that arrived before it began to follow.
        for (int k = std::max(scaledUpTo_, 0); k <= i; ++k) data_.Processed[k] = data_.Filtered[k] * scale_;
        scaledUpTo_ = i + 1;
        processedUpTo_ = std::max(1, roundInt(s - 2.5 / dt_));
    };
    switch (pre_.settings().smoothingMode) {
        case TSmoothingMode::Adaptive:
            if (pre_.adaptiveBlockDue(s)) {
                pre_.adaptiveBlock(data_.Filtered.data(), s, processedUpTo_, data_.Processed.data(), scale_);
                notify(kMsgProcessed, 2, s);
            }
            break;
        case TSmoothingMode::Heuristic:
            // Runs only on an R the driver kept: a dropped report would smooth the
            // same stretch twice and push the processed-up-to index past it.
            if (newR && rDetected_ && previousR_ >= 0) {
                const auto zone = pre_.heuristicBlock(data_.Filtered.data(), s, lastR_, previousR_, processedUpTo_,
                                                      data_.Processed.data(), scale_);
                // The index grows by the R-R interval; after a pause longer than the
                // 2.5 s follow-up that would reach past the newest R, into samples that
                // are neither smoothed nor scaled yet.
                processedUpTo_ = std::min(processedUpTo_, lastR_);
                scaledUpTo_ = std::max(scaledUpTo_, lastR_);
                keepZone(zone);
                heuristicRan_ = true;
                notify(kMsgProcessed, 2, s);
            }
            if (!heuristicRan_ || s - processedUpTo_ > 2.5 / dt_) followInput();
            break;
        case TSmoothingMode::None:
            followInput();
            notify(kMsgProcessed, 2, s);
            break;
    }
}

void TAlgDoer::cursorStep(TStreamData& caller) {
    if (data_.AnalysedCount >= processedUpTo_) return;
    // An R the cursor has reached becomes a record. ("Reached or passed": should
    // an R ever be reported behind the cursor, it must not block all later ones.)
    if (!pendingR_.empty() && pendingR_.front().r + 1 <= data_.AnalysedCount) {
        const TPendingR pending = pendingR_.front();
        pendingR_.pop_front();
        const int r = refineRPeak(data_.Processed, pending.r, data_.SamplesCount);
        if (newRRRecord(r, pending.zone)) newestRecordR_ = pending.r;
    }
    refresh(caller);
    if (onSample_.Code) onSample_.Code(onSample_.Data);
    ++data_.AnalysedCount;
}

// The zone lies between the previous R and the newest one, so it belongs to the
// record of the previous R. That record may not exist yet (the cursor has not reached
// its R) or may already exist (an interval longer than the cursor's 2.5 s lag).
void TAlgDoer::keepZone(std::pair<int, int> zone) {
    if (pendingR_.size() >= 2 && pendingR_[pendingR_.size() - 2].r == previousR_) {
        pendingR_[pendingR_.size() - 2].zone = zone;
    } else if (data_.RRCount > 0 && newestRecordR_ == previousR_) {
        TRRRecord& rec = data_.RRs[data_.RRCount - 1];
        rec.SmoothBegin = zone.first;
        rec.SmoothEnd = zone.second;
    }
}

bool TAlgDoer::newRRRecord(int r, std::pair<int, int> zone) {
    const int k = data_.RRCount;
    // More R peaks than the reserved three per second cannot be stored.
    if (k >= static_cast<int>(data_.RRs.size())) return false;
    TRRRecord rec;
    rec.RPos = r;
    rec.SmoothBegin = zone.first;
    rec.SmoothEnd = zone.second;
    data_.RRs[k] = rec;
    data_.RRCount = k + 1;
    if (data_.RRCount >= 2) {
        const int prevR = data_.RRs[k - 1].RPos;
        TCycle cyc;
        cyc.Start = prevR + roundInt((r - prevR) * 60.0 / 100.0);
        cyc.Points[cpR] = r - cyc.Start;
        const int c = data_.CyclesCount;
        data_.Cycles[c] = cyc;
        data_.CyclesCount = c + 1;
        if (c >= 1) {
            TCycle& before = data_.Cycles[c - 1];
            before.HeartRate = 60.0 / ((cyc.Start - before.Start) * dt_);
        }
    }
    marker_.update(data_, false, dt_);
    measuredCyclePass();
    return true;
}

void TAlgDoer::measuredCyclePass() {
    // Cycles below measureScanFrom_ are settled: measured, or classified and marked
    // in a way that can no longer change.
    for (int c = measureScanFrom_; c + 1 < data_.CyclesCount; ++c) {
        TCycle& cyc = data_.Cycles[c];
        const bool settled = cyc.Classified && data_.RRs[c + 1].MorfDone;
        if (settled && c == measureScanFrom_) ++measureScanFrom_;
        if (!cyc.Classified || cyc.Measured || cyc.Points[cpS] < 0) continue;
        if (cyc.CycleStatus != csReference && cyc.CycleStatus != csAccepted) continue;
        if (cyc.TKind != tkPositive && !(analyseNegT_ && cyc.TKind == tkNegative)) continue;
        const int next = data_.Cycles[c + 1].Start;
        params_.measure(data_.Processed, cyc.Start, cyc.TKind, c, dt_, cyc.IsoAfter, cyc.IsoAfterFound != 0, next,
                        cyc.Points[cpT], cyc.Points[cpS]);
        cyc.Measured = 1;
        if (cyc.TKind == tkPositive || analyseNegT_) {
            CycleInfo info;
            info.IsReference = cyc.CycleStatus == csReference ? 1 : 0;
            info.Length = next - cyc.Start;
            info.AnalysedBeyond = data_.AnalysedCount - next;
            info.CyclesLeft = data_.CyclesCount - c;
            info.CycleIndex = c;
            notify(kMsgCycleMeasured, reinterpret_cast<std::uintptr_t>(&info), 0);
        }
    }
}

void TAlgDoer::endDataIntake(TStreamData& caller, TRitmStruc& ritm) {
    marker_.update(data_, true, dt_);
    measuredCyclePass();
    if (marker_.referenceFound()) {
        marker_.average(data_, dt_);
        const TCycle& av = marker_.averagedCycle();
        const int len = static_cast<int>(av.Samples.size());
        for (int selector = 0; selector <= 1; ++selector)
            params_.measure(av.Samples, 0, selector, -1, dt_, av.IsoBefore, av.IsoBeforeFound != 0, len,
                            av.Points[cpT], av.Points[cpS]);
        params_.setTModeFromAveraged(av);
        marker_.setAveragedTKind(params_.tMode());
        addParamsAvailable_ = true;
    }
    refresh(caller);
    ritm_.compute(data_.RRs, data_.RRCount, dt_, ritm);
}

TEngine::TEngine(const TEngineSettings& s)
    : preprocessor(s.preprocessing),
      marker(params, s.selection, s.marking),
      ritm(s.rhythm),
      doer(preprocessor, marker, params, ritm) {}

void TEngine::applySettings(const TEngineSettings& s) {
    preprocessor.setSettings(s.preprocessing);
    marker.setSettings(s.selection);
    marker.setMarkingSettings(s.marking);
    ritm.setSettings(s.rhythm);
}

TEngineSettings TEngine::collectSettings() const {
    return {preprocessor.settings(), marker.markingSettings(), marker.settings(), ritm.settings()};
}

}  // namespace strovel
