#pragma once
// Selection of cardiocycles: finds a reference cycle (by learning over the first
// cycles, or quickly from a few very similar ones), classifies every complete cycle
// by its correlation with the reference, and averages the accepted cycles.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/CycleComparison.h"
#include "engine/core/EngineSettings.h"
#include "engine/core/WaveMarking.h"
#include "engine/records/Records.h"

namespace strovel {

class TParamsManager;

using TNotifier = std::function<void(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)>;

class TCycleMarker {
public:
    explicit TCycleMarker(TParamsManager& params, const TSelectionSettings& s = {},
                          const TMarkingSettings& m = {})
        : params_(params), settings_(s), marking_(m) {}

    const TSelectionSettings& settings() const { return settings_; }
    void setSettings(const TSelectionSettings& s) { settings_ = s; }
    const TMarkingSettings& markingSettings() const { return marking_; }
    void setMarkingSettings(const TMarkingSettings& m) { marking_ = m; }
    void setNotifier(TNotifier n) { notify_ = std::move(n); }
    void setBoxSink(TBoxSink box) { box_ = std::move(box); }

    void reset();
    // After a new R-R record (final: end of intake, when fewer cycles than the
    // learning size may serve for learning).
    void update(const TStreamData& data, bool final, double dt);
    // Builds the averaged cycle from the reference and accepted cycles.
    void average(const TStreamData& data, double dt);

    bool referenceFound() const { return referenceFound_; }
    double referenceThreshold() const { return referenceThreshold_; }
    const std::vector<double>& referenceSamples() const { return reference_; }
    int acceptedCount() const { return accepted_; }
    int discardedCount() const { return discarded_; }
    const TCycle& averagedCycle() const { return averaged_; }
    void setAveragedTKind(std::uint8_t kind) { averaged_.TKind = kind; }

private:
    void markSegments(const TStreamData& data, int g, double dt);
    void learn(const TStreamData& data, int first, int count, bool requireAll);
    void takeReference(const TStreamData& data, int cycle, std::vector<double> row, int count);
    void classify(const TStreamData& data, int h);

    TParamsManager& params_;
    TSelectionSettings settings_;
    TMarkingSettings marking_;
    TNotifier notify_;
    TBoxSink box_;

    int accepted_ = 0;
    int discarded_ = 0;
    bool referenceFound_ = false;
    double referenceThreshold_ = -1.0;
    std::vector<double> reference_;
    TTemplate referenceTemplate_;
    std::vector<std::vector<double>> prepared_;
    std::vector<double> current_;
    TCycle averaged_;
};

}  // namespace strovel
