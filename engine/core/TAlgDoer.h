#pragma once
// The stream driver: turns samples into R peaks, R-R records and cycles while they
// arrive, and at the end of intake into an averaged cycle and rhythm results.
#include <deque>
#include <utility>

#include "engine/core/TCycleMarker.h"
#include "engine/core/TParamsManager.h"
#include "engine/core/TPreprocessor.h"
#include "engine/core/TRitmManager.h"
#include "engine/records/Messages.h"
#include "engine/records/Records.h"

namespace strovel {

// An R reported by the detector, moved by at most one sample towards a larger
// neighbour in the processed signal (the left one first). Samples from `count` on
// have not arrived.
int refineRPeak(const TDynArrDbl& processed, int r, int count);

class TAlgDoer {
public:
    TAlgDoer(TPreprocessor& pre, TCycleMarker& marker, TParamsManager& params, TRitmManager& ritm)
        : pre_(pre), marker_(marker), params_(params), ritm_(ritm) {}

    void setNotifier(TNotifier n) { notify_ = std::move(n); }
    void setAnalyseNegT(bool on) { analyseNegT_ = on; }
    bool analyseNegT() const { return analyseNegT_; }

    void reset(TStreamData& caller, double startDelay, double duration, double samplePeriod, double scale,
               TNotifyMethod onSample);
    int addData(const double* samples, int count, TStreamData& caller);
    void endDataIntake(TStreamData& caller, TRitmStruc& ritm);
    // Gives the caller's record the engine's arrays and counts.
    void refresh(TStreamData& caller) const;

    const TStreamData& data() const { return data_; }
    double samplePeriod() const { return dt_; }
    double scale() const { return scale_; }
    int processedUpTo() const { return processedUpTo_; }
    bool additionalParametersAvailable() const { return addParamsAvailable_; }
    int infarctStatus() const { return infarctStatus_; }
    // Samples of this measurement that were no usable number (not finite, or beyond
    // any recorder's range); each was taken as the last usable sample.
    int unusableSamples() const { return unusable_; }
    void setInfarctStatus(int s) { infarctStatus_ = s; }

private:
    void smooth(bool newR);
    void cursorStep(TStreamData& caller);
    bool newRRRecord(int r, std::pair<int, int> zone);
    void keepZone(std::pair<int, int> zone);
    void measuredCyclePass();
    void notify(unsigned msg, std::uintptr_t w, std::intptr_t l) const {
        if (notify_) notify_(msg, w, l);
    }

    TPreprocessor& pre_;
    TCycleMarker& marker_;
    TParamsManager& params_;
    TRitmManager& ritm_;
    TNotifier notify_;
    bool analyseNegT_ = true;

    TStreamData data_;
    double startDelay_ = 0.0;
    double duration_ = 0.0;
    double dt_ = 1.0 / 512;
    double scale_ = 1.0;
    TNotifyMethod onSample_;
    // An R the detector reported and the cursor has not reached yet, with the
    // heuristic smoothing zone of the interval that begins at it once that is known.
    struct TPendingR {
        int r;
        std::pair<int, int> zone{-1, -1};
    };
    std::deque<TPendingR> pendingR_;
    int newestRecordR_ = -1;  // detected index of the R of the newest R-R record
    int lastR_ = -1;
    int previousR_ = -1;
    int processedUpTo_ = 0;
    int scaledUpTo_ = 0;  // Processed is scaled below this index (heuristic and no smoothing)
    bool rDetected_ = false;
    bool heuristicRan_ = false;
    bool addParamsAvailable_ = false;
    int infarctStatus_ = 0;
    int measureScanFrom_ = 0;
    double lastUsable_ = 0.0;
    int unusable_ = 0;
};

// The five objects of one engine, wired together.
struct TEngine {
    explicit TEngine(const TEngineSettings& s = {});
    void applySettings(const TEngineSettings& s);
    TEngineSettings collectSettings() const;

    TPreprocessor preprocessor;
    TParamsManager params;
    TCycleMarker marker;
    TRitmManager ritm;
    TAlgDoer doer;
};

}  // namespace strovel
