/*
 * Turns chart snapshots into little-endian byte images and reads them back. Each writer pushes its
 * header fields in a fixed order through LeWriter, puts four zero bytes where an array reference
 * sits, and then appends the doubles. Each reader takes the same fields from fixed offsets through
 * LeReader and accepts the trailing arrays only when the stored count fits the bytes that are
 * left. A Bytes function and its From function must agree on every offset, so adding or moving a
 * header field means changing both.
 */
#include "analysis/core/db/ChartImages.h"

#include <algorithm>
#include <bit>

namespace tessaryn::db {

namespace {

// Appends values lowest byte first to one growing buffer. take() moves the buffer out, so it is
// the last call on a writer.
class LeWriter {
public:
    explicit LeWriter(std::size_t reserve) { out_.reserve(reserve); }
    void u8(std::uint8_t v) { out_.push_back(v); }
    // Keeps the two's-complement bit pattern, so -1 is written as FF FF FF FF.
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    // Lowest byte first: 0x01020304 is written as 04 03 02 01.
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void f64(double v) {
        // The IEEE-754 bits are stored unchanged, so any double, NaN included, round-trips bit for
        // bit.
        const auto bits = std::bit_cast<std::uint64_t>(v);
        for (int i = 0; i < 8; ++i) out_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    // Writes only the first count values. Callers pass the full size or the shorter length of a
    // pair, so count never exceeds v.size().
    void f64s(std::span<const double> v, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) f64(v[i]);
    }
    // Four zero bytes fill the slot of an array reference, keeping the header at its fixed size.
    void nullReference() { u32(0); }
    std::size_t size() const { return out_.size(); }
    TBytes take() { return std::move(out_); }

private:
    TBytes out_;
};

// Reads at fixed offsets; every read is checked against the bytes present.
class LeReader {
public:
    explicit LeReader(std::span<const std::uint8_t> in) : in_(in) {}
    std::uint8_t u8(std::size_t at) const { return in_[at]; }
    // Rebuilds the value lowest byte first, mirroring LeWriter::i32, so FF FF FF FF reads back as
    // -1.
    std::int32_t i32(std::size_t at) const {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(in_[at + i]) << (8 * i);
        return static_cast<std::int32_t>(v);
    }
    double f64(std::size_t at) const {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(in_[at + i]) << (8 * i);
        return std::bit_cast<double>(v);
    }
    // `count` doubles from `at`, or nothing when they do not fit.
    std::optional<std::vector<double>> f64s(std::size_t at, std::size_t count) const {
        // Compares count with the whole doubles that remain after at, instead of computing at + 8
        // * count, which could wrap for a huge count. An at past the end leaves no room. Example:
        // 117 bytes read from offset 101 leave 16, so a count of 2 fits and a count of 3 does not.
        if (count > (in_.size() - std::min(at, in_.size())) / 8) return std::nullopt;
        std::vector<double> v(count);
        for (std::size_t i = 0; i < count; ++i) v[i] = f64(at + 8 * i);
        return v;
    }

private:
    std::span<const std::uint8_t> in_;
};

// A pair chart keeps only the length its two arrays share. With x of 5 and y of 3, 3 pairs are
// written and the last two x values are dropped.
std::size_t pairLength(const std::vector<double>& x, const std::vector<double>& y) { return std::min(x.size(), y.size()); }

}  // namespace

TBytes meanChartBytes(const TMeanChartImage& m) {
    // The 101-byte header is 4+4+8+1+8+48+24+4, the fields written below. With 200 samples this
    // reserves 1701 bytes.
    LeWriter w(kMeanChartHeaderBytes + 8 * m.samplesMv.size());
    w.i32(m.tWaveMode);  // a byte in the record, stored as a 32-bit integer
    // The sample count sits at offset 4, ahead of the period, and meanChartFrom reads it from
    // there.
    w.i32(static_cast<std::int32_t>(m.samplesMv.size()));
    w.f64(m.samplePeriodSec);
    w.u8(m.isoBeforeFound ? 1 : 0);
    w.f64(m.isoBeforeMv);
    // Six boundary times take offsets 25 to 72 and six wave points take 73 to 96. The null
    // reference fills 97 to 100, and the samples start at 101.
    for (double t : m.boundaryTimesSec) w.f64(t);
    for (std::int32_t p : m.wavePoints) w.i32(p);
    w.nullReference();
    w.f64s(m.samplesMv, m.samplesMv.size());
    return w.take();
}

TBytes stChartBytes(const TSTChartImage& s) {
    const std::size_t n = pairLength(s.x, s.y);
    // The 41-byte header is 4+1+8+4+4+8+4+4+4, and each pair adds 16 bytes.
    LeWriter w(kSTChartHeaderBytes + 16 * n);
    w.i32(s.tPeakIndex);
    w.u8(s.isoValid ? 1 : 0);
    w.f64(s.isoLevelMv);
    w.i32(s.symmetryPoint1);
    w.i32(s.symmetryPoint2);
    w.f64(s.symmetry);
    w.i32(static_cast<std::int32_t>(n));
    w.nullReference();
    w.nullReference();
    // All x values come first and then all y values, not interleaved. stChartFrom finds y at
    // header + 8 * n.
    w.f64s(s.x, n);
    w.f64s(s.y, n);
    return w.take();
}

TBytes phaseChartBytes(const TPhaseChartImage& p) {
    const std::size_t n = pairLength(p.x, p.y);
    // The 24-byte header holds three third starts, the count and two null references, with 16
    // bytes per pair after it.
    LeWriter w(kPhaseChartHeaderBytes + 16 * n);
    w.i32(p.newestThirdStart);
    w.i32(p.middleThirdStart);
    w.i32(p.oldestThirdStart);
    w.i32(static_cast<std::int32_t>(n));
    w.nullReference();
    w.nullReference();
    w.f64s(p.x, n);
    w.f64s(p.y, n);
    return w.take();
}

// No header and no count: the byte length alone tells how many values there are, which is how
// nnIntervalsFrom and fixedDoublesFrom read it back.
TBytes doublesBytes(std::span<const double> values) {
    LeWriter w(8 * values.size());
    w.f64s(values, values.size());
    return w.take();
}

std::optional<TMeanChartImage> meanChartFrom(std::span<const std::uint8_t> bytes) {
    const LeReader r(bytes);
    // Requires at least one byte past the header, so an image with zero samples (exactly 101
    // bytes) is rejected. The header reads below do no bounds checks of their own, so this test
    // must come before them.
    if (bytes.size() < kMeanChartHeaderBytes + 1) return std::nullopt;
    TMeanChartImage m;
    m.tWaveMode = r.i32(0);
    const std::int32_t count = r.i32(4);
    m.samplePeriodSec = r.f64(8);
    m.isoBeforeFound = r.u8(16) != 0;
    m.isoBeforeMv = r.f64(17);
    for (int i = 0; i < 6; ++i) m.boundaryTimesSec[i] = r.f64(25 + 8 * static_cast<std::size_t>(i));
    for (int i = 0; i < 6; ++i) m.wavePoints[i] = r.i32(73 + 4 * static_cast<std::size_t>(i));
    // A negative count is rejected here, before the cast to size_t would turn it into a huge
    // value.
    if (count < 0) return std::nullopt;
    auto samples = r.f64s(kMeanChartHeaderBytes, static_cast<std::size_t>(count));
    if (!samples) return std::nullopt;
    m.samplesMv = std::move(*samples);
    return m;
}

std::optional<TSTChartImage> stChartFrom(std::span<const std::uint8_t> bytes) {
    const LeReader r(bytes);
    // Same rule as the mean chart: a header-only image of 41 bytes, that is a count of 0, gives
    // nothing.
    if (bytes.size() < kSTChartHeaderBytes + 1) return std::nullopt;
    TSTChartImage s;
    s.tPeakIndex = r.i32(0);
    s.isoValid = r.u8(4) != 0;
    s.isoLevelMv = r.f64(5);
    s.symmetryPoint1 = r.i32(13);
    s.symmetryPoint2 = r.i32(17);
    s.symmetry = r.f64(21);
    const std::int32_t count = r.i32(29);
    if (count < 0) return std::nullopt;
    const auto n = static_cast<std::size_t>(count);
    auto x = r.f64s(kSTChartHeaderBytes, n);
    // y is read only when x fitted. Because x fitted, 8 * n is at most size - 41, so the y offset
    // cannot wrap.
    auto y = x ? r.f64s(kSTChartHeaderBytes + 8 * n, n) : std::nullopt;
    if (!y) return std::nullopt;
    s.x = std::move(*x);
    s.y = std::move(*y);
    return s;
}

std::optional<TPhaseChartImage> phaseChartFrom(std::span<const std::uint8_t> bytes) {
    const LeReader r(bytes);
    // A 24-byte image with no pairs fails here.
    if (bytes.size() < kPhaseChartHeaderBytes + 1) return std::nullopt;
    TPhaseChartImage p;
    p.newestThirdStart = r.i32(0);
    p.middleThirdStart = r.i32(4);
    p.oldestThirdStart = r.i32(8);
    const std::int32_t count = r.i32(12);
    if (count < 0) return std::nullopt;
    const auto n = static_cast<std::size_t>(count);
    auto x = r.f64s(kPhaseChartHeaderBytes, n);
    // Same two-step read as the S-T chart, with y starting right after the n x values.
    auto y = x ? r.f64s(kPhaseChartHeaderBytes + 8 * n, n) : std::nullopt;
    if (!y) return std::nullopt;
    p.x = std::move(*x);
    p.y = std::move(*y);
    return p;
}

std::optional<std::vector<double>> nnIntervalsFrom(std::span<const std::uint8_t> bytes) {
    // Under 9 bytes is refused, so a lone 8-byte interval is rejected. 20 bytes give 2 values and
    // the trailing 4 are dropped.
    if (bytes.size() < 9) return std::nullopt;
    return LeReader(bytes).f64s(0, bytes.size() / 8);
}

std::optional<std::vector<double>> fixedDoublesFrom(std::span<const std::uint8_t> bytes, std::size_t count) {
    // The length must match exactly: a 28-class histogram needs 224 bytes, and 223 or 232 both
    // fail.
    if (bytes.size() != 8 * count) return std::nullopt;
    return LeReader(bytes).f64s(0, count);
}

}  // namespace tessaryn::db
