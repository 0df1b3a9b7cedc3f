#pragma once
// The engine's settings as the objects use them (already divided by the file's
// scale factors). Defaults equal what a missing settings file gives.
namespace strovel {

enum class TSmoothingMode : int { Adaptive = 0, Heuristic = 1, None = 2 };

struct TPreprocessorSettings {
    int adaptTimeSec = 1;            // kept and written back only
    double thresholdPercent = 3.0;   // relative smoothing threshold, % of the window's range
    int iterations = 2;              // adaptive passes
    int maxWindow = 30;              // samples
    bool useAbsThreshold = true;
    double absThresholdMv = 0.03;
    double workWindowSec = 2.0;
    double workZonePercent = 80.0;
    int trendWindowMs = 798;
    TSmoothingMode smoothingMode = TSmoothingMode::Adaptive;
    double heuristicIndentSec = 0.030;
    double heuristicWindowSec = 0.060;
    bool autoSearchSmoothPoints = true;
    int heuristicIterations = 2;
};

struct TMarkingSettings {
    double minTToothMv = 0.020;
    double minPToothMv = 0.0;
};

struct TSelectionSettings {
    int learnCycleNum = 30;
    int cutPercent = 50;
    int thrPercent = 500;
    double absThr = 0.05;
    double korrThr = 0.70;
    bool removeIso = false;
    int cyclesForFastRef = 3;
    double fastKorrThr = 0.95;
};

struct TRhythmSettings {
    bool showDbgWindow = false;
    int quantMs = 250;
    bool twoBands = false;  // never read from the file: three bands after every load
    double extrLeft = 0.80;
    double extrRight = 1.20;
    double sigmaCount = 3.0;
    double raznThr = 15.0;
    double artefThr = 10.0;
    bool correction = true;
    int medianaCorrMs = 200;
    int automatMode = 3;
    int gomeoMode = 3;
    int corrNum = 2;
};

struct TEngineSettings {
    TPreprocessorSettings preprocessing;
    TMarkingSettings marking;
    TSelectionSettings selection;
    TRhythmSettings rhythm;
};

}  // namespace strovel
