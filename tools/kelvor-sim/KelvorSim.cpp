/*
 * Emulates the recorder at the byte level. Receive feeds incoming bytes through a packet scanner,
 * logs each complete payload, and has Handle dispatch it by its first byte to a command, a record
 * write or an ECG-module request. Every answer goes through Reply, which frames the payload and
 * may prepend injected bytes, noise, a bad header or event packets, damage one byte, drop the
 * reply or delay it. All random choices come from one seeded generator, so a run repeats for the
 * same seed. EcgReply builds sample records from the signal source, whose signals MapChannels
 * assigns to recorded channels. The public methods defined here lock fLock, except Word,
 * SetAcquisition and the static FileContent.
 */
#include "tools/kelvor-sim/KelvorSim.h"

#include "recorder/protocol/Bytes.h"
#include "recorder/protocol/Crc.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kelvor::sim {

namespace {
// Maps a gain code to its multiplier through the table. Codes outside 0..6 give 2, the same as
// code 1: code 4 gives 6, and code 9 gives 2.
double gainOf(int code) {
    static const double kGain[] = {1, 2, 3, 4, 6, 8, 12};
    return code >= 0 && code <= 6 ? kGain[code] : 2;
}
// EcgReply zero-fills every ECG data record up to this size and then appends the 4-byte CRC, so
// each record has the fixed length TEcgDataCmdRsp::cSize.
constexpr std::size_t kRecordEnd = TEcgDataCmdRsp::cSize - 4;  // Data ends where the CRC begins
// Caps the request log so a long session cannot grow fRequests without bound; later payloads are
// still handled but are no longer kept.
constexpr std::size_t kMaxRequestsKept = 200000;
// Largest file slice one reply carries: the packet overhead, the type byte and this data together
// stay within 0xFFFF bytes.
constexpr std::size_t kMaxFileReply = 0xFFFF - cPacketOverhead - 1;  // data bytes after the type byte
}  // namespace

// Starts with fixed sample records, Options().Files file entries and the encode mode of the
// configured cable when that cable defines one. The fault generator is seeded from Seed, so faults
// repeat for the same seed.
TKelvorSim::TKelvorSim(TSimOptions options, std::unique_ptr<TSimSource> source)
    : fOpt(std::move(options)), fSource(std::move(source)), fFaults(fOpt.Seed ^ 0x9E3779B97F4A7C15ull) {
    // MapChannels at the end queries fSource, so a source must exist before it runs.
    if (!fSource) fSource = MakeGeneratorSource(fOpt.Seed);
    fRecInfo.rName = fOpt.Name;
    fRecInfo.rModel = fOpt.Model;
    fRecInfo.rModification = 1;
    fRecInfo.rSerial = fOpt.Serial;
    fRecInfo.rFWVersion = 0x0213;
    fRecInfo.rProtocolVersion = 3;
    fRecInfo.rManufDate = {15, 6, 2021};
    fRecInfo.rFwEcgModuleVersion = 0x0105;
    fRecInfo.rEcgModuleProtoVersion = 2;
    fRecInfo.rManufacturer = 1;
    fConfig.rDate = {1, 3, 2024};
    fConfig.rTime = {10, 0, 0};
    fConfig.rLangCode = {'r', 'u'};
    fConfig.rBeep = 1;
    fConfig.rShutdownTimer = 30;
    fConfig.rShutdownTimerActive = 1;
    fConfig.rScreenOffTime = 60;
    fHolter.rMeasFreq = 250;
    fHolter.rCableType = CableInfo(fOpt.Cable).RecorderCode;
    fHolter.rFilterCode = 0x002;
    fHolter.rInvDuration = 86400;
    fHolter.rElectrodeControlEnable = 1;
    fRecState.rStartTime = {1, 3, 2024, 9, 30, 0};
    fRecState.rDuration = 3600;
    fRecState.rStartCode = 1;
    fPatient.Birthdate = QDate(1970, 5, 17);
    fPatient.Gender = false;
    fPatient.Height = 168;
    fPatient.Weight = 64;
    fPatient.Name = QString::fromUtf8("Иванова Анна Петровна");
    fPatient.Note = QString::fromUtf8("контроль после лечения");
    fPatient.IdCode = QStringLiteral("A-1042");
    fPatient.Phone = QStringLiteral("+380 44 000 0000");
    fPatient.Email = QStringLiteral("anna@example.org");
    // Files are numbered from 1 and each gets a distinct name and size; i = 1 gives ECG1001.BSE
    // with 6237 bytes.
    for (int i = 1; i <= fOpt.Files; ++i) {
        TFileInfo f;
        f.rName = "ECG" + std::to_string(1000 + i) + ".BSE";
        f.rFileSize = 5000 + 1237 * i;
        f.rFileTime = QDateTime(QDate(2024, 3, i % 28 + 1), QTime(10, i % 60, 0));
        fFiles.push_back(f);
    }
    // A cable without an encode mode leaves fMode at its default em8Mch.
    if (auto m = CableInfo(fOpt.Cable).EncodeMode) fMode = *m;
    // Must follow the choice of fMode, because the channel count depends on it.
    MapChannels();
}

// Assigns a source signal to each recorded channel of the current encode mode, or to 2 channels if
// the mode is unknown. By default channel c takes signal c % n. For a monopolar lead system, each
// of the first eight channels instead takes the signal whose trimmed name matches its lead,
// ignoring case, with MLII counting as II. With 3 signals, channel 4 defaults to signal 1 unless
// some signal is named V3. With no signals, every channel maps to 0.
void TKelvorSim::MapChannels() {
    static const char* const kMono[] = {"I", "II", "V1", "V2", "V3", "V4", "V5", "V6"};
    const auto info = EncodeModeInfo(fMode);
    const int channels = info ? info->RecordedChannels : 2;
    const int n = fSource->SignalCount();
    fChannelSignal.assign(std::size_t(channels), 0);
    for (int c = 0; c < channels; ++c) {
        int pick = n > 0 ? c % n : 0;
        if (info && info->LeadSystem == esMonopolar && c < 8) {
            for (int s = 0; s < n; ++s) {
                QString name = QString::fromStdString(fSource->SignalName(s)).trimmed();
                if (name.compare(QLatin1String("MLII"), Qt::CaseInsensitive) == 0) name = QStringLiteral("II");
                if (name.compare(QLatin1String(kMono[c]), Qt::CaseInsensitive) == 0) {
                    pick = s;
                    break;
                }
            }
        }
        fChannelSignal[std::size_t(c)] = pick;
    }
}

// Draws from the fault generator only when fraction is positive, so a disabled fault consumes no
// random value and leaves the rest of the sequence unchanged.
bool TKelvorSim::Chance(double fraction) {
    if (fraction <= 0) return false;
    return std::uniform_real_distribution<double>(0, 1)(fFaults) < fraction;
}

// Resets the scanner so leftover bytes from the previous client cannot merge with new ones.
// Records, files, queued events and one-off faults survive the reconnect.
void TKelvorSim::Connected(Clock::time_point) {
    std::lock_guard lk(fLock);
    fScanner = TPacketScanner();
    fAcquiring = false;
}

// Events queue in order. Reply sends every queued event ahead of the next reply that is not
// dropped.
void TKelvorSim::PushEvent(std::uint8_t code) {
    std::lock_guard lk(fLock);
    fEvents.push_back(code);
}

// Accumulates: bytes from several calls all go out, in call order, ahead of the next sent reply. A
// dropped reply leaves them for the one after.
void TKelvorSim::InjectBeforeNextReply(Bytes raw) {
    std::lock_guard lk(fLock);
    fInject.insert(fInject.end(), raw.begin(), raw.end());
}
// Consumed by the next reply that reaches framing. If that reply has an empty payload, the flag is
// still cleared and the reply goes out undamaged.
void TKelvorSim::CorruptNextReply() {
    std::lock_guard lk(fLock);
    fCorruptNext = true;
}
// Replaces any remaining count instead of adding to it.
void TKelvorSim::DropNextReplies(int count) {
    std::lock_guard lk(fLock);
    fDropNext = count;
}
void TKelvorSim::SetDropEcg(bool on) {
    std::lock_guard lk(fLock);
    fDropEcg = on;
}
// The flag is cleared only by an ECG data request made while acquiring, because the check in
// EcgReply stops at !fAcquiring.
void TKelvorSim::ZeroCountNextEcg() {
    std::lock_guard lk(fLock);
    fZeroNext = true;
}

// Every complete packet the scanner yields is logged and handled in arrival order, and its replies
// are appended to out. An empty payload is logged but gets no reply. Partial packets stay in the
// scanner until later bytes complete them.
void TKelvorSim::Receive(ByteSpan bytes, Clock::time_point now, std::vector<TOutgoing>& out) {
    std::lock_guard lk(fLock);
    fScanner.Feed(bytes);
    while (auto p = fScanner.Next()) {
        if (fRequests.size() < kMaxRequestsKept) fRequests.push_back(*p);
        if (!p->empty()) Handle(*p, now, out);
    }
}

// Turns one payload into one outgoing chunk or nothing. The chunk holds injected bytes, then
// noise, a bad header, queued events, a random or scheduled event, and finally the framed reply.
// ECG data replies are counted before the drop check, so the 1-based CrcAtReply and EventAtReply
// also count dropped replies.
void TKelvorSim::Reply(Bytes payload, Clock::time_point now, std::vector<TOutgoing>& out, bool ecgData) {
    TOutgoing o{{}, now};
    if (ecgData) ++fEcgReplies;
    // With DropEcgOnly set, random drops hit only ECG data replies.
    const bool drop = Chance(fOpt.DropFraction) && (!fOpt.DropEcgOnly || ecgData);
    if (drop || fDropNext > 0 || (fDropEcg && ecgData)) {
        // A random drop does not use up a DropNextReplies count, so DropNextReplies(2) removes two
        // replies besides any dropped at random.
        if (fDropNext > 0 && !drop) --fDropNext;
        ++fDropped;
        return;
    }
    // Clearing after the move leaves fInject in a known empty state for the next call.
    o.Data = std::move(fInject);
    fInject.clear();
    if (Chance(fOpt.NoiseFraction)) {
        // Between 1 and 16 noise bytes.
        const int n = 1 + int(fFaults() % 16);
        // Noise never holds the sync byte, so it cannot fake a header.
        for (int i = 0; i < n; ++i) {
            std::uint8_t b = std::uint8_t(fFaults());
            o.Data.push_back(b == cSyncByte ? 0x55 : b);
        }
    }
    if (Chance(fOpt.BadHeaderFraction)) {
        // The checksum byte is HeaderChecksum(h) + 1, so it never matches and a receiver must
        // reject this header and resynchronise on what follows.
        const std::uint8_t h[6] = {cSyncByte, 0x01, 0x0B, 0x00, 0x07, cClassMode};
        o.Data.insert(o.Data.end(), h, h + 6);
        o.Data.push_back(std::uint8_t(HeaderChecksum(h) + 1));
    }
    while (!fEvents.empty()) {
        const Bytes ev{cTypeEvent, fEvents.front()};
        fEvents.pop_front();
        auto p = FramePacket(ev);
        o.Data.insert(o.Data.end(), p->begin(), p->end());
    }
    // EventAtReply fires once, on the ECG data reply whose running count equals it.
    if (Chance(fOpt.EventFraction) || (ecgData && fOpt.EventAtReply > 0 && std::size_t(fOpt.EventAtReply) == fEcgReplies)) {
        auto p = FramePacket(Bytes{cTypeEvent, fOpt.EventCode});
        o.Data.insert(o.Data.end(), p->begin(), p->end());
    }
    auto packet = FramePacket(payload);
    // A payload that FramePacket refuses yields no outgoing chunk.
    if (!packet) return;
    const bool corrupt = std::exchange(fCorruptNext, false) || Chance(fOpt.CrcFraction) ||
                         (ecgData && fOpt.CrcAtReply > 0 && std::size_t(fOpt.CrcAtReply) == fEcgReplies);
    // XORs one byte past the header with 0x5A, chosen at random among the payload bytes, so the
    // header stays intact.
    if (corrupt && !payload.empty()) (*packet)[cHeaderSize + fFaults() % payload.size()] ^= 0x5A;
    o.Data.insert(o.Data.end(), packet->begin(), packet->end());
    // With DelayFraction at 0, every reply is delayed by DelayMs; otherwise only that fraction is.
    if (fOpt.DelayMs > 0 && (fOpt.DelayFraction <= 0 || Chance(fOpt.DelayFraction)))
        o.Due = now + std::chrono::milliseconds(fOpt.DelayMs);
    out.push_back(std::move(o));
}

void TKelvorSim::ResCode(std::uint8_t code, Clock::time_point now, std::vector<TOutgoing>& out) {
    Reply(Bytes{cTypeResCodeRs, code}, now, out);
}

// Wraps a module record in the channel header and sends it. The chunk's due time is raised to due,
// so ECG data is not delivered before its samples exist. If Reply drops the reply, out is
// unchanged and nothing is adjusted.
void TKelvorSim::ModuleReply(const Bytes& record, Clock::time_point now, std::vector<TOutgoing>& out, bool ecgData,
                             Clock::time_point due) {
    Bytes payload{0x03, 0x02, 0x00};  // channel header; the last byte holds the flags
    payload.insert(payload.end(), record.begin(), record.end());
    const std::size_t before = out.size();
    Reply(std::move(payload), now, out, ecgData);
    if (out.size() > before) out.back().Due = std::max(out.back().Due, due);
}

// Converts millivolts to counts: 2048 counts per mV times the gain multiplier, rounded, offset by
// 0x8000 and clamped to 16 bits. For 0.5 mV at gain code 1 (×2), that is 2048 counts and the word
// 0x8800. Channels beyond the map read signal 0.
std::uint16_t TKelvorSim::Word(int channel, std::int64_t n) {
    const int s = channel < int(fChannelSignal.size()) ? fChannelSignal[std::size_t(channel)] : 0;
    const double counts = std::nearbyint(fSource->ValueMv(s, n, fRate) * 2048.0 * gainOf(fGainCode));
    return std::uint16_t(std::clamp(0x8000 + counts, 0.0, 65535.0));
}

void TKelvorSim::SetAcquisition(TDataEncodeMode mode, int rateHz, std::uint8_t gainCode) {
    fMode = mode;
    fRate = rateHz;
    fGainCode = gainCode;
    // The channel count may change with the mode, so the map is rebuilt.
    MapChannels();
}

// Builds one ECG data record whose recorder counter starts at first, at stream sample g = fEpoch +
// first. The record holds a Base block, eight beat slots and frames of ch words, then zeros and
// the CRC. The frame count is all that fit, or a random 1..max with VarySizes. It is zero when not
// acquiring or after ZeroCountNextEcg, and with Speed > 0 it is bounded by the samples produced so
// far.
void TKelvorSim::EcgReply(std::uint32_t first, Clock::time_point now, std::vector<TOutgoing>& out) {
    const auto info = EncodeModeInfo(fMode);
    const int ch = info ? info->RecordedChannels : 2;
    std::int64_t g = fEpoch + first;
    std::uint32_t counter = first;
    // RestartAt applies once per acquisition: the first request at or past that stream sample
    // becomes counter 0, and later requests count from it.
    if (fOpt.RestartAt >= 0 && !fRestarted && g >= fOpt.RestartAt) {
        fRestarted = true;
        fEpoch = g;
        counter = 0;
    }
    // At most 12 Base words, even for modes that record more channels.
    const std::size_t baseCnt = std::size_t(std::min(ch, 12));
    const std::size_t baseOff = TEcgDataCmdRsp::cDataOffset;
    const std::size_t hrOff = baseOff + 2 * baseCnt;
    constexpr std::size_t kMaxEvents = 8;
    const std::size_t ecgOff = hrOff + 2 * kMaxEvents;
    // Each frame takes 2 bytes per channel, and the integer division drops any partial frame.
    const int maxFrames = int((kRecordEnd - ecgOff) / (2 * std::size_t(ch)));
    int frames = fOpt.VarySizes ? 1 + int(fFaults() % std::uint64_t(maxFrames)) : maxFrames;
    Clock::time_point due = now;
    if (!fAcquiring || std::exchange(fZeroNext, false)) frames = 0;
    if (fAcquiring && fOpt.Speed > 0) {
        const double perSec = fRate * fOpt.Speed;
        // Samples produced since acquisition start, at Rate×Speed per second, that lie beyond g.
        // At 250 Hz and Speed 1, 2 s after start with g = 400, ready is 100.
        const auto ready = std::int64_t(std::chrono::duration<double>(now - fAcqStart).count() * perSec) - g;
        // When fewer than least samples are ready (rate/50 but at least 1, so 5 at 250 Hz), the
        // reply still carries up to least frames and its due time is pushed to when they exist.
        const int least = std::max(1, fRate / 50);
        if (ready >= least) frames = int(std::min<std::int64_t>(frames, ready));
        else frames = std::min(frames, least);
        due = fAcqStart + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(g + frames) / perSec));
    }

    std::vector<std::int64_t> beats;
    if (frames > 0) fSource->Beats(g, g + frames, fRate, beats);
    // The record has only eight beat slots; further beats are discarded.
    if (beats.size() > kMaxEvents) beats.resize(kMaxEvents);
    for (std::int64_t b : beats) {
        // Beats already seen in an earlier record do not update the rate. Heart rate is 60·rate
        // divided by the beat distance in samples: 200 samples at 250 Hz gives 75.
        if (b <= fLastBeat) continue;
        if (fLastBeat >= 0) fHeartRate = int(std::lround(60.0 * fRate / double(b - fLastBeat)));
        fLastBeat = b;
    }

    TEcgDataCmdRsp h;
    h.T = std::uint8_t(cModuleEcgDataFirst + fMode);
    h.StartSample = counter;
    h.Leads = fOpt.ContactOff;
    // Only the low 11 bits fit the field.
    h.HeartRate = std::uint16_t(fHeartRate & 0x7FF);
    h.HR_Events_Offset = std::uint8_t(hrOff);
    h.HR_Events_Cnt = std::uint8_t(beats.size());
    // There are no pacemaker events, so their offset points at the ECG data with a count of 0.
    h.PM_Events_Offset = std::uint8_t(ecgOff);
    h.PM_Events_Cnt = 0;
    h.ECG_Data_Offset = std::uint8_t(ecgOff);
    h.ECG_Data_Cnt = std::uint16_t(frames);
    h.Base_Offset = std::uint8_t(baseOff);
    h.Base_Cnt = std::uint8_t(baseCnt);
    Bytes rec;
    rec.reserve(kRecordEnd + 4);
    h.WriteHeader(rec);
    ByteWriter w(rec);
    w.zeros(2 * baseCnt);
    // Beat positions are relative to the record's first sample; unused slots stay 0.
    for (std::size_t i = 0; i < kMaxEvents; ++i) w.u16(i < beats.size() ? std::uint16_t(beats[i] - g) : 0);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < ch; ++c) w.u16(Word(c, g + i));
    // The recorder always sends the whole record; what the samples leave free is zero.
    w.zeros(kRecordEnd - rec.size());
    AppendModuleCrc(rec);
    ModuleReply(rec, now, out, true, due);
}

// Dispatches one payload by its type byte, and body is the rest. A command carries a 16-bit code.
// A record write replaces the stored record and answers OK. Unknown types get result code 0x12. An
// ECG-module request has a 6-byte prefix and then a CRC-protected record whose first byte selects
// configuration, acquisition control or a data request.
void TKelvorSim::Handle(const Bytes& req, Clock::time_point now, std::vector<TOutgoing>& out) {
    const ByteSpan body = ByteSpan(req).subspan(1);
    ByteReader r(body);
    // Serialises a record after its type byte and sends it as a reply.
    auto record = [&](auto rec, std::uint8_t type) {
        Bytes b{type};
        rec.Write(b);
        Reply(std::move(b), now, out);
    };
    switch (req[0]) {
    case cTypeCommand: {
        const std::uint16_t code = r.u16();
        switch (code) {
        case cCommandGetRecordingState: record(fRecState, cTypeRecordingState); return;
        case cCommandGetPatientInfo: record(fPatient, cTypePatientInfo); return;
        case cCommandGetFileSystemInfo: {
            TFileSystemInfoRec fs{8LL << 30, (8LL << 30) - 1000000, std::int32_t(fFiles.size())};
            record(fs, cTypeFileSystemInfo);
            return;
        }
        case cCommandDeleteAllFiles: fFiles.clear(); ResCode(cResCodeOk, now, out); return;
        case cCommandGetHolterParams: record(fHolter, cTypeHolterParams); return;
        case cCommandStopRecording:
            // The recording state tells the client that no study runs any more.
            fHolterRunning = false;
            fRecState.rStartCode = 0;
            ResCode(cResCodeOk, now, out);
            return;
        case cCommandGetRecInfo: record(fRecInfo, cRecInfoRecType); return;
        case cCommandGetBatteryInfo: record(TBatteryRec{3950, fOpt.BatteryPercent, 1}, cTypeBatteryInfo); return;
        case cCommandGetConfiguration: record(fConfig, cTypeConfiguration); return;
        case cCommandGetOperationMode: Reply(Bytes{cTypeOperationMode, fOperationMode}, now, out); return;
        // Starting the bootloader or the ECG firmware clears that image and selects which image
        // FirmwareBlock fills.
        case cCommandStartBootloader: fFirmware.clear(); fEcgFirmware = false; ResCode(cResCodeOk, now, out); return;
        case cCommandStartEcgFirmware: fFirmwareEcg.clear(); fEcgFirmware = true; ResCode(cResCodeOk, now, out); return;
        case cCommandPowerOff: fPoweredOff = true; ResCode(cResCodeOk, now, out); return;
        default: ResCode(cResCodeOk, now, out); return;  // end of image, start image 0/1
        }
    }
    case cTypeConfiguration: fConfig = TConfigurationRec::Read(body); ResCode(cResCodeOk, now, out); return;
    case cTypeIdentification: fIdent = TIdentificationData::Read(body); ResCode(cResCodeOk, now, out); return;
    case cTypeOperationMode: fOperationMode = body.empty() ? 0 : body[0]; ResCode(cResCodeOk, now, out); return;
    case cTypePatientInfo: fPatient = TPatientInfoRec::Read(body); ResCode(cResCodeOk, now, out); return;
    case cTypeHolterParams:
        fHolter = THolterParamsRec::Read(body);
        // The new cable code changes the encode mode only when that cable defines one.
        if (auto m = CableInfo(CableFromRecorderCode(fHolter.rCableType)).EncodeMode) {
            fMode = *m;
            MapChannels();
        }
        ResCode(cResCodeOk, now, out);
        return;
    case cTypeDeleteHolter: ResCode(cResCodeOk, now, out); return;
    case cTypeStartHolter:
        fHolterRunning = true;
        // The start code is the first body byte, or 0 when the body is empty.
        fRecState.rStartCode = body.empty() ? 0 : body[0];
        fRecState.rDuration = fHolter.rInvDuration;
        ResCode(cResCodeOk, now, out);
        return;
    case cTypeFirmwareBlock: {
        std::uint32_t offset = r.u32();
        // The declared length is cut to the bytes actually present after the 8-byte offset and
        // length fields.
        const std::uint32_t len = std::min<std::uint32_t>(r.u32(), std::uint32_t(r.remaining()));
        Bytes& image = fEcgFirmware ? fFirmwareEcg : fFirmware;
        if (offset & 0x80000000u) offset = 0;  // the ECG module's first block carries the size
        // Images are limited to 4 MiB; a block ending beyond that gets 0x12 and nothing is
        // written.
        if (offset + len > 4u << 20) {
            ResCode(0x12, now, out);
            return;
        }
        // Blocks may arrive in any order, and any gap between them is filled with zeros.
        if (image.size() < offset + len) image.resize(offset + len);
        std::copy_n(body.begin() + 8, len, image.begin() + offset);
        ResCode(cResCodeOk, now, out);
        return;
    }
    case cTypeGetFileEntry: {
        // Entries are numbered from 1; 0 or a number past the count gets 0x12.
        const int n = r.u16();
        if (n < 1 || n > int(fFiles.size())) {
            ResCode(0x12, now, out);
            return;
        }
        record(fFiles[std::size_t(n - 1)], cTypeFileInfo);
        return;
    }
    case cTypeGetHolterFile: {
        TFileInfo f;
        f.rName = "HOLTER.BSE";
        f.rFileSize = 3000;
        f.rFileTime = QDateTime(QDate(2024, 3, 1), QTime(9, 30, 0));
        record(f, cTypeFileInfo);
        return;
    }
    case cTypeReadFile: {
        // A 32-byte name field, then the position and the count.
        const std::string name = r.text(32);
        const std::uint32_t pos = r.u32(), count = r.u32();
        Bytes b{cTypeFileData};
        // An unknown name gets a reply holding only the type byte.
        for (std::size_t i = 0; i < fFiles.size(); ++i) {
            if (fFiles[i].rName != name) continue;
            // The content is regenerated from the file number, so it matches FileContent for that
            // number.
            const Bytes content = FileContent(int(i + 1), fFiles[i].rFileSize);
            // The recorder answers what it is asked for, up to the end of the file; only
            // a reply that one packet cannot frame is cut to what it can.
            const std::size_t from = std::min<std::size_t>(pos, content.size());
            // A 6237-byte file read at 6000 for 1024 returns 237 bytes; a read at or past the end
            // returns none.
            const std::size_t n = std::min<std::size_t>({count, content.size() - from, kMaxFileReply});
            b.insert(b.end(), content.begin() + std::ptrdiff_t(from), content.begin() + std::ptrdiff_t(from + n));
        }
        Reply(std::move(b), now, out);
        return;
    }
    case cTypeEcgModule: {
        // Too short for the prefix plus a CRC: no reply at all.
        if (body.size() < 6 + 4) return;
        const ByteSpan rec = body.subspan(6);
        ByteReader crcR(rec.subspan(rec.size() - 4));
        if (CalcCrc(rec.first(rec.size() - 4)) != crcR.u32()) return;  // the module ignores damaged commands
        // A configuration record shorter than 48 bytes matches no branch and gets no reply.
        if (rec[0] == 1 && rec.size() >= 48) {
            // An unknown sampling mode falls back to the cable's mode; if neither exists, fMode
            // stays unchanged.
            if (auto m = EncodeModeFromSamplingMode(rec[1])) fMode = *m;
            else if (auto c = CableInfo(fOpt.Cable).EncodeMode) fMode = *c;
            fElectrodeControl = rec[2] == 4;
            fGainCode = rec[5];
            // Rate code 4 gives 1000 Hz, 1 or 3 gives 500 Hz, and any other code gives 250 Hz.
            fRate = rec[20] == 4 ? 1000 : (rec[20] == 1 || rec[20] == 3) ? 500 : 250;
            MapChannels();
            Bytes resp{cModuleSetConfigurationRsp, 0, 0, 0};
            AppendModuleCrc(resp);
            ModuleReply(resp, now, out, false, now);
        } else if (rec[0] == 2) {
            const bool start = rec.size() > 1 && rec[1] == 1;
            std::uint8_t status = 0;
            // Acquisition still starts when status 3 is reported.
            if (start && fOpt.CableMissing) status = 3;
            if (start) {  // every start counts from sample 0 again
                fAcquiring = true;
                fAcqStart = now;
                fEpoch = 0;
                fRestarted = false;
                fLastBeat = -1;
            }
            // Any second byte other than 1, or none, stops acquisition.
            if (!start) fAcquiring = false;
            Bytes resp{cModuleAcquireCtrRsp, status, 0, 0};
            AppendModuleCrc(resp);
            ModuleReply(resp, now, out, false, now);
        } else if (rec[0] == 3) {
            ByteReader rr(rec.subspan(1));
            EcgReply(rr.u32(), now, out);
        }
        return;
    }
    default: ResCode(0x12, now, out); return;
    }
}

// Produces deterministic bytes from a linear congruential step seeded by the file number, each
// byte being the top 8 bits of the state. The same number always gives the same bytes, a shorter
// size gives a prefix of a longer one, and a negative size gives an empty result.
Bytes TKelvorSim::FileContent(int number, std::int64_t size) {
    Bytes b(std::size_t(std::max<std::int64_t>(size, 0)));
    std::uint32_t x = 2166136261u ^ std::uint32_t(number);
    for (auto& v : b) {
        x = x * 16777619u + 12345u;
        v = std::uint8_t(x >> 24);
    }
    return b;
}

TDataEncodeMode TKelvorSim::EncodeMode() const {
    std::lock_guard lk(fLock);
    return fMode;
}
int TKelvorSim::RateHz() const {
    std::lock_guard lk(fLock);
    return fRate;
}
// Returns a copy, so callers can read it while the server keeps appending.
std::vector<Bytes> TKelvorSim::Requests() const {
    std::lock_guard lk(fLock);
    return fRequests;
}
std::size_t TKelvorSim::EcgReplies() const {
    std::lock_guard lk(fLock);
    return fEcgReplies;
}
std::size_t TKelvorSim::DroppedReplies() const {
    std::lock_guard lk(fLock);
    return fDropped;
}
bool TKelvorSim::Acquiring() const {
    std::lock_guard lk(fLock);
    return fAcquiring;
}
Bytes TKelvorSim::Firmware(bool ecgModule) const {
    std::lock_guard lk(fLock);
    return ecgModule ? fFirmwareEcg : fFirmware;
}
TPatientInfoRec TKelvorSim::Patient() const {
    std::lock_guard lk(fLock);
    return fPatient;
}
THolterParamsRec TKelvorSim::Holter() const {
    std::lock_guard lk(fLock);
    return fHolter;
}
bool TKelvorSim::HolterRunning() const {
    std::lock_guard lk(fLock);
    return fHolterRunning;
}
bool TKelvorSim::PoweredOff() const {
    std::lock_guard lk(fLock);
    return fPoweredOff;
}

}  // namespace kelvor::sim
