#pragma once
// The sensor's byte protocol.
//
// Sensor to host:
//   data packet   0x33, L, type, payload (L - 1 bytes), checksum
//                 checksum = low byte of 0x33 + L + type + every payload byte
//     0xD1 samples (L = 36): payload[0] unused; sample j (0..15) is
//          (payload[2 + 2j] & 0x0F) * 256 + payload[1 + 2j], 12 bits unsigned;
//          battery = ((payload[34] & 0x0F) * 256 + payload[33]) / 4096 * 5 V
//     0xD3 battery (L = 3): ((payload[1] & 0x0F) * 256 + payload[0]) / 4096 * 5 V
//     0xD0 device information (L = 37): 36 bytes
//   status report 0x30, status byte (bit 4: the button is held)
// Host to sensor: 0x30 followed by a command byte.
#include <cstdint>

namespace probix::protocol {

inline constexpr std::uint8_t kPacketStart = 0x33;
inline constexpr std::uint8_t kStatusStart = 0x30;
inline constexpr std::uint8_t kCommandPrefix = 0x30;

inline constexpr std::uint8_t kTypeDeviceInfo = 0xD0;
inline constexpr std::uint8_t kTypeSamples = 0xD1;
inline constexpr std::uint8_t kTypeBattery = 0xD3;

inline constexpr std::uint8_t kSamplesLength = 36;     // L of a 0xD1 packet
inline constexpr std::uint8_t kBatteryLength = 3;      // L of a 0xD3 packet
inline constexpr std::uint8_t kDeviceInfoLength = 37;  // L of a 0xD0 packet
inline constexpr int kSamplesPerPacket = 16;
inline constexpr int kDeviceInfoBytes = 36;

inline constexpr std::uint8_t kStatusButton = 0x10;

inline constexpr std::uint8_t kCmdStart = 0x61;
inline constexpr std::uint8_t kCmdStop = 0x62;
inline constexpr std::uint8_t kCmdWakeUp = 0x63;
inline constexpr std::uint8_t kCmdIndicators = 0x68;  // OR bits 0..2 (indicators), bit 7 (momentary)
inline constexpr std::uint8_t kIndicatorMomentary = 0x80;

// Bytes an idle or disconnected line produces; they do not count as data.
inline constexpr bool isLineNoise(std::uint8_t b) { return b == 0xFF || b == 0x7F; }

inline constexpr int kSampleRateHz = 512;
inline constexpr int kSampleMidScale = 2048;  // 12-bit value of 0 mV
inline constexpr double kMvPerCount = 0.001220703125;
inline constexpr double kBatteryVoltsFullScale = 5.0;

inline double batteryVolts(std::uint16_t raw12) { return (raw12 & 0x0FFF) / 4096.0 * kBatteryVoltsFullScale; }

}  // namespace probix::protocol
