#!/usr/bin/env python3
"""Writes the hand-laid inputs of the record file and reply decoder fuzz targets.

Record files (corpus/fuzz_bsec_record_file, also given to fuzz_bsec_container):
  interrupted-recording-empty-index.bse  the head lists an index with no cue points
                                          (a recording cut short after its first header
                                          update); three blocks of ECG follow
  damaged-index-cue-time-2p31.bse        a full index whose last cue time is 2^31 - 1000
  no-index-block-time-2p31.bse           no index; the last block's entry says time 2^31 - 1000
ECG data replies (corpus/fuzz_ecg_reply_decoder): one selector byte (encode mode =
byte % 17, gain code = 1 + byte >> 5, bit 4 inverts) and the reply record: type,
StartSample, Leads, HeartRate, event and sample offsets and counts, baseline, data.

Run from anywhere: python3 make-corpus.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
BLOCK = 10240


def tag(tag_id, size):
    return struct.pack("<BBBI", 38, tag_id, 1, size)


def record_file(index):
    """One channel at 250 Hz, bipolar, in three blocks: frames 0-3, 4-6, 7-11."""
    runs = [(0, 4), (4, 3), (7, 5)]
    seek_entries = 3 if index in ("empty", "full") else 2
    seek_pos = 15
    ecg_info_pos = seek_pos + 8 + 9 * seek_entries
    after_info = ecg_info_pos + 7 + 115
    clusters_pos = after_info + (8 if index == "empty" else 0)
    data_end = BLOCK * (len(runs) + 1)
    index_pos = after_info if index == "empty" else data_end

    f = bytearray(b"BSEC" + struct.pack("<BHQ", 15, 1, seek_pos))
    f += tag(2, 8 + 9 * seek_entries) + bytes([seek_entries])
    f += struct.pack("<BQ", 5, ecg_info_pos)
    if index in ("empty", "full"):
        f += struct.pack("<BQ", 37, index_pos)
    f += struct.pack("<BQ", 32, clusters_pos)
    f += tag(5, 7 + 115) + struct.pack("<HBBII", 250, 1, 0, 40960000, 10000)
    f += struct.pack("<20f", *([1.0] * 20)) + bytes(20) + bytes([1, 0, 0])
    if index == "empty":
        f += tag(37, 8) + bytes([0])
    cluster_length = data_end - clusters_pos
    f += tag(32, cluster_length & 0xFFFFFFFF) + struct.pack("<I", cluster_length >> 32)
    f += bytes(BLOCK - len(f))

    cues = []
    for start, n in runs:
        block = bytearray(tag(33, BLOCK) + struct.pack("<H", 0x1234))
        cues.append((start, n, len(f) + len(block)))
        block += struct.pack("<BIH", 32, start, 2 * n)
        block += b"".join(struct.pack("<h", 10 * t - 7) for t in range(start, start + n))
        f += block + bytes(BLOCK - len(block))
    if index == "full":
        cues_size = 7 + 6 + 16 * len(cues)
        f += tag(37, 8 + cues_size) + bytes([1])
        f += tag(38, cues_size) + struct.pack("<BBI", 13, 32, len(cues))
        for time, length, pos in cues:
            f += struct.pack("<iiq", time, length, pos)
    return f


def reply(selector, mode, start, frames, channels, events=(), base=(), events_offset=60, data_offset=100):
    """An ECG data reply record: baseline at 18, events, samples interleaved by channel."""
    rec = bytearray(struct.pack("<BIHHBBBBBHBB", 0x83 + mode, start, 0x0101, 0x8000 | 75, events_offset,
                                len(events), 0, 0, data_offset, len(frames), 18, len(base)))
    rec += b"".join(struct.pack("<h", b) for b in base)
    rec += bytes(max(0, events_offset - len(rec)))
    rec += b"".join(struct.pack("<h", e) for e in events)
    rec += bytes(max(0, data_offset - len(rec)))
    for frame in frames:
        assert len(frame) == channels
        rec += b"".join(struct.pack("<H", 0x8000 + v) for v in frame)
    return bytes([selector]) + bytes(rec)


def write(folder, name, data):
    path = os.path.join(HERE, "corpus", folder, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def main():
    empty = record_file("empty")
    damaged = bytearray(record_file("full"))
    last_cue = len(damaged) - 16
    struct.pack_into("<i", damaged, last_cue, 2**31 - 1000)
    far_block = bytearray(record_file("none"))
    struct.pack_into("<I", far_block, 3 * BLOCK + 9 + 1, 2**31 - 1000)
    for folder in ("fuzz_bsec_record_file", "fuzz_bsec_container"):
        write(folder, "interrupted-recording-empty-index.bse", empty)
        write(folder, "damaged-index-cue-time-2p31.bse", bytes(damaged))
        write(folder, "no-index-block-time-2p31.bse", bytes(far_block))

    em8Mch, em3BchResp, em1Bch1, em2Mch = 0, 3, 4, 7
    d = "fuzz_ecg_reply_decoder"
    # 12 leads from 8 channels, gain code 1, a full baseline and three beats.
    write(d, "em8Mch-baseline-beats.bin",
          reply(0, em8Mch, 0, [[i * 37 - 500 + c for c in range(8)] for i in range(40)], 8,
                events=(3, 17, 33), base=tuple(range(-6, 6))))
    # Six leads at gain code 2 with the word that scales to 32767.
    write(d, "em2Mch-gain3-max.bin", reply(41, em2Mch, 250, [[983, -1], [-983, 1], [1, 2]] * 20, 2))
    # One channel at gain code 5 whose events start at 16: no baseline fields.
    write(d, "em1Bch1-gain8-no-baseline.bin",
          reply(140, em1Bch1, 1000, [[v] for v in range(-50, 50)], 1, events=(5,), events_offset=16, data_offset=40))
    # Bipolar with a respiration channel, inverted, gain code 3.
    write(d, "em3BchResp-inverted.bin", reply(88, em3BchResp, 0, [[1, -1, 2, 700]] * 30, 4))
    # A count far past the record: only what the record holds is decoded.
    over = bytearray(reply(0, em8Mch, 0, [[1] * 8] * 4, 8, data_offset=250))
    struct.pack_into("<H", over, 1 + 14, 5000)
    write(d, "em8Mch-count-past-record.bin", bytes(over))


if __name__ == "__main__":
    main()
