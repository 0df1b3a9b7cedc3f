#pragma once
// EDF+ export of a recorded signal through edflib, read window by window so that
// a day-long record never sits in memory whole.
//
// What the file holds:
// - One EDF signal per output lead, labelled "ECG <lead>", 1 s data records (a
//   rate that is not whole per second gets the shortest whole-second record that
//   holds whole samples, up to 60 s).
// - Digital values are the record's own sample units, unchanged. The physical
//   range is -32768 / u .. 32767 / u (u = units per mV) in mV, written with EDF's
//   8 characters; the rounding of those two numbers shifts no physical value by
//   more than 1/100 of a record unit (when mV cannot say it that closely, uV is
//   used; a scale neither can say is refused).
// - No signal (a gap, 0x7FFF in the record, and the filling of the last data
//   record) is the digital minimum -32768 with a "No signal" annotation over its
//   run. The record's own -32768 is written as -32767, one unit higher, so that
//   the digital minimum always means "no signal".
// - Beats are annotations "Beat HR <rate>" at their time (ms from the first
//   sample); the recorder's "no beat for 2 s" marks (heart-rate word 0) are
//   "No beat".
// - Header texts are printable ASCII: Cyrillic is transliterated (see EdfAscii),
//   other letters lose their accents, anything else becomes '?'. A start time EDF
//   cannot state (before 1985, after 2084, or not a date) is written as EDF's
//   unknown start 01.01.85 00:00:00, with a warning.
#include "recorder/data/EcgSignal.h"
#include "recorder/files/Tags.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvor {

class TBsecRecordFile;
struct TRecordStartTime;

// Header fields as the record holds them (UTF-8).
struct TEdfHeaderFields {
    std::optional<TDateRec> StartDate;
    TTimeRec StartTime;
    std::optional<TPatientInfoRec> Patient;
    std::string Equipment;  // recorder model and serial number
    std::string AdminCode;  // the record's id
};

enum class TEdfExportStatus { Done, Cancelled, Failed };

struct TEdfExportResult {
    TEdfExportStatus Status = TEdfExportStatus::Failed;
    std::string Error;                  // one line, when Failed
    std::vector<std::string> Warnings;  // what was written otherwise than the record has it
    std::int64_t Samples = 0;           // per lead, taken from the record
    std::int64_t Annotations = 0;
};

// Called after every window with the samples per lead done and in all; returning
// false cancels the export, and nothing is left at the output path.
using TEdfProgress = std::function<bool(std::int64_t done, std::int64_t total)>;

// Physical range of the digital values -32768 .. 32767 for a scale in units per mV.
struct TEdfScale {
    std::string Unit;              // "mV" or "uV"
    std::string PhysMin, PhysMax;  // as written in the header
    double MaxErrorUnits = 0;      // largest shift of a physical value, in record units
};
std::optional<TEdfScale> ChooseEdfScale(double unitsPerMv);

// Data record of the rate: samples per record and its duration in 10 us steps.
struct TEdfTiming {
    int SamplesPerRecord = 0;
    int Duration10us = 0;
};
std::optional<TEdfTiming> ChooseEdfTiming(double rateHz);

// Printable ASCII for an EDF header text. Cyrillic letters follow the passport
// transliteration (Russian and Ukrainian): Ж ZH, Х KH, Ц TS, Ч CH, Ш SH, Щ SHCH,
// Ъ IE, Ы Y, Ь omitted, Ю IU, Я IA, Є IE, Ї I, Ґ G, Й I, Ё E; a capital whose
// next letter is small is written Zh, Shch. Accented letters lose the accent;
// other characters become '?', controls a space.
std::string EdfAscii(std::string_view utf8);

// EDF labels of the output leads: I .. V6 for a monopolar signal, else 1, 2, ...
std::vector<std::string> EdfLeadNames(const TEcgSignal& signal);

TEdfExportResult ExportEdf(TEcgSignal& signal, const TEdfHeaderFields& fields, const std::filesystem::path& out,
                           const TEdfProgress& progress = {});
// A record file with its start time, patient, recorder and record id.
TEdfExportResult ExportEdf(TBsecRecordFile& record, const std::filesystem::path& out,
                           const TEdfProgress& progress = {});

}  // namespace kelvor
