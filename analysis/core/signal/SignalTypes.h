#pragma once
// Values and records of the measurement on screen that the rest of the analysis
// application reads from the signal model: signal kinds and their scales, the
// parameters set, the progress record, the diagnostic parameter vector and the
// identity of the measurement.
#include <QVariant>

#include <array>
#include <cstdint>
#include <string>

#include "engine/records/Records.h"

namespace tessaryn {

// Where a signal comes from; 0 and 1 are reserved.
enum TSignalKind : std::int32_t {
    skStored = -1,     // file, database, memory card, partner recorder: samples in mV
    skUsbSensor = 2,   // probix_S: signed 16-bit ADC counts at 512 Hz
    skRadioSensor = 3, // probix_RF: as the USB sensor
};

inline constexpr double kSensorMvPerCount = 0.001220703125;  // 1 / 819.2
inline constexpr double kSensorSamplePeriod = 1.0 / 512.0;

// mV per raw unit: the sensors deliver counts, everything else delivers mV.
inline double scaleOfKind(std::int32_t kind) {
    return kind == skUsbSensor || kind == skRadioSensor ? kSensorMvPerCount : 1.0;
}

// How the samples arrive.
enum TInputMode : std::uint8_t {
    imStored = 0,  // a stored signal fed in one call
    imLive = 1,    // a sensor recording
    imReplay = 2,  // a stored signal at recording speed (input emulation, switched off)
};

// Messages the model sends to the main window (numbers of the application's table).
inline constexpr unsigned kMsgProgress = 0x1404;          // wParam: const TInfoStruc*, valid during the call
inline constexpr unsigned kMsgResultPages = 0x1402;       // wParam 0: no reference cycle, hide the result pages
inline constexpr unsigned kMsgHighlightCycle = 0x1407;    // wParam cycle number (1-based), lParam 1 on / 0 off
inline constexpr unsigned kMsgSignalBegan = 0x1420;
inline constexpr unsigned kMsgSignalFinished = 0x1423;    // posted

// The summary of a finished signal. All zero while the engine has no reference cycle.
struct TParametersSet {
    double HeartRate = 0.0;            // beats per minute
    double HeartRateVariability = 0.0; // percent
    double SymmPositiveMean = 0.0;
    double SymmPositiveStdDev = 0.0;
    double SymmNegativeMean = 0.0;
    double SymmNegativeStdDev = 0.0;
    strovel::TAddParameters AddParameters;  // filled only by callers that ask for it
};

// The progress record broadcast after every append and at the end.
struct TInfoStruc {
    std::uint8_t Final = 0;  // 1 when the signal is finished
    std::int32_t CyclesTotal = 0;
    std::int32_t CyclesDiscarded = 0;
    double HeartRate = 0.0;
    double HeartRateVariability = 0.0;
    double CurrentHeartRate = 0.0;
    long double SymmPositiveMean = 0.0L;
    long double SymmPositiveStdDev = 0.0L;
    long double SymmCurrent = 0.0L;
    long double SymmNegativeMean = 0.0L;
    long double SymmNegativeStdDev = 0.0L;
    strovel::TAddParameters AddParameters;
};

// The ten diagnostic values graded by the norms and shown by the heart diagram and
// the report; a null QVariant is an absent value.
enum THeartVisIndex : int {
    hvPQ = 0,          // ms, int
    hvRR = 1,          // ms, int
    hvQT = 2,          // ms, int
    hvQRS = 3,         // ms, int
    hvST = 4,          // mV, double
    hvTSymmetry = 5,   // double, or the int 0 when the T wave is not positive
    hvHeartRate = 6,   // beats per minute, double
    hvBalance = 7,     // vegetative balance class 1..5, int
    hvPathologicalQ = 8,  // infarct status, int
    hvRhythm = 9,      // rhythm class 1..5, int
    hvCount = 10
};
using THeartVisParams = std::array<QVariant, hvCount>;

// Who was measured; empty or null unless the database or a file supplied it.
struct TSignalIdentity {
    std::int32_t PatientKey = -1;
    QVariant TabNum;           // personal number (int) or null
    std::string PatientName;   // last, first and second name joined by single blanks
    QVariant PatientClass;
    QVariant Sex;              // 1 male, 0 female, null
    QVariant BirthDate;        // QDate or null
    QVariant StateOfHealth;
    QVariant DayAttrib;
    std::int32_t Stress = 0;
    std::string PatientComment;
    std::string MeasComment;
};

// Days since 1899-12-30 with the fraction of the day: the stored form of a start time.
using TDateTime = double;

}  // namespace tessaryn
