#!/usr/bin/env python3
"""Synthesises IDW_BIP.wav, the recorder's lost-contact beep: two short tones.

Mono, 16-bit PCM, 22050 Hz, 160 ms in all, so it ends well before the next beep a second
later. Each tone fades in and out over 5 ms to avoid clicks. Run: python3 make_bip.py [OUT]
"""
import math
import struct
import sys
import wave

RATE = 22050
AMPLITUDE = 0.45  # of full scale; loud enough to notice, not harsh
FADE_S = 0.005
TONES = [(1000.0, 0.070), (1500.0, 0.070)]  # (Hz, seconds)
GAP_S = 0.020


def tone(freq, seconds):
    n = int(round(RATE * seconds))
    fade = int(round(RATE * FADE_S))
    out = []
    for i in range(n):
        env = min(1.0, i / fade, (n - 1 - i) / fade)
        out.append(AMPLITUDE * env * math.sin(2 * math.pi * freq * i / RATE))
    return out


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "IDW_BIP.wav"
    samples = tone(*TONES[0]) + [0.0] * int(round(RATE * GAP_S)) + tone(*TONES[1])
    frames = b"".join(struct.pack("<h", int(round(s * 32767))) for s in samples)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


if __name__ == "__main__":
    main()
