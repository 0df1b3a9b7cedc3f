/*
 * Constant tables for encode modes and cables, with lookups over them. Each mode has one layout
 * row; each cable index has an optional encode mode and a one-byte recorder code, which
 * CableFromRecorderCode searches in reverse.
 */
#include "recorder/data/EcgTables.h"

namespace kelvor {

namespace {
struct ModeRow {
    TDataEncodeMode mode;
    TEncodeModeInfo info;
};
constexpr ModeRow kModes[] = {
    {em8Mch, {esMonopolar, 8, 12, -1, 0}},     {em8MchResp, {esMonopolar, 9, 12, 8, 1}},
    {em3Bch, {esBipolar, 3, 3, -1, 2}},        {em3BchResp, {esBipolar, 4, 3, 3, 3}},
    {em1Bch1, {esBipolar, 1, 1, -1, 4}},       {em2Mch, {esMonopolar, 2, 6, -1, 7}},
    {em3Mch, {esMonopolar, 3, 7, -1, 11}},     {em2Bch, {esBipolar, 2, 2, -1, 9}},
    {em5Mch, {esMonopolar, 5, 9, -1, 13}},     {em1Bch1Finger, {esBipolar, 1, 1, -1, 15}},
    {em3Bch5, {esBipolar, 3, 3, -1, 16}},
};

constexpr int kNone = -1;
struct CableRow {
    int mode;  // kNone = unchanged
    std::uint8_t code;
};
constexpr CableRow kCables[cCableCount] = {
    {kNone, 0},          {em1Bch1Finger, 13}, {em1Bch1, 14}, {em1Bch1, 15}, {em2Mch, 11},  {em2Mch, 12},
    {em1Bch1, 18},       {em1Bch1Finger, 19}, {em1Bch1, 16}, {em1Bch1, 17}, {em2Bch, 20},  {kNone, 7},
    {em2Bch, 21},        {em3Bch5, 22},       {em3Bch5, 23}, {kNone, 0},    {kNone, 8},    {kNone, 0},
    {em2Mch, 9},         {em2Mch, 10},        {em3Mch, 1},   {em3Mch, 2},   {em5Mch, 3},   {em5Mch, 4},
    {em8Mch, 5},         {em8Mch, 6},
};
}  // namespace

std::optional<TEncodeModeInfo> EncodeModeInfo(TDataEncodeMode mode) {
    // This is a linear search where the first matching row wins; a mode with no row gives nullopt.
    for (const auto& r : kModes)
        if (r.mode == mode) return r.info;
    return std::nullopt;
}

std::uint8_t SamplingModeOf(TDataEncodeMode mode) {
    const auto info = EncodeModeInfo(mode);
    return info ? info->SamplingMode : 0;
}

std::optional<TDataEncodeMode> EncodeModeFromSamplingMode(std::uint8_t samplingMode) {
    for (const auto& r : kModes)
        if (r.info.SamplingMode == samplingMode) return r.mode;
    return std::nullopt;
}

TCableInfo CableInfo(int cable) {
    // Bit 7 of the cable number is masked off, and numbers past the table use row 0, which sets no
    // mode and code 0.
    const int row = cable & 0x7F;
    const CableRow& r = row < cCableCount ? kCables[row] : kCables[0];
    TCableInfo info{std::nullopt, r.code};
    if (r.mode != kNone) info.EncodeMode = TDataEncodeMode(r.mode);
    return info;
}

TCableID CableFromRecorderCode(std::uint8_t code) {
    // Code 0 returns at once, so rows whose code is 0 are never found; otherwise the lowest
    // matching index from 1 wins.
    if (code == 0) return ccNone;
    for (int i = 1; i < cCableCount; ++i)
        if (kCables[i].code == code) return TCableID(i);
    return ccNone;
}

std::vector<std::string> OutputLeadNames(const TEncodeModeInfo& info) {
    static const char* const kLimb[] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};
    std::vector<std::string> names;
    for (int i = 0; i < info.OutputLeads; ++i)
        names.push_back(info.LeadSystem == esMonopolar && i < 12 ? kLimb[i] : std::to_string(i + 1));
    return names;
}

int MonopolarSourceChannel(int lead) {
    // Lead II reads channel 1, leads 6 to 11 read channels 2 to 7, and every other lead reads
    // channel 0.
    if (lead == 1) return 1;
    if (lead >= 6 && lead <= 11) return lead - 4;
    return 0;
}

}  // namespace kelvor
