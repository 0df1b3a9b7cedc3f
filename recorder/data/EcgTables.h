#pragma once
// Encode modes of the recorder's ECG replies and the cables that select them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvor {

enum TDataEncodeMode {
    em8Mch, em8MchResp, em3Bch, em3BchResp, em1Bch1, em1Bch1Resp, em1Bch2, em2Mch, em2MchResp,
    em3Mch, em3MchResp, em2Bch, em2BchResp, em5Mch, em5MchResp, em1Bch1Finger, em3Bch5,
};
inline constexpr int cEncodeModeCount = 17;

enum TEcgLeadSystem { esBipolar, esMonopolar };

struct TEncodeModeInfo {
    TEcgLeadSystem LeadSystem;
    int RecordedChannels;
    int OutputLeads;
    int RespChannel;  // -1 when none
    std::uint8_t SamplingMode;
};
// Nothing for the modes whose set-up leaves the signal layout unchanged.
std::optional<TEncodeModeInfo> EncodeModeInfo(TDataEncodeMode mode);
// Sampling mode to send for a mode (0 for the modes without a row).
std::uint8_t SamplingModeOf(TDataEncodeMode mode);
// The mode a recorder runs for a received sampling mode, if it is one of the table's.
std::optional<TDataEncodeMode> EncodeModeFromSamplingMode(std::uint8_t samplingMode);

// Recorders report a cable with flags in its high bits (0x80); a fixed underlying type
// keeps such a value a valid TCableID until the flags are masked off.
enum TCableID : int {
    ccNone, cc2F, cc2AB, cc2IB, cc3AS, cc3IS, cc2H, cc2V, cc3ABipolar, cc3IBipolar, cc5ABipolar, cc5CBipolar,
    cc5IBipolar, cc5A3Bipolar, cc5I3Bipolar, cc7ABipolar, cc7CBipolar, cc7IBipolar, cc4AMonopolar,
    cc4IMonopolar, cc5AMonopolar, cc5IMonopolar, cc7AMonopolar, cc7IMonopolar, cc10AMonopolar, cc10IMonopolar,
};
inline constexpr int cCableCount = 26;

struct TCableInfo {
    std::optional<TDataEncodeMode> EncodeMode;  // nothing = unchanged
    std::uint8_t RecorderCode;
};
// Only the low 7 bits select the row; values past the table give the ccNone row.
TCableInfo CableInfo(int cable);
TCableID CableFromRecorderCode(std::uint8_t code);  // ccNone for codes not in the table

// Column names of the output leads: I, II, III, aVR, aVL, aVF, V1.. for monopolar
// modes, channel numbers from 1 for bipolar ones.
std::vector<std::string> OutputLeadNames(const TEncodeModeInfo& info);
// Recorded channel that output lead L of a monopolar signal is taken from.
int MonopolarSourceChannel(int lead);

}  // namespace kelvor
