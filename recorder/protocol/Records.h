#pragma once
// Records exchanged with the recorder, each read and written field by field
// (little-endian, packed). Readers clear the record and fill what the bytes reach;
// bytes beyond the record's size are ignored.
#include <QDate>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kelvor {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

// Record types (first payload byte).
inline constexpr std::uint8_t cTypeCommand = 0x1A;
inline constexpr std::uint8_t cRecInfoRecType = 0xA5;
inline constexpr std::uint8_t cTypeBatteryInfo = 0xA6;
inline constexpr std::uint8_t cTypeConfiguration = 0xA7;
inline constexpr std::uint8_t cTypeEvent = 0xA8;
inline constexpr std::uint8_t cTypeFileInfo = 0xAB;
inline constexpr std::uint8_t cTypeFirmwareBlock = 0xAC;
inline constexpr std::uint8_t cTypeFileData = 0xAE;
inline constexpr std::uint8_t cTypeOperationMode = 0xAF;
inline constexpr std::uint8_t cTypeEcgModule = 0xB1;
inline constexpr std::uint8_t cTypeResCodeRs = 0xB3;
inline constexpr std::uint8_t cTypeIdentification = 0x7A;
inline constexpr std::uint8_t cTypeRecordingState = 0xC0;
inline constexpr std::uint8_t cTypePatientInfo = 0xC3;
inline constexpr std::uint8_t cTypeFileSystemInfo = 0xC5;
inline constexpr std::uint8_t cTypeReadFile = 0xC6;
inline constexpr std::uint8_t cTypeGetFileEntry = 0xC8;
inline constexpr std::uint8_t cTypeStartHolter = 0xC9;
inline constexpr std::uint8_t cTypeHolterParams = 0xCA;
inline constexpr std::uint8_t cTypeGetHolterFile = 0xCB;
inline constexpr std::uint8_t cTypeDeleteHolter = 0xCC;
inline constexpr std::uint8_t cResCodeOk = 0x11;

// Simple command codes (type 0x1A).
inline constexpr std::uint16_t cCommandGetRecordingState = 0x50;
inline constexpr std::uint16_t cCommandGetPatientInfo = 0x53;
inline constexpr std::uint16_t cCommandGetFileSystemInfo = 0x55;
inline constexpr std::uint16_t cCommandDeleteAllFiles = 0x5A;
inline constexpr std::uint16_t cCommandGetHolterParams = 0x5B;
inline constexpr std::uint16_t cCommandStopRecording = 0x5C;
inline constexpr std::uint16_t cCommandGetRecInfo = 0x69;
inline constexpr std::uint16_t cCommandGetBatteryInfo = 0x6A;
inline constexpr std::uint16_t cCommandGetConfiguration = 0x6B;
inline constexpr std::uint16_t cCommandGetOperationMode = 0x6C;
inline constexpr std::uint16_t cCommandEndFirmware = 0x71;
inline constexpr std::uint16_t cCommandStartBootloader = 0x73;
inline constexpr std::uint16_t cCommandStartFw = 0x76;  // image 0; 0x77 image 1
inline constexpr std::uint16_t cCommandStartEcgFirmware = 0x79;
inline constexpr std::uint16_t cCommandPowerOff = 0x7B;

Bytes CommandPayload(std::uint16_t code);

struct TDateRec {
    std::uint8_t day = 0, month = 0;
    std::uint16_t year = 0;
};
struct TTimeRec {
    std::uint8_t hour = 0, minute = 0, second = 0;
};
struct TDateTimeRec {
    std::uint8_t day = 0, month = 0;
    std::uint16_t year = 0;
    std::uint8_t hour = 0, minute = 0, second = 0;
};

struct TRecInfoRec {
    static constexpr std::size_t cSize = 50;
    std::string rName;  // ANSI, trimmed
    std::uint16_t rModel = 0;
    std::uint8_t rModification = 0;
    std::uint32_t rSerial = 0;
    std::uint16_t rFWVersion = 0;
    std::uint8_t rProtocolVersion = 0;
    TDateRec rManufDate;
    std::uint16_t rFwEcgModuleVersion = 0;
    std::uint8_t rEcgModuleProtoVersion = 0;
    std::uint8_t rManufacturer = 0;
    static TRecInfoRec Read(ByteSpan b);
    void Write(Bytes& out) const;
};

struct TConfigurationRec {
    static constexpr std::size_t cSize = 14;
    // Before the first read every byte is 0xFF.
    TDateRec rDate{0xFF, 0xFF, 0xFFFF};
    TTimeRec rTime{0xFF, 0xFF, 0xFF};
    std::array<std::uint8_t, 2> rLangCode{0xFF, 0xFF};
    std::uint8_t rBeep = 0xFF, rShutdownTimer = 0xFF, rShutdownTimerActive = 0xFF;
    std::uint16_t rScreenOffTime = 0xFFFF;
    static TConfigurationRec Read(ByteSpan b);
    void Write(Bytes& out) const;
};

struct THolterParamsRec {
    static constexpr std::size_t cSize = 12;
    std::uint16_t rMeasFreq = 0;
    std::uint8_t rCableType = 0;
    std::uint32_t rFilterCode = 0;
    std::uint32_t rInvDuration = 0;
    std::uint8_t rElectrodeControlEnable = 0;
    static THolterParamsRec Read(ByteSpan b);
    void Write(Bytes& out) const;
};

struct TRecordingState {
    static constexpr std::size_t cSize = 12;
    TDateTimeRec rStartTime;
    std::uint32_t rDuration = 0;
    std::uint8_t rStartCode = 0;
    static TRecordingState Read(ByteSpan b);
    void Write(Bytes& out) const;
};

struct TIdentificationData {
    static constexpr std::size_t cSize = 52;
    std::string Name;
    std::uint32_t Model = 0, Modification = 0, Serial = 0, Manufacturer = 0;
    std::uint8_t Day = 0, Month = 0;
    std::uint16_t Year = 0;
    static TIdentificationData Read(ByteSpan b);
    void Write(Bytes& out) const;
};

struct TBatteryRec {
    static constexpr std::size_t cSize = 4;
    std::uint16_t rVoltage = 0;
    std::uint8_t rCharged = 0;
    std::uint8_t rBattaryStatus = 0;
    static TBatteryRec Read(ByteSpan b);
    void Write(Bytes& out) const;
};

struct TFileSystemInfoRec {
    static constexpr std::size_t cSize = 20;
    std::int64_t rCapacity = 0, rFreeSpace = 0;
    std::int32_t rFilesCount = 0;
    static TFileSystemInfoRec Read(ByteSpan b);
    void Write(Bytes& out) const;
};

// One file of the recorder (reply 0xAB, 43 bytes on the wire).
struct TFileInfo {
    static constexpr std::size_t cSize = 43;
    std::string rName;
    std::int64_t rFileSize = 0;
    QDateTime rFileTime;  // null when the recorder's date is invalid
    static TFileInfo Read(ByteSpan b);
    void Write(Bytes& out) const;  // the wire entry
};

struct TPatientInfoRec {
    QDate Birthdate{1900, 1, 1};
    bool Gender = true;  // true = male
    std::uint16_t Height = 0, Weight = 0;
    QString Name, Note, IdCode, Address, Phone, Extra, Email;
    // Reads the block after the type byte; counts beyond the bytes present are cut.
    static TPatientInfoRec Read(ByteSpan b);
    void Write(Bytes& out) const;  // strings as UTF-16 big-endian with their counts
    bool operator==(const TPatientInfoRec&) const = default;
};

// Filter switches, in bit order of the 16-bit set.
enum TFilterModule { ftADS, ftAC50, ftAC60, ftHF01, ftHF005, ftHF001, ftHF0005, ftLF, ftFinger, ftF25, ftF35, ftFQRS };
using TFiltersModule = std::uint16_t;
constexpr TFiltersModule FilterBit(TFilterModule f) { return TFiltersModule(1u << f); }
constexpr bool HasFilter(TFiltersModule s, TFilterModule f) { return (s & FilterBit(f)) != 0; }
TFiltersModule FilterCodeToSet(std::uint32_t rFilterCode);
std::uint32_t FilterSetToCode(TFiltersModule set);

// ECG-module channel (payload type 0xB1).
inline constexpr std::uint16_t cModuleReplyLenCtl = 8;
inline constexpr std::uint16_t cModuleReplyLenData = 2396;
inline constexpr std::uint8_t cModuleSetConfigurationRsp = 0x81;
inline constexpr std::uint8_t cModuleAcquireCtrRsp = 0x82;
inline constexpr std::uint8_t cModuleEcgDataFirst = 0x83;
inline constexpr std::uint8_t cModuleEcgDataLast = 0x93;

struct TEcgSetup {
    int MeasFreq = 250;
    std::uint8_t SamplingMode = 7;
    std::uint8_t GainCode = 1;
    bool ElectrodeControl = false;
    TFiltersModule Filters = 0;
};
std::array<std::uint8_t, 48> BuildSetConfiguration(const TEcgSetup& setup);
std::array<std::uint8_t, 8> BuildAcquireCtr(bool start);
std::array<std::uint8_t, 12> BuildEcgDataRequest(std::uint32_t firstSample);
// Outer payload of a module command: 0xB1, 2, 3, reply length, 1000, record.
Bytes ModuleCommandPayload(std::uint16_t replyLength, ByteSpan record);
// Appends the module CRC-32 over the bytes written so far.
void AppendModuleCrc(Bytes& record);

struct TEcgDataCmdRsp {
    static constexpr std::size_t cSize = 2396;
    static constexpr std::size_t cDataSize = 2374;
    static constexpr std::size_t cDataOffset = 18;  // first byte of Data within the record
    std::uint8_t T = 0;
    std::uint32_t StartSample = 0;
    std::uint16_t Leads = 0;
    std::uint16_t HeartRate = 0;
    std::uint8_t HR_Events_Offset = 0, HR_Events_Cnt = 0;
    std::uint8_t PM_Events_Offset = 0, PM_Events_Cnt = 0;
    std::uint8_t ECG_Data_Offset = 0;
    std::uint16_t ECG_Data_Cnt = 0;
    std::uint8_t Base_Offset = 0, Base_Cnt = 0;
    std::array<std::uint8_t, cDataSize> Data{};
    std::uint32_t crc = 0;
    // Byte of the record at an offset from its first byte (0 outside the record).
    std::uint8_t ByteAt(std::size_t offset) const;
    std::uint16_t WordAt(std::size_t offset) const { return std::uint16_t(ByteAt(offset) | ByteAt(offset + 1) << 8); }
    // `record` holds the record without its trailing CRC; longer input is cut.
    static TEcgDataCmdRsp Read(ByteSpan record, std::uint32_t crc);
    void WriteHeader(Bytes& out) const;  // the 18 bytes before Data
};

}  // namespace kelvor
