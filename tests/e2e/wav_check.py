#!/usr/bin/env python3
"""Reads a WAV file of 32-bit float samples with the standard library alone
(nothing of the suite's own code) and checks that its header describes exactly
what the file holds. Prints "CHANNELS RATE FRAMES" and then the INFO comment,
if any, on a second line; exits 1 with the reason on stderr otherwise."""
import math
import struct
import sys


def fail(why):
    sys.stderr.write(why + "\n")
    sys.exit(1)


def main(path):
    b = open(path, "rb").read()
    if len(b) < 12 or b[:4] != b"RIFF" or b[8:12] != b"WAVE":
        fail("no RIFF/WAVE header")
    riff = struct.unpack("<I", b[4:8])[0]
    if riff != len(b) - 8:
        fail("RIFF size %d, but the file holds %d bytes after it" % (riff, len(b) - 8))
    pos, fmt, fact, data, comment = 12, None, None, None, ""
    while pos + 8 <= len(b):
        tag, size = b[pos:pos + 4], struct.unpack("<I", b[pos + 4:pos + 8])[0]
        body = b[pos + 8:pos + 8 + size]
        if len(body) != size:
            fail("chunk %r says %d bytes, %d there" % (tag, size, len(body)))
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif tag == b"fact":
            fact = struct.unpack("<I", body[:4])[0]
        elif tag == b"data":
            data = body
        elif tag == b"LIST" and body[:4] == b"INFO":
            comment = body[12:].rstrip(b"\0").decode()
        pos += 8 + size + (size & 1)
    if pos != len(b):
        fail("%d bytes after the last chunk" % (len(b) - pos))
    if fmt is None or data is None:
        fail("no fmt or no data chunk")
    tag, channels, rate, byte_rate, block, bits = fmt
    if tag != 3 or bits != 32:
        fail("format %d with %d bits, not 32-bit float" % (tag, bits))
    if channels < 1 or block != 4 * channels or byte_rate != rate * block:
        fail("inconsistent format: %r" % (fmt,))
    if len(data) % block:
        fail("data of %d bytes is no whole number of frames" % len(data))
    frames = len(data) // block
    if fact is not None and fact != frames:
        fail("fact says %d frames, data holds %d" % (fact, frames))
    for v in struct.unpack("<%df" % (len(data) // 4), data):
        if not math.isfinite(v) or abs(v) > 10.5:
            fail("sample %r is no voltage of the board" % v)
    print(channels, rate, frames)
    print(comment)


main(sys.argv[1])
