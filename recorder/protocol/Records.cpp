/*
 * Converts each protocol record to and from bytes with ByteReader and ByteWriter, and each writer
 * emits fields in the order its reader consumes them. It also builds the fixed-size ECG-module
 * command records. Fixed-size readers first limit the input span to the record's cSize. The
 * patient block has no size and is read to the end. Filter settings travel as a 32-bit wire code,
 * translated to and from the in-memory bit set through one shared table. Module records end with a
 * CRC-32 over the bytes before it.
 */
#include "recorder/protocol/Records.h"

#include "recorder/protocol/Bytes.h"
#include "recorder/protocol/Crc.h"

#include <algorithm>

namespace kelvor {

namespace {
// Four bytes: day, month, then a 16-bit year.
TDateRec readDate(ByteReader& r) {
    TDateRec d;
    d.day = r.u8();
    d.month = r.u8();
    d.year = r.u16();
    return d;
}
void writeDate(ByteWriter& w, const TDateRec& d) {
    w.u8(d.day);
    w.u8(d.month);
    w.u16(d.year);
}

// The recorder's 16-bit strings are big-endian; a count beyond the bytes present is cut.
QString readUtf16Be(ByteReader& r) {
    const std::size_t count = r.u16();
    // E.g. a count of 5 with 6 bytes left copies 3 characters, then skips the other 4 bytes of the
    // declared 10.
    const std::size_t n = std::min(count, r.remaining() / 2);
    QString s;
    s.reserve(qsizetype(n));
    for (std::size_t i = 0; i < n; ++i) {
        // Reading the high byte in its own statement fixes the read order; a single expression
        // with two r.u8() calls would leave that order unspecified.
        const std::uint16_t hi = r.u8();
        s.append(QChar(char16_t(hi << 8 | r.u8())));
    }
    r.skip((count - n) * 2);
    return s;
}
void writeUtf16Be(ByteWriter& w, const QString& s) {
    // Capped at 65535 code units to fit the 16-bit count; longer text is truncated, and characters
    // outside the BMP count as two units.
    const qsizetype n = std::min<qsizetype>(s.size(), 0xFFFF);
    w.u16(std::uint16_t(n));
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s.at(i).unicode();
        w.u8(std::uint8_t(c >> 8));
        w.u8(std::uint8_t(c));
    }
}
}  // namespace

// Three bytes: 0x1A and the little-endian code, e.g. 0x69 gives 1A 69 00.
Bytes CommandPayload(std::uint16_t code) {
    Bytes b;
    ByteWriter w(b);
    w.u8(cTypeCommand);
    w.u16(code);
    return b;
}

TRecInfoRec TRecInfoRec::Read(ByteSpan b) {
    // Caps the reader at 50 bytes: the 32-byte name, then 2+1+4+2+1+4+2+1+1 bytes of fields.
    ByteReader r(b.first(std::min(b.size(), cSize)));
    TRecInfoRec x;
    x.rName = r.text(32);
    x.rModel = r.u16();
    x.rModification = r.u8();
    x.rSerial = r.u32();
    x.rFWVersion = r.u16();
    x.rProtocolVersion = r.u8();
    x.rManufDate = readDate(r);
    x.rFwEcgModuleVersion = r.u16();
    x.rEcgModuleProtoVersion = r.u8();
    x.rManufacturer = r.u8();
    return x;
}
void TRecInfoRec::Write(Bytes& out) const {
    ByteWriter w(out);
    w.text(rName, 32);
    w.u16(rModel);
    w.u8(rModification);
    w.u32(rSerial);
    w.u16(rFWVersion);
    w.u8(rProtocolVersion);
    writeDate(w, rManufDate);
    w.u16(rFwEcgModuleVersion);
    w.u8(rEcgModuleProtoVersion);
    w.u8(rManufacturer);
}

TConfigurationRec TConfigurationRec::Read(ByteSpan b) {
    // 14 bytes: date 4, time 3, language 2, three one-byte flags and the 2-byte screen-off time.
    ByteReader r(b.first(std::min(b.size(), cSize)));
    TConfigurationRec x;
    x.rDate = readDate(r);
    x.rTime.hour = r.u8();
    x.rTime.minute = r.u8();
    x.rTime.second = r.u8();
    x.rLangCode[0] = r.u8();
    x.rLangCode[1] = r.u8();
    x.rBeep = r.u8();
    x.rShutdownTimer = r.u8();
    x.rShutdownTimerActive = r.u8();
    x.rScreenOffTime = r.u16();
    return x;
}
void TConfigurationRec::Write(Bytes& out) const {
    ByteWriter w(out);
    writeDate(w, rDate);
    w.u8(rTime.hour);
    w.u8(rTime.minute);
    w.u8(rTime.second);
    w.u8(rLangCode[0]);
    w.u8(rLangCode[1]);
    w.u8(rBeep);
    w.u8(rShutdownTimer);
    w.u8(rShutdownTimerActive);
    w.u16(rScreenOffTime);
}

THolterParamsRec THolterParamsRec::Read(ByteSpan b) {
    // 12 bytes: 2+1+4+4+1.
    ByteReader r(b.first(std::min(b.size(), cSize)));
    THolterParamsRec x;
    x.rMeasFreq = r.u16();
    x.rCableType = r.u8();
    x.rFilterCode = r.u32();
    x.rInvDuration = r.u32();
    x.rElectrodeControlEnable = r.u8();
    return x;
}
void THolterParamsRec::Write(Bytes& out) const {
    ByteWriter w(out);
    w.u16(rMeasFreq);
    w.u8(rCableType);
    w.u32(rFilterCode);
    w.u32(rInvDuration);
    w.u8(rElectrodeControlEnable);
}

TRecordingState TRecordingState::Read(ByteSpan b) {
    ByteReader r(b.first(std::min(b.size(), cSize)));
    TRecordingState x;
    x.rStartTime.day = r.u8();
    x.rStartTime.month = r.u8();
    x.rStartTime.year = r.u16();
    x.rStartTime.hour = r.u8();
    x.rStartTime.minute = r.u8();
    x.rStartTime.second = r.u8();
    x.rDuration = r.u32();
    x.rStartCode = r.u8();
    return x;
}
void TRecordingState::Write(Bytes& out) const {
    ByteWriter w(out);
    w.u8(rStartTime.day);
    w.u8(rStartTime.month);
    w.u16(rStartTime.year);
    w.u8(rStartTime.hour);
    w.u8(rStartTime.minute);
    w.u8(rStartTime.second);
    w.u32(rDuration);
    w.u8(rStartCode);
}

TIdentificationData TIdentificationData::Read(ByteSpan b) {
    // 52 bytes: the 32-byte name, four 32-bit numbers, day, month and a 16-bit year.
    ByteReader r(b.first(std::min(b.size(), cSize)));
    TIdentificationData x;
    x.Name = r.text(32);
    x.Model = r.u32();
    x.Modification = r.u32();
    x.Serial = r.u32();
    x.Manufacturer = r.u32();
    x.Day = r.u8();
    x.Month = r.u8();
    x.Year = r.u16();
    return x;
}
void TIdentificationData::Write(Bytes& out) const {
    ByteWriter w(out);
    w.text(Name, 32);
    w.u32(Model);
    w.u32(Modification);
    w.u32(Serial);
    w.u32(Manufacturer);
    w.u8(Day);
    w.u8(Month);
    w.u16(Year);
}

TBatteryRec TBatteryRec::Read(ByteSpan b) {
    ByteReader r(b.first(std::min(b.size(), cSize)));
    TBatteryRec x;
    x.rVoltage = r.u16();
    x.rCharged = r.u8();
    x.rBattaryStatus = r.u8();
    return x;
}
void TBatteryRec::Write(Bytes& out) const {
    ByteWriter w(out);
    w.u16(rVoltage);
    w.u8(rCharged);
    w.u8(rBattaryStatus);
}

TFileSystemInfoRec TFileSystemInfoRec::Read(ByteSpan b) {
    ByteReader r(b.first(std::min(b.size(), cSize)));
    TFileSystemInfoRec x;
    // Cast to signed, so a wire value with the top bit set becomes negative.
    x.rCapacity = std::int64_t(r.u64());
    x.rFreeSpace = std::int64_t(r.u64());
    x.rFilesCount = std::int32_t(r.u32());
    return x;
}
void TFileSystemInfoRec::Write(Bytes& out) const {
    ByteWriter w(out);
    w.u64(std::uint64_t(rCapacity));
    w.u64(std::uint64_t(rFreeSpace));
    w.u32(std::uint32_t(rFilesCount));
}

TFileInfo TFileInfo::Read(ByteSpan b) {
    ByteReader r(b.first(std::min(b.size(), cSize)));
    TFileInfo x;
    x.rName = r.text(32);
    x.rFileSize = r.u32();
    const int day = r.u8(), month = r.u8(), year = r.u16();
    const int hour = r.u8(), minute = r.u8(), second = r.u8();
    const QDate d(year, month, day);
    const QTime t(hour, minute, second);
    // All-zero or out-of-range date fields leave rFileTime null; an invalid time with a valid date
    // falls back to midnight, e.g. hour 25 gives 00:00:00.
    if (d.isValid()) x.rFileTime = QDateTime(d, t.isValid() ? t : QTime(0, 0));
    return x;
}
void TFileInfo::Write(Bytes& out) const {
    ByteWriter w(out);
    w.text(rName, 32);
    w.u32(std::uint32_t(rFileSize));
    const QDate d = rFileTime.date();
    const QTime t = rFileTime.time();
    // A null rFileTime writes all six fields as 0, which Read turns back into a null time.
    w.u8(std::uint8_t(rFileTime.isValid() ? d.day() : 0));
    w.u8(std::uint8_t(rFileTime.isValid() ? d.month() : 0));
    w.u16(std::uint16_t(rFileTime.isValid() ? d.year() : 0));
    w.u8(std::uint8_t(rFileTime.isValid() ? t.hour() : 0));
    w.u8(std::uint8_t(rFileTime.isValid() ? t.minute() : 0));
    w.u8(std::uint8_t(rFileTime.isValid() ? t.second() : 0));
}

TPatientInfoRec TPatientInfoRec::Read(ByteSpan b) {
    // No size cap: the seven strings make the block variable in length, so the reader sees the
    // whole span.
    ByteReader r(b);
    TPatientInfoRec x;
    const TDateRec d = readDate(r);
    const QDate birth(d.year, d.month, d.day);
    // An invalid birth date reads back as 1900-01-01; that includes the 0/0/0 that Write emits for
    // an invalid Birthdate.
    x.Birthdate = birth.isValid() ? birth : QDate(1900, 1, 1);
    // A byte of 0 means true; Write maps true back to 0.
    x.Gender = r.u8() == 0;
    x.Height = r.u16();
    x.Weight = r.u16();
    // Same seven-string order as Write; changing one side alone breaks the round trip.
    for (QString* s : {&x.Name, &x.Note, &x.IdCode, &x.Address, &x.Phone, &x.Extra, &x.Email})
        *s = readUtf16Be(r);
    return x;
}
void TPatientInfoRec::Write(Bytes& out) const {
    ByteWriter w(out);
    TDateRec d;
    if (Birthdate.isValid()) {
        d.day = std::uint8_t(Birthdate.day());
        d.month = std::uint8_t(Birthdate.month());
        d.year = std::uint16_t(Birthdate.year());
    }
    writeDate(w, d);
    w.u8(Gender ? 0 : 1);
    w.u16(Height);
    w.u16(Weight);
    for (const QString* s : {&Name, &Note, &IdCode, &Address, &Phone, &Extra, &Email}) writeUtf16Be(w, *s);
}

namespace {
struct FilterBitMap {
    std::uint32_t bit;
    TFilterModule filter;
};
// The wire bit order differs from the enum order; e.g. code 0x003 (LF, AC50) becomes set 0x82
// (ftLF bit 7, ftAC50 bit 1). Code bits above 0x800 are dropped.
constexpr FilterBitMap kFilterBits[] = {
    {0x001, ftLF},     {0x002, ftAC50}, {0x004, ftAC60},  {0x008, ftADS},    {0x010, ftF25},    {0x020, ftF35},
    {0x040, ftHF005},  {0x080, ftHF001}, {0x100, ftHF0005}, {0x200, ftHF01}, {0x400, ftFinger}, {0x800, ftFQRS},
};
}  // namespace

TFiltersModule FilterCodeToSet(std::uint32_t code) {
    TFiltersModule s = 0;
    for (const auto& m : kFilterBits)
        if (code & m.bit) s |= FilterBit(m.filter);
    return s;
}
std::uint32_t FilterSetToCode(TFiltersModule set) {
    std::uint32_t code = 0;
    for (const auto& m : kFilterBits)
        if (HasFilter(set, m.filter)) code |= m.bit;
    return code;
}

namespace {
// CRC of all but the last four bytes, stored low byte first in those four.
template <std::size_t N>
void putCrc(std::array<std::uint8_t, N>& rec) {
    const std::uint32_t crc = CalcCrc(std::span<const std::uint8_t>(rec.data(), N - 4));
    for (int i = 0; i < 4; ++i) rec[N - 4 + i] = std::uint8_t(crc >> (8 * i));
}
}  // namespace

std::array<std::uint8_t, 48> BuildSetConfiguration(const TEcgSetup& s) {
    // Zero-initialised, so any byte not set below goes out as 0.
    std::array<std::uint8_t, 48> r{};
    const TFiltersModule f = s.Filters;
    // The first byte tags the module record: 1 here, 2 in BuildAcquireCtr and 3 in
    // BuildEcgDataRequest.
    r[0] = 1;
    r[1] = s.SamplingMode;
    if (s.ElectrodeControl) {
        r[2] = 4;
        r[3] = 3;
    }
    // The same gain goes in each odd byte 5..19, one per channel: channel 0 at byte 5, channel 7
    // at byte 19.
    for (int ch = 0; ch < 8; ++ch) r[4 + 2 * ch + 1] = s.GainCode;
    const bool lf = HasFilter(f, ftLF);
    // Rate code: 500 Hz gives 1 with LF or 3 without, 1000 Hz gives 4, and any other rate (e.g.
    // the default 250) gives 0 with LF or 2 without.
    if (s.MeasFreq == 500) r[20] = lf ? 1 : 3;
    else if (s.MeasFreq == 1000) r[20] = 4;
    else r[20] = lf ? 0 : 2;
    r[38] = 10;
    r[39] = 2;
    std::uint8_t hp = 0;
    // The first match wins in this order; with none of the four set, hp stays 0, the same as
    // HF005.
    if (HasFilter(f, ftHF0005)) hp = 2;
    else if (HasFilter(f, ftHF001)) hp = 1;
    else if (HasFilter(f, ftHF005)) hp = 0;
    else if (HasFilter(f, ftHF01)) hp = 3;
    // ADS sets the top bit on top of the cut-off code, e.g. HF001 plus ADS gives 0x81.
    if (HasFilter(f, ftADS)) hp |= 0x80;
    r[40] = hp;
    // AC50 wins if both mains filters are set; neither gives 2.
    r[41] = HasFilter(f, ftAC50) ? 0 : HasFilter(f, ftAC60) ? 1 : 2;
    r[42] = HasFilter(f, ftFinger) ? 0 : 1;
    r[43] = std::uint8_t((HasFilter(f, ftF25) ? 0x10 : 0) + (HasFilter(f, ftF35) ? 0x20 : 0) +
                         (HasFilter(f, ftFQRS) ? 0x40 : 0));
    // Fills bytes 44..47.
    putCrc(r);
    return r;
}

std::array<std::uint8_t, 8> BuildAcquireCtr(bool start) {
    std::array<std::uint8_t, 8> r{};
    r[0] = 2;
    r[1] = start ? 1 : 0;
    putCrc(r);
    return r;
}

std::array<std::uint8_t, 12> BuildEcgDataRequest(std::uint32_t first) {
    std::array<std::uint8_t, 12> r{};
    r[0] = 3;
    // The first sample goes little-endian in bytes 1..4; putCrc then fills bytes 8..11.
    for (int i = 0; i < 4; ++i) r[1 + i] = std::uint8_t(first >> (8 * i));
    putCrc(r);
    return r;
}

// Seven bytes before the record, with both 16-bit fields little-endian.
Bytes ModuleCommandPayload(std::uint16_t replyLength, ByteSpan record) {
    Bytes b;
    ByteWriter w(b);
    w.u8(cTypeEcgModule);
    w.u8(0x02);
    w.u8(0x03);
    w.u16(replyLength);
    w.u16(1000);
    w.bytes(record);
    return b;
}

void AppendModuleCrc(Bytes& record) {
    // Covers every byte already in record, then appends four more.
    const std::uint32_t crc = CalcCrc(record);
    ByteWriter(record).u32(crc);
}

std::uint8_t TEcgDataCmdRsp::ByteAt(std::size_t offset) const {
    // Only Data is consulted, so offsets 0..17 also return 0; offset 18 maps to Data[0] and 2391
    // to Data[2373].
    if (offset < cDataOffset || offset >= cDataOffset + cDataSize) return 0;
    return Data[offset - cDataOffset];
}

TEcgDataCmdRsp TEcgDataCmdRsp::Read(ByteSpan record, std::uint32_t crcValue) {
    // Header fields are read from at most 2392 bytes (cSize minus the CRC); Data is copied
    // separately from offset 18.
    ByteReader r(record.first(std::min(record.size(), cSize - 4)));
    TEcgDataCmdRsp x;
    x.T = r.u8();
    x.StartSample = r.u32();
    x.Leads = r.u16();
    x.HeartRate = r.u16();
    x.HR_Events_Offset = r.u8();
    x.HR_Events_Cnt = r.u8();
    x.PM_Events_Offset = r.u8();
    x.PM_Events_Cnt = r.u8();
    x.ECG_Data_Offset = r.u8();
    x.ECG_Data_Cnt = r.u16();
    x.Base_Offset = r.u8();
    x.Base_Cnt = r.u8();
    if (record.size() > cDataOffset) {
        // Copies up to 2374 bytes; a shorter record leaves the rest of Data zero.
        const std::size_t n = std::min(record.size() - cDataOffset, cDataSize);
        std::copy_n(record.begin() + cDataOffset, n, x.Data.begin());
    }
    // Stored as given, with no check against the record here.
    x.crc = crcValue;
    return x;
}

// 1+4+2+2+1+1+1+1+1+2+1+1 = 18 bytes, in Read's order.
void TEcgDataCmdRsp::WriteHeader(Bytes& out) const {
    ByteWriter w(out);
    w.u8(T);
    w.u32(StartSample);
    w.u16(Leads);
    w.u16(HeartRate);
    w.u8(HR_Events_Offset);
    w.u8(HR_Events_Cnt);
    w.u8(PM_Events_Offset);
    w.u8(PM_Events_Cnt);
    w.u8(ECG_Data_Offset);
    w.u16(ECG_Data_Cnt);
    w.u8(Base_Offset);
    w.u8(Base_Cnt);
}

}  // namespace kelvor
