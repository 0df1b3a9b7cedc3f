#pragma once
// The signal model and the signal files: a stored measurement enters the model
// through its three calls, and the save command's file images are built from it.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "analysis/core/files/SignalFileImage.h"
#include "analysis/core/files/TsrFile.h"
#include "analysis/core/signal/TSignal.h"

namespace tessaryn {

// Start times: days since 1899-12-30 with the fraction of the day.
TDateTime toDateTime(const TsrDateTime& t);
TsrDateTime fromDateTime(TDateTime t);
// "dd.mm.yyyy hh:nn:ss", as captions and the .tsr header write it.
std::string dateTimeText(TDateTime t);

// Feeds a whole stored measurement (mV) into the model: a kind -1 signal with no
// transient, one append of every sample, finish. False when the model refused.
bool loadStoredSignal(TSignal& signal, std::span<const double> samplesMv, TDateTime start,
                      const std::string& caption, double samplePeriod);

// Loads a measurement stored in the database: its cardiogram blob and the sample
// period of its row. A 1 ms signal is analysed at 2 ms with every second sample.
// A damaged blob, no samples or a period that is not positive change nothing and
// return false (the command ends silently); on success the signal is unchanged.
bool loadStoredCardiogram(TSignal& signal, std::span<const std::uint8_t> blob, double samplePeriod,
                          TDateTime start, const std::string& caption);

struct TLoadOutcome {
    bool ok = false;
    std::string message;  // the text the user sees on failure; empty on success
};

struct TTsrLoadOptions {
    // The program replaces the file's identity with the patient chosen in the
    // database (or none); tools without a database may keep the file's own.
    bool identityFromFile = false;
};

// Loads a .tsr image into the model (a 1 ms file at 2 ms), marks it unchanged.
// On failure the current signal stays as it was.
TLoadOutcome loadTsr(TSignal& signal, std::span<const std::uint8_t> bytes, const TTsrLoadOptions& options = {},
                     const std::string& fileName = {});
TLoadOutcome loadTsrFile(TSignal& signal, const std::filesystem::path& path, const TTsrLoadOptions& options = {});

// The header fields the model's identity and description give.
TsrHeader headerOf(const TSignal& signal);
// Filter index 1-4 of the save dialog; empty when there is nothing to write.
std::vector<std::uint8_t> BuildFileImage(const TSignal& signal, int filterIndex);
// Writes the image; the message is "Нет данных для сохранения" for an empty image
// and "Не удаётся создать файл " with the name when the file cannot be written.
TLoadOutcome saveToFile(const TSignal& signal, const std::filesystem::path& path, int filterIndex);

}  // namespace tessaryn
