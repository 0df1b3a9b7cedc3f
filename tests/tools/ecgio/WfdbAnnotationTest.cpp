/*
 * Tests the WFDB annotation reader. Small encoders build byte streams to check how
 * parseWfdbAnnotations applies modifier, skip and aux words, and how it fails on cut-off or
 * foreign bytes. Reference files from the open databases check published beat counts, the set of
 * codes counted as beats, the order of wave delineation marks and the time-resolution note that
 * rescales beat samples. Strict parsing refuses what the lenient mode used for reference files
 * accepts.
 */
#include "tools/ecgio/WfdbAnnotation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

using namespace ecgio;
namespace fs = std::filesystem;

namespace {

const fs::path kEcgOpen = ECG_OPEN_DIR;

using Bytes = std::vector<std::uint8_t>;

// Writes one 16-bit little-endian word: a 6-bit code in the top bits over a 10-bit field. For
// example, code 1 with field 100 gives 0x0464, written as 0x64 then 0x04.
void putWord(Bytes& out, int code, int field)
{
    const int word = (code << 10) | (field & 0x3FF);
    out.push_back(static_cast<std::uint8_t>(word & 0xFF));
    out.push_back(static_cast<std::uint8_t>(word >> 8));
}

// A skip is code 59 followed by the signed 32-bit interval in two words, high half first. Each
// half is split into a 6-bit code part and a 10-bit field part.
void putSkip(Bytes& out, std::int32_t interval)
{
    const auto v = static_cast<std::uint32_t>(interval);
    putWord(out, 59, 0);
    putWord(out, static_cast<int>(v >> 26), static_cast<int>((v >> 16) & 0x3FF));  // high word
    putWord(out, static_cast<int>((v >> 10) & 0x3F), static_cast<int>(v & 0x3FF));  // low word
}

// Code 63 carries the text length in its field, followed by the bytes. An odd length gets a pad
// byte so the next word starts on an even offset.
void putAux(Bytes& out, const std::string& text)
{
    putWord(out, 63, static_cast<int>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    if (text.size() % 2)
        out.push_back(0);
}

// A failed read is reported and returns an empty list, so the caller's checks fail rather than
// dereference an empty result.
std::vector<WfdbAnnotation> mustRead(const fs::path& path)
{
    auto result = readWfdbAnnotations(path);
    EXPECT_TRUE(result.ok()) << result.error;
    return result.ok() ? *result.value : std::vector<WfdbAnnotation>{};
}

}  // namespace

TEST(WfdbAnnotation, ModifiersSkipsAndAuxText)
{
    Bytes b;
    putWord(b, 1, 100);     // N at 100
    putWord(b, 60, 3);      // num 3 from here on
    putWord(b, 61, 2);      // subtype 2 for this annotation only
    putWord(b, 5, 20);      // V at 120
    putWord(b, 62, 1);      // chan 1 from here on
    putAux(b, "abc");       // odd length: padded
    putSkip(b, 70000);      // beyond one 16-bit word: catches a swapped word order
    putWord(b, 28, 0);      // rhythm at 70120
    putAux(b, "(N");
    putSkip(b, -70100);     // intervals are signed
    putWord(b, 22, 5);      // note at 25
    putWord(b, 0, 0);       // end of file
    putWord(b, 1, 1);       // ignored

    const auto result = parseWfdbAnnotations(b);
    ASSERT_TRUE(result.ok()) << result.error;
    const std::vector<WfdbAnnotation>& a = *result.value;
    // Only codes 1, 5, 28 and 22 produce annotations. The modifier, skip and aux words and the end
    // mark do not, and the word after the end mark is never read.
    ASSERT_EQ(a.size(), 4u);
    // Times accumulate: 100, 100 + 20 = 120, 120 + 70000 + 0 = 70120, then 70120 − 70100 + 5 = 25.
    // The subtype applies to the first annotation only, while num and chan stay in force once set.
    const struct {
        std::int64_t sample;
        int code, subtype, chan, num;
        const char* aux;
    } expected[] = {
        {100, 1, 2, 0, 3, ""},
        {120, 5, 0, 1, 3, "abc"},
        {70120, 28, 0, 1, 3, "(N"},
        {25, 22, 0, 1, 3, ""},
    };
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].sample, expected[i].sample) << i;
        EXPECT_EQ(a[i].code, expected[i].code) << i;
        EXPECT_EQ(a[i].subtype, expected[i].subtype) << i;
        EXPECT_EQ(a[i].chan, expected[i].chan) << i;
        EXPECT_EQ(a[i].num, expected[i].num) << i;
        EXPECT_EQ(a[i].aux, expected[i].aux) << i;
    }
}

TEST(WfdbAnnotation, TruncatedFilesFailCleanly)
{
    // Three cut-off files: a skip with one byte of its interval, an aux word promising 40 bytes
    // with only 2 present, and a stray odd byte.
    Bytes skip;
    putWord(skip, 1, 10);
    putWord(skip, 59, 0);
    skip.push_back(0);
    Bytes aux;
    putWord(aux, 1, 10);
    putWord(aux, 63, 40);
    aux.insert(aux.end(), {'a', 'b'});
    Bytes oddTail;  // a lone last byte is no word: it ends the file
    putWord(oddTail, 1, 10);
    oddTail.push_back(7);

    EXPECT_NE(parseWfdbAnnotations(skip).error.find("time skip"), std::string::npos);
    EXPECT_NE(parseWfdbAnnotations(aux).error.find("aux text"), std::string::npos);
    // In the default lenient mode, a file with no end mark still parses, here to one annotation.
    EXPECT_EQ(parseWfdbAnnotations(oddTail).value->size(), 1u);
    // An empty input is an empty list, not an error.
    EXPECT_TRUE(parseWfdbAnnotations(Bytes{}).value->empty());
    // No annotation file 999.atr exists, so the error reports the failed open.
    EXPECT_NE(readWfdbAnnotations(kEcgOpen / "mitdb/999.atr").error.find("cannot open"), std::string::npos);
}

// Beat counts of the reference files as published with the data set.
TEST(WfdbAnnotation, MitdbBeatCounts)
{
    const struct {
        const char* record;
        std::size_t beats;
    } cases[] = {{"100", 2273}, {"102", 2187}, {"105", 2572}, {"106", 2027}, {"208", 2955}};
    for (const auto& c : cases) {
        const auto annotations = mustRead(kEcgOpen / "mitdb" / (std::string(c.record) + ".atr"));
        // The rate passed is mitdb's own 360 Hz, so the samples are not rescaled and only the beat
        // filter decides the count.
        EXPECT_EQ(beatSamples(annotations, 360.0).size(), c.beats) << c.record;
        EXPECT_TRUE(std::is_sorted(annotations.begin(), annotations.end(),
                                   [](const auto& x, const auto& y) { return x.sample < y.sample; }))
            << c.record;
    }
}

TEST(WfdbAnnotation, BeatSetFollowsWfdb)
{
    std::set<int> beats;
    // Codes are 6 bits wide, so 0 to 63 covers every possible code.
    for (int code = 0; code < 64; ++code) {
        if (isBeatAnnotation(code))
            beats.insert(code);
    }
    EXPECT_EQ(beats, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 25, 30, 34, 35, 38, 41}));
}

// Wave delineation files: onsets, peaks and offsets of P, QRS and T in order.
TEST(WfdbAnnotation, WaveBoundaryFiles)
{
    const struct {
        const char* file;
        std::int64_t recordSamples;
    } cases[] = {{"qtdb/sel100.q1c", 225000}, {"ludb/1.ii", 5000}};
    const std::set<int> waveCodes = {wfdbcode::PWave, wfdbcode::Normal, wfdbcode::TWave,
                                     wfdbcode::WaveOnset, wfdbcode::WaveOffset};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto a = mustRead(kEcgOpen / c.file);
        // At least 20 annotations, so the order checks below are not passed by a nearly empty
        // file.
        ASSERT_GE(a.size(), 20u);
        std::set<int> codes;
        for (std::size_t i = 0; i < a.size(); ++i) {
            codes.insert(a[i].code);
            EXPECT_GE(a[i].sample, 0);
            EXPECT_LT(a[i].sample, c.recordSamples);
            if (i > 0) {
                EXPECT_LT(a[i - 1].sample, a[i].sample) << "annotation " << i;
            }
            // The last annotation has no successor to check.
            if (i + 1 == a.size())
                continue;
            // An onset leads to a peak and a peak to an offset (T onsets may be absent).
            const auto isBoundary = [](int code) {
                return code == wfdbcode::WaveOnset || code == wfdbcode::WaveOffset;
            };
            // After an onset comes a peak: neither another onset nor an offset.
            if (a[i].code == wfdbcode::WaveOnset) {
                EXPECT_FALSE(isBoundary(a[i + 1].code)) << "after onset " << i;
            }
            // Any peak must be followed directly by its offset.
            if (!isBoundary(a[i].code)) {
                EXPECT_EQ(a[i + 1].code, wfdbcode::WaveOffset) << "after peak " << i;
            }
        }
        // Each file must use exactly the five delineation codes, with no beats of other types.
        EXPECT_EQ(codes, waveCodes);
    }
}

TEST(WfdbAnnotation, TimeResolutionNoteRescalesBeats)
{
    const auto sqrs = mustRead(kEcgOpen / "peer-wfdb/100.sqrs");
    // The sqrs file carries a time-resolution note of 250 Hz. The mitdb reference file carries
    // none, which gives nullopt.
    EXPECT_EQ(annotationTimeResolutionHz(sqrs), 250.0);
    EXPECT_EQ(annotationTimeResolutionHz(mustRead(kEcgOpen / "mitdb/100.atr")), std::nullopt);

    const std::vector<WfdbAnnotation> written = {
        {0, wfdbcode::Note, 0, 0, 0, "## time resolution: 250"},
        {100, wfdbcode::Normal, 0, 0, 0, ""},
        {101, wfdbcode::Rhythm, 0, 0, 0, "(N"},
        {251, wfdbcode::Pvc, 0, 0, 0, ""},
    };
    // The note rescales the times to 360 Hz: 100 × 360 / 250 = 144 and 251 × 360 / 250 = 361.44,
    // which becomes 361. The rhythm mark and the note are not beats.
    EXPECT_EQ(beatSamples(written, 360.0), (std::vector<std::int64_t>{144, 361}));
    // At the note's own rate of 250 Hz, the samples are kept as written.
    EXPECT_EQ(beatSamples(written, 250.0), (std::vector<std::int64_t>{100, 251}));
}

// Bytes that no WFDB writer produces are refused, so that any file handed in as
// annotations is not read as beats.
TEST(WfdbAnnotation, BytesThatAreNotAnnotations)
{
    Bytes unknownCode;
    putWord(unknownCode, 1, 10);
    putWord(unknownCode, 53, 4);  // 50-58: neither an annotation nor a pseudo-code
    putWord(unknownCode, 0, 0);
    const auto refused = parseWfdbAnnotations(unknownCode);
    EXPECT_FALSE(refused.ok());
    // Byte 2 is the offset of the second word, the one holding code 53.
    EXPECT_NE(refused.error.find("not a WFDB annotation file: code 53 at byte 2"), std::string::npos)
        << refused.error;

    Bytes complete;
    putWord(complete, 1, 10);
    putAux(complete, std::string("\0\0", 2));  // a zero word inside a text is no end mark
    putWord(complete, 0, 0);
    // Dropping the last two bytes removes exactly the end-mark word.
    Bytes noEnd(complete.begin(), complete.end() - 2);
    Bytes trailing = complete;
    putWord(trailing, 1, 1);

    const struct {
        const char* name;
        const Bytes& bytes;
        const char* messagePart;  // nullptr: accepted
    } cases[] = {
        {"complete", complete, nullptr},
        {"no end mark", noEnd, "no end mark"},
        {"bytes after the end mark", trailing, "bytes after the end mark at byte 6"},
    };
    for (const auto& c : cases) {
        // The second argument set to true selects strict parsing.
        const auto strict = parseWfdbAnnotations(c.bytes, true);
        EXPECT_EQ(strict.ok(), c.messagePart == nullptr) << c.name << ": " << strict.error;
        if (c.messagePart)
            EXPECT_NE(strict.error.find(c.messagePart), std::string::npos) << c.name << ": " << strict.error;
        // Read leniently, as by the tools that read the reference files.
        EXPECT_TRUE(parseWfdbAnnotations(c.bytes).ok()) << c.name;
    }
}
