#!/usr/bin/python3
"""Writes small movies that state far more than they hold, made from ffmpeg output with their atoms or
headers patched:

  samples-80m.mp4     a 160 x 120 H.264 track whose tables claim 80,000,000 samples of one size in one chunk
  samples-80m-x3.mp4  three such tracks
  tracks-1000.mp4     1000 one-frame H.264 tracks over the same frame (tracks-100.mp4: 100, for the fuzz
                      corpus)
  h264-16000.mpg      an MPEG program stream whose H.264 sequence header says 16000 x 16000 (the stream
                      appears only once its packets are read)
  pcm-3h.mov          a one-second movie with PCM sound whose tables claim three hours of 48 kHz samples
                      (the demuxer indexes such sound by pieces of 1024 samples: within the caps)
  cmov.mov            a one-frame movie whose header is compressed (as older exports wrote it): valid
  cmov-80m.mov        the same with samples-80m.mp4's tables inside its compressed header
  cmov-1g.mov         a compressed header that states it inflates to 1 GB (more than its stream can give)
  cmov-100m.mov       a compressed header that states 100 MB, its stream followed by 100 KB of zeros

Usage: make_hostile_movies.py FOLDER [NAME ...]   (all of them without names)
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

FFMPEG = "/usr/bin/ffmpeg"


def ffmpeg(*arguments):
    subprocess.run([FFMPEG, "-v", "error", "-y", *arguments], check=True)


def one_frame_h264(work, tracks=1, container="mp4"):
    """A one-frame 160 x 120 H.264 movie with the frame in each of `tracks` tracks."""
    path = os.path.join(work, "frame%d.%s" % (tracks, container))
    maps = []
    for _ in range(tracks):
        maps += ["-map", "0:v"]
    ffmpeg("-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-frames:v", "1", *maps, "-c:v", "libx264",
           "-bf", "0", "-pix_fmt", "yuv420p", path)
    with open(path, "rb") as f:
        return bytearray(f.read())


def atoms(data, start, end):
    """(type, start, payload start, end) of each atom between start and end."""
    at = start
    while at + 8 <= end:
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        header = 8
        if size == 1:
            size = struct.unpack(">Q", data[at + 8:at + 16])[0]
            header = 16
        elif size == 0:
            size = end - at
        if size < header or at + size > end:
            return
        yield kind.decode("latin-1"), at, at + header, at + size
        at += size


def find_all(data, path, start=0, end=None):
    """Every atom at the path (a list of types) below the range."""
    end = len(data) if end is None else end
    for kind, _, payload, stop in atoms(data, start, end):
        if kind != path[0]:
            continue
        if len(path) == 1:
            yield payload, stop
        else:
            yield from find_all(data, path[1:], payload, stop)


def claim_samples(data, count):
    """Each track's tables claim `count` samples of its first sample's size, all in its first chunk."""
    for stbl, stbl_end in find_all(data, ["moov", "trak", "mdia", "minf", "stbl"]):
        for kind, _, payload, _ in atoms(data, stbl, stbl_end):
            if kind == "stsz":  # version and flags, sample size, count, sizes
                first = struct.unpack(">I", data[payload + 12:payload + 16])[0]
                struct.pack_into(">II", data, payload + 4, first, count)
            elif kind == "stts":  # version and flags, entries, (count, delta)...
                struct.pack_into(">I", data, payload + 8, count)
            elif kind == "stsc":  # version and flags, entries, (first chunk, samples per chunk, description)...
                struct.pack_into(">I", data, payload + 12, count)
    return data


def pcm_movie(work):
    path = os.path.join(work, "pcm.mov")
    ffmpeg("-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=1", "-f", "lavfi", "-i", "sine=r=48000:d=1",
           "-c:v", "mjpeg", "-c:a", "pcm_s16le", path)
    with open(path, "rb") as f:
        return bytearray(f.read())


def claim_sound_samples(data, count):
    """The sound track's chunks claim `count` samples in all, and its one time entry as many."""
    for mdia, mdia_end in find_all(data, ["moov", "trak", "mdia"]):
        handler = next(find_all(data, ["hdlr"], mdia, mdia_end))[0]
        if data[handler + 8:handler + 12] != b"soun":
            continue
        stbl, stbl_end = next(find_all(data, ["minf", "stbl"], mdia, mdia_end))
        chunks = struct.unpack(">I", data[next(find_all(data, ["stco"], stbl, stbl_end))[0] + 4:][:4])[0]
        stts = next(find_all(data, ["stts"], stbl, stbl_end))[0]
        struct.pack_into(">I", data, stts + 8, count)
        stsc = next(find_all(data, ["stsc"], stbl, stbl_end))[0]
        for run in range(struct.unpack(">I", data[stsc + 4:stsc + 8])[0]):
            struct.pack_into(">I", data, stsc + 12 + 12 * run, count // chunks)
    return data


def compress_header(data, stated=None, padding=0):
    """The movie header (after the media, as ffmpeg writes it, so that no offset moves) compressed: a
    'moov' holding 'cmov' ('dcom' zlib, then 'cmvd': the size inflated and the zlib stream)."""
    moov, moov_end = next(find_all(data, ["moov"]))
    start = moov - 8
    header = bytes(data[start:moov_end])
    packed = zlib.compress(header, 9) + bytes(padding)
    cmvd = struct.pack(">I4sI", 12 + len(packed), b"cmvd", len(header) if stated is None else stated) + packed
    dcom = struct.pack(">I4s4s", 12, b"dcom", b"zlib")
    cmov = struct.pack(">I4s", 8 + len(dcom) + len(cmvd), b"cmov") + dcom + cmvd
    return data[:start] + struct.pack(">I4s", 8 + len(cmov), b"moov") + cmov + data[moov_end:]


def many_tracks(data, count):
    """The one track repeated `count` times in the movie header, each with its own track number."""
    moov, moov_end = next(find_all(data, ["moov"]))
    trak = next((start, stop) for kind, start, _, stop in atoms(data, moov, moov_end) if kind == "trak")
    track = bytes(data[trak[0]:trak[1]])
    copies = bytearray()
    for number in range(2, count + 1):
        copy = bytearray(track)
        tkhd = next(find_all(copy, ["trak", "tkhd"]))[0]
        version = copy[tkhd]
        struct.pack_into(">I", copy, tkhd + (20 if version == 1 else 12), number)
        copies += copy
    out = data[:trak[1]] + copies + data[trak[1]:]
    moov_start = moov - 8
    struct.pack_into(">I", out, moov_start, struct.unpack(">I", out[moov_start:moov_start + 4])[0] + len(copies))
    mvhd = next(find_all(out, ["moov", "mvhd"]))[0]
    struct.pack_into(">I", out, mvhd + (108 if out[mvhd] == 1 else 96), count + 1)  # next track number
    # The track copies come before the media data: every chunk offset moves by their length.
    for kind in ("stco", "co64"):
        for payload, _ in find_all(out, ["moov", "trak", "mdia", "minf", "stbl", kind]):
            entries = struct.unpack(">I", out[payload + 4:payload + 8])[0]
            width = 4 if kind == "stco" else 8
            for i in range(entries):
                at = payload + 8 + i * width
                value = int.from_bytes(out[at:at + width], "big")
                if value > moov_start:
                    out[at:at + width] = (value + len(copies)).to_bytes(width, "big")
    return out


class Bits:
    def __init__(self, data):
        self.data, self.at = data, 0

    def read(self, count):
        value = 0
        for _ in range(count):
            value = (value << 1) | ((self.data[self.at >> 3] >> (7 - (self.at & 7))) & 1)
            self.at += 1
        return value

    def ue(self):
        zeros = 0
        while self.read(1) == 0:
            zeros += 1
        return (1 << zeros) - 1 + self.read(zeros)

    def se(self):
        value = self.ue()
        return (value + 1) // 2 if value & 1 else -(value // 2)


class BitWriter:
    def __init__(self):
        self.bits = []

    def write(self, value, count):
        self.bits += [(value >> (count - 1 - i)) & 1 for i in range(count)]

    def ue(self, value):
        value += 1
        length = value.bit_length()
        self.write(0, length - 1)
        self.write(value, length)

    def se(self, value):
        self.ue(2 * value - 1 if value > 0 else -2 * value)

    def payload(self):
        self.bits.append(1)  # the stop bit
        while len(self.bits) % 8:
            self.bits.append(0)
        return bytes(int("".join(map(str, self.bits[i:i + 8])), 2) for i in range(0, len(self.bits), 8))


def unescape(nal):
    out, zeros = bytearray(), 0
    for byte in nal:
        if zeros >= 2 and byte == 3:
            zeros = 0
            continue
        out.append(byte)
        zeros = zeros + 1 if byte == 0 else 0
    return out


def escape(rbsp):
    out, zeros = bytearray(), 0
    for byte in rbsp:
        if zeros >= 2 and byte <= 3:
            out.append(3)
            zeros = 0
        out.append(byte)
        zeros = zeros + 1 if byte == 0 else 0
    return bytes(out)


def resized_sps(nal, width, height):
    """An H.264 sequence parameter set (baseline-like: no scaling lists) stating another size."""
    bits = Bits(unescape(nal[1:]))
    out = BitWriter()
    profile = bits.read(8)
    out.write(profile, 8)
    out.write(bits.read(16), 16)  # constraint flags, level
    out.ue(bits.ue())  # parameter set id
    if profile in (100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135):
        chroma = bits.ue()
        out.ue(chroma)
        if chroma == 3:
            out.write(bits.read(1), 1)
        out.ue(bits.ue())  # luma depth
        out.ue(bits.ue())  # chroma depth
        out.write(bits.read(1), 1)  # transform bypass
        scaling = bits.read(1)
        assert scaling == 0, "scaling lists are not rewritten"
        out.write(0, 1)
    out.ue(bits.ue())  # log2 max frame number
    order = bits.ue()
    out.ue(order)
    if order == 0:
        out.ue(bits.ue())
    elif order == 1:
        out.write(bits.read(1), 1)
        out.se(bits.se())
        out.se(bits.se())
        cycle = bits.ue()
        out.ue(cycle)
        for _ in range(cycle):
            out.se(bits.se())
    out.ue(bits.ue())  # reference frames
    out.write(bits.read(1), 1)  # gaps allowed
    bits.ue(), bits.ue()  # the width and height in macroblocks
    out.ue(width // 16 - 1)
    out.ue(height // 16 - 1)
    frames_only = bits.read(1)
    out.write(frames_only, 1)
    if not frames_only:
        out.write(bits.read(1), 1)
    out.write(bits.read(1), 1)  # direct 8x8 inference
    if bits.read(1):  # the cropping is dropped
        for _ in range(4):
            bits.ue()
    out.write(0, 1)
    out.write(0, 1)  # no video usability information
    return nal[:1] + escape(out.payload())


def program_stream(elementary):
    """An MPEG-2 program stream of one video stream (0xE0) carrying the bytes, the first packet timed."""
    pack = bytes.fromhex("000001BA 4400040004 01 0189C3 F8".replace(" ", ""))
    out, first = bytearray(), True
    for at in range(0, len(elementary), 60000):
        piece = elementary[at:at + 60000]
        header = bytes.fromhex("8080052100010001") if first else bytes.fromhex("800000")
        out += pack + b"\x00\x00\x01\xE0" + struct.pack(">H", len(header) + len(piece)) + header + piece
        first = False
    return bytes(out + b"\x00\x00\x01\xB9")


def big_h264_program_stream(work, width, height):
    path = os.path.join(work, "frame.h264")
    ffmpeg("-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-frames:v", "1", "-c:v", "libx264",
           "-profile:v", "baseline", "-pix_fmt", "yuv420p", "-f", "h264", path)
    with open(path, "rb") as f:
        stream = f.read()
    out = bytearray()
    units = stream.split(b"\x00\x00\x00\x01")
    for unit in units:
        if not unit:
            continue
        if unit[0] & 0x1F == 7:
            unit = resized_sps(unit, width, height)
        out += b"\x00\x00\x00\x01" + unit
    return program_stream(bytes(out))


MAKERS = {
    "samples-80m.mp4": lambda work: claim_samples(one_frame_h264(work), 80000000),
    "samples-80m-x3.mp4": lambda work: claim_samples(one_frame_h264(work, 3), 80000000),
    "tracks-1000.mp4": lambda work: many_tracks(one_frame_h264(work), 1000),
    "tracks-100.mp4": lambda work: many_tracks(one_frame_h264(work), 100),
    "h264-16000.mpg": lambda work: big_h264_program_stream(work, 16000, 16000),
    "pcm-3h.mov": lambda work: claim_sound_samples(pcm_movie(work), 3 * 3600 * 48000),
    "cmov.mov": lambda work: compress_header(one_frame_h264(work, 1, "mov")),
    "cmov-80m.mov": lambda work: compress_header(claim_samples(one_frame_h264(work, 1, "mov"), 80000000)),
    "cmov-1g.mov": lambda work: compress_header(one_frame_h264(work, 1, "mov"), 1 << 30),
    "cmov-100m.mov": lambda work: compress_header(one_frame_h264(work, 1, "mov"), 100 << 20, 100 << 10),
}


def main():
    folder, names = sys.argv[1], sys.argv[2:] or list(MAKERS)
    os.makedirs(folder, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        for name in names:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(MAKERS[name](work))


if __name__ == "__main__":
    main()
