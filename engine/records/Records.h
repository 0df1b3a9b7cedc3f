#pragma once
// Records that cross the boundary between the engine and the application.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/records/DynArr.h"

namespace strovel {

struct TBeatData {
    double Threshold = 0.0;  // detector threshold at this sample, detector units
    double Feature = 0.0;    // detector feature at this sample
};

// Peak marks of an R-R record, sample offsets from its R peak.
enum TRRMark : int { rmR = 0, rmS = 1, rmUnused = 2, rmT = 3, rmP = 4, rmQ = 5 };
// Isoline crossings ("strokes") of an R-R record.
enum TStroke : int { skEndR = 0, skStartT = 1, skEndT = 2, skStartP = 3, skEndP = 4, skStartNextR = 5 };

// One R peak and the marks of the R-to-R segment that begins at it.
struct TRRRecord {
    std::int32_t RPos = 0;
    std::uint8_t Reserved[2] = {0, 0};
    std::uint8_t MorfDone = 0;  // wave marking of the segment has been done
    double ReservedD = -1.0;
    std::int32_t SmoothBegin = -1;  // heuristic smoothing zone up to the next R
    std::int32_t SmoothEnd = -1;
    std::int32_t Marks[6] = {-1, -1, -1, -1, -1, -1};  // TRRMark order
    std::uint8_t IsoFound = 0;
    double IsoLevel = 0.0;
    // k > 0: crossing between samples k-2 and k-1; -k: estimate at sample k-1; 0: none.
    std::int32_t Strokes[6] = {0, 0, 0, 0, 0, 0};
    double StrokeTimes[6] = {0, 0, 0, 0, 0, 0};  // seconds from this R peak, 0 when none
};

// Wave points of a cycle, sample offsets from the cycle start.
enum TCyclePoint : int { cpP = 0, cpQ = 1, cpR = 2, cpS = 3, cpUnused = 4, cpT = 5 };
// Isoline crossing times of a cycle, seconds from the cycle start.
enum TCycleTime : int { ctStartP = 0, ctEndP = 1, ctStartR = 2, ctEndR = 3, ctStartT = 4, ctEndT = 5 };
enum TCycleStatus : std::uint8_t { csUnclassified = 0, csReference = 1, csAccepted = 2, csDiscarded = 3 };
enum TTKind : std::uint8_t { tkPositive = 0, tkNegative = 1, tkNotFound = 2 };

// One cardiocycle: from 60 % of the preceding R-R interval, holding one R peak.
// The averaged cycle has the same layout and carries its samples.
struct TCycle {
    std::int32_t Start = 0;
    std::int32_t Points[6] = {-1, -1, -1, -1, -1, -1};  // TCyclePoint order
    double Times[6] = {0, 0, 0, 0, 0, 0};               // TCycleTime order
    double Levels[6] = {0, 0, 0, 0, 0, 0};              // isoline level of each crossing
    std::uint8_t CycleStatus = csUnclassified;
    std::uint8_t Classified = 0;
    std::uint8_t Measured = 0;
    double Korrelation = 0.0;
    double HeartRate = 0.0;  // beats per minute
    std::uint8_t IsoBeforeFound = 0;
    double IsoBefore = 0.0;
    std::uint8_t IsoAfterFound = 0;
    double IsoAfter = 0.0;
    std::uint8_t TKind = tkPositive;
    TDynArrDbl Samples;  // averaged cycle only
};

// What notification 0x1409 points to.
struct CycleInfo {
    std::uint8_t IsReference = 0;
    std::int32_t Length = 0;          // samples
    std::int32_t AnalysedBeyond = 0;  // samples analysed beyond the cycle's end
    std::int32_t CyclesLeft = 0;      // cycles still to scan in this pass, this one included
    std::int32_t CycleIndex = 0;
};

constexpr std::int32_t kWindowTextColour = static_cast<std::int32_t>(0x80000008);

struct TParamStruc {
    double Value = 0.0;
    std::string Name;
    std::int32_t Colour = kWindowTextColour;
};

struct TDiagnStruc {
    std::string Title;
    TDynArr<std::string> Lines;
    std::int32_t Colour = kWindowTextColour;
    std::int32_t Level = 3;  // 1..5, far below the norm .. far above it
};

// A negative share (-1.0) is absent: VLF in two-band mode, and all three when the
// rhythm is too short for its spectrum to resolve the bands or has no variability.
// The parameters LFn, HFn and LF/HF are then -1.0 (absent) as well.
struct TRitmStruc {
    TDynArrDbl NN;     // ms, after artefact correction
    TDynArrDbl NNRaw;  // ms, before correction
    double Histogram[28] = {};
    TDynArrDbl Spectrum;
    double BinWidth = 0.0;  // Hz
    std::int32_t BandIndex[4] = {0, 0, 0, 0};
    double PowerAxis[2] = {0, 0};
    double FreqAxis[2] = {0, 0.4};
    double Shares[3] = {0, 0, 0};  // VLF, LF, HF percent; negative: absent (above)
    TDynArr<TParamStruc> Params;
    TDynArr<TDiagnStruc> Diagnoses;
    std::uint8_t Corrected = 0;
};

// The 18 optional values of the averaged cycle.
enum TAddParam : int {
    apSTOffset, apPDuration, apPQSegment, apRDuration, apSTSegment, apTDuration,
    apPAmplitude, apQAmplitude, apRAmplitude, apSAmplitude, apTAmplitude,
    apPQInterval, apQTInterval, apQTCorrected, apQRS, apQRRatio, apPRAreaRatio, apTRAreaRatio,
    apCount
};

struct TAddParameters {
    std::array<std::optional<double>, apCount> Values{};
};

// One measured cycle's S-T trajectory and T-wave symmetry.
struct TST {
    TDynArrDbl X;  // smoothed derivative
    TDynArrDbl Y;  // smoothed signal
    std::int32_t StartIndex = 0;
    std::int32_t TPeakIndex = 0;
    std::uint8_t IsoValid = 0;
    double IsoLevel = 0.0;
    std::int32_t FallIndex = 0;
    std::int32_t RiseIndex = 0;
    double Symmetry = 0.0;
    std::int32_t CycleIndex = -1;
    double RunningMean = 0.0;
    double SlidingAverage = 0.0;
};

using TDynArrBeatData = TDynArr<TBeatData>;
using TDynArrRR = TDynArr<TRRRecord>;
using TDynArrCycle = TDynArr<TCycle>;
using TDynTST = TDynArr<TST>;

// The working record of a measurement. The engine owns the arrays; the
// application's copy shares them and receives the counts on every call.
struct TStreamData {
    TDynArrDbl Signal;
    TDynArrDbl Filtered;
    TDynArrDbl Processed;
    TDynArrBeatData Beats;
    TDynArrRR RRs;
    TDynArrCycle Cycles;
    std::int32_t SamplesCount = 0;
    std::int32_t AnalysedCount = 0;
    std::int32_t RRCount = 0;
    std::int32_t CyclesCount = 0;
};

// A method callback: code and object.
struct TNotifyMethod {
    void (*Code)(void* Data) = nullptr;
    void* Data = nullptr;
};

}  // namespace strovel
