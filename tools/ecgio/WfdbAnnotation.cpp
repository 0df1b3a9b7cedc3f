/*
 * Decodes MIT-format WFDB annotation streams into a list of annotations and derives beat sample
 * numbers from them. parseWfdbAnnotations walks the 16-bit words once, keeping a running time plus
 * chan and num values that later annotations inherit. Pseudo-code data is attached to the last
 * annotation seen. readWfdbAnnotations feeds it whole files. beatSamples filters the result with
 * isBeatAnnotation and rescales times when annotationTimeResolutionHz finds a resolution note at
 * sample 0.
 */
#include "tools/ecgio/WfdbAnnotation.h"

#include "tools/ecgio/FileBytes.h"
#include "tools/ecgio/SampleRate.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace ecgio {
namespace {

// Pseudo-codes that carry data instead of starting an annotation.
constexpr int kMaxAnnotationCode = 49;
constexpr int kSkip = 59;  // next 4 bytes: a 32-bit time interval
constexpr int kNum = 60;
constexpr int kSub = 61;
constexpr int kChn = 62;
constexpr int kAux = 63;  // field = byte length of the text that follows

constexpr std::string_view kTimeResolutionNote = "## time resolution: ";

std::uint16_t u16Le(const std::uint8_t* p)
{
    // Little-endian: byte 0 is the low half, so bytes 0x34 0x12 give 0x1234.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

Result<std::vector<WfdbAnnotation>> parseWfdbAnnotations(std::span<const std::uint8_t> bytes, bool requireEndMark)
{
    using R = Result<std::vector<WfdbAnnotation>>;
    std::vector<WfdbAnnotation> out;
    std::int64_t time = 0;
    int chan = 0;
    int num = 0;
    std::size_t pos = 0;
    // A trailing odd byte cannot form a word and is ignored. Without requireEndMark, running out
    // of words ends the stream just as an end mark would.
    while (pos + 2 <= bytes.size()) {
        const std::uint16_t word = u16Le(bytes.data() + pos);
        pos += 2;
        if (word == 0) {
            if (requireEndMark && pos != bytes.size())
                return R::failure("not a WFDB annotation file: bytes after the end mark at byte "
                                  + std::to_string(pos - 2));
            return {std::move(out), {}};
        }
        // E.g. word 0x0405 gives code 1 and field 5: a normal beat 5 ticks after the previous
        // time.
        const int code = word >> 10;
        const int field = word & 0x3FF;
        if (code > kMaxAnnotationCode && code < kSkip)
            return R::failure("not a WFDB annotation file: code " + std::to_string(code) + " at byte "
                              + std::to_string(pos - 2));
        // NUM, SUB, CHN and AUX follow the annotation they belong to; num and
        // chan also carry over to the annotations after it.
        WfdbAnnotation* current = out.empty() ? nullptr : &out.back();
        switch (code) {
        case kSkip: {
            if (bytes.size() - pos < 4)
                return R::failure("annotation file ends inside a time skip at byte " + std::to_string(pos));
            // Two 16-bit words, the high one first.
            const std::uint32_t interval = (std::uint32_t{u16Le(bytes.data() + pos)} << 16)
                                         | u16Le(bytes.data() + pos + 2);
            // The cast to int32 lets a skip carry a negative interval, which moves time back.
            time += static_cast<std::int32_t>(interval);
            pos += 4;
            break;
        }
        case kNum:
            // Only the low byte is kept, sign-extended: a field of 0xFF gives num -1.
            num = static_cast<std::int8_t>(field & 0xFF);
            if (current)
                current->num = num;
            break;
        case kSub:
            if (current)
                current->subtype = static_cast<std::int8_t>(field & 0xFF);
            break;
        case kChn:
            chan = field & 0xFF;
            if (current)
                current->chan = chan;
            break;
        case kAux: {
            if (bytes.size() - pos < static_cast<std::size_t>(field))
                return R::failure("annotation file ends inside an aux text at byte " + std::to_string(pos));
            std::string aux(reinterpret_cast<const char*>(bytes.data() + pos), field);
            while (!aux.empty() && aux.back() == '\0')
                aux.pop_back();
            if (current)
                current->aux = std::move(aux);
            // E.g. a 5-byte text consumes 6 bytes, which keeps pos on a word boundary.
            pos += field + (field & 1);  // texts are padded to whole words
            break;
        }
        default:
            // The field is a delta from the previous annotation's time. Each new annotation starts
            // with subtype 0 but inherits the current chan and num.
            time += field;
            out.push_back({time, code, 0, chan, num, {}});
            break;
        }
    }
    if (requireEndMark)
        return R::failure("not a WFDB annotation file: no end mark");
    return {std::move(out), {}};
}

Result<std::vector<WfdbAnnotation>> readWfdbAnnotations(const std::filesystem::path& path)
{
    const auto bytes = readFileBytes(path);
    if (!bytes)
        return Result<std::vector<WfdbAnnotation>>::failure("cannot open annotation file '" + path.string() + "'");
    auto result = parseWfdbAnnotations(*bytes);
    if (!result.ok())
        result.error = path.filename().string() + ": " + result.error;
    return result;
}

bool isBeatAnnotation(int code)
{
    switch (code) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10:
    case 11: case 12: case 13: case 25: case 30: case 34: case 35: case 38: case 41:
        return true;
    default:
        return false;
    }
}

std::optional<double> annotationTimeResolutionHz(const std::vector<WfdbAnnotation>& annotations)
{
    for (const WfdbAnnotation& a : annotations) {
        // The scan stops at the first annotation past sample 0, so a resolution note later in the
        // file is never seen.
        if (a.sample != 0)
            break;
        if (a.code != wfdbcode::Note || !a.aux.starts_with(kTimeResolutionNote))
            continue;
        const std::string_view value = std::string_view(a.aux).substr(kTimeResolutionNote.size());
        double hz = 0.0;
        // from_chars takes the leading number and the trailing text is not checked, so "1000 Hz"
        // parses as 1000. A value outside 50-20000 Hz makes the loop try the next note.
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), hz);
        if (ec == std::errc() && isEcgSampleRate(hz))
            return hz;
    }
    return std::nullopt;
}

std::vector<std::int64_t> beatSamples(const std::vector<WfdbAnnotation>& annotations, double recordFsHz)
{
    const auto resolution = annotationTimeResolutionHz(annotations);
    // E.g. a 360 Hz record with a 1000 Hz note gives scale 0.36, so annotation time 1000 becomes
    // sample 360.
    const double scale = resolution ? recordFsHz / *resolution : 1.0;
    std::vector<std::int64_t> samples;
    for (const WfdbAnnotation& a : annotations) {
        if (isBeatAnnotation(a.code))
            samples.push_back(scale == 1.0 ? a.sample : std::llround(a.sample * scale));
    }
    return samples;
}

}  // namespace ecgio
