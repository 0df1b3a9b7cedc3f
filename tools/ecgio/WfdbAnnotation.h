#pragma once
// WFDB annotation files in MIT format (.atr, .q1c, LUDB lead files, detector
// outputs): a stream of 16-bit words, each a 6-bit code and a 10-bit field.
#include "tools/ecgio/Result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ecgio {

// The WFDB annotation codes this suite looks at by name.
namespace wfdbcode {
inline constexpr int Normal = 1;
inline constexpr int Pvc = 5;
inline constexpr int Unknown = 13;
inline constexpr int Noise = 14;
inline constexpr int Artifact = 16;
inline constexpr int Note = 22;
inline constexpr int PWave = 24;
inline constexpr int TWave = 27;
inline constexpr int Rhythm = 28;
inline constexpr int VfOn = 32;
inline constexpr int VfOff = 33;
inline constexpr int WaveOnset = 39;   // '('
inline constexpr int WaveOffset = 40;  // ')'
}  // namespace wfdbcode

struct WfdbAnnotation {
    std::int64_t sample = 0;
    int code = 0;
    int subtype = 0;
    int chan = 0;
    int num = 0;
    std::string aux;  // trailing NUL bytes removed
};

// A word whose code is neither an annotation (0-49) nor a pseudo-code (59-63)
// fails: no WFDB writer produces it, so the bytes are not annotations.
// `requireEndMark`: the file must end with the zero word every WFDB writer closes
// it with (and nothing after it); for input that might be any file at all.
Result<std::vector<WfdbAnnotation>> parseWfdbAnnotations(std::span<const std::uint8_t> bytes,
                                                         bool requireEndMark = false);
Result<std::vector<WfdbAnnotation>> readWfdbAnnotations(const std::filesystem::path& path);

// WFDB's QRS set (its isqrs table): codes 1-13 (normal, bundle branch blocks,
// aberrated, ventricular, fusion, supraventricular and nodal premature, escapes,
// paced, unclassifiable), 25 BBB, 30 LEARN, 34 AESC, 35 SVESC, 38 PFUS, 41 RONT.
// 37 NAPC (blocked atrial premature beat) is not a QRS complex.
bool isBeatAnnotation(int code);

// Annotators that run at another rate write a "## time resolution: <Hz>" note
// at sample 0; WFDB then reads their times in that rate. A note outside the rates
// an ECG is sampled at is ignored.
std::optional<double> annotationTimeResolutionHz(const std::vector<WfdbAnnotation>& annotations);

// Sample numbers of the beat annotations, in the record's rate `recordFsHz`
// (times written at another time resolution are rescaled and rounded).
std::vector<std::int64_t> beatSamples(const std::vector<WfdbAnnotation>& annotations,
                                      double recordFsHz);

}  // namespace ecgio
