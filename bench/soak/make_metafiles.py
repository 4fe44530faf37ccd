#!/usr/bin/env python3
"""Writes COUNT small metafiles into a folder, alternating placeable WMF and EMF, each a few filled
rectangles and an ellipse on a background, in sizes and colours that differ from file to file.
Usage: make_metafiles.py DIR COUNT"""
import os
import struct
import sys


def wmf(width: int, height: int, seed: int) -> bytes:
    def record(function: int, *params: int) -> bytes:
        words = [p & 0xFFFF for p in params]
        return struct.pack("<IH", 3 + len(words), function) + struct.pack(f"<{len(words)}H", *words)

    colours = [(seed * 0x3B5 + k * 0x4F1B) & 0xFFFFFF for k in range(3)]
    body = record(0x020B, 0, 0) + record(0x020C, height, width)         # window origin, extent
    for c in colours:                                                     # brushes 0..2
        body += record(0x02FC, 0, c & 0xFFFF, c >> 16, 0)
    body += record(0x02FA, 5, 0, 0, 0, 0)                                 # pen 3: null pen
    body += record(0x012D, 3) + record(0x012D, 0)
    body += record(0x041B, height, width, 0, 0)                           # background
    body += record(0x012D, 1)
    body += record(0x0418, height * 3 // 4, width * 3 // 4, height // 4, width // 4)   # ellipse
    body += record(0x012D, 2)
    body += record(0x041B, height * 2 // 3, width - 10, height // 3, 10)  # band
    body += struct.pack("<IH", 3, 0)                                      # end of file
    header = struct.pack("<HHHIHIH", 1, 9, 0x0300, (18 + len(body)) // 2, 4, 8, 0)
    placeable = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, width, height, 96 + seed % 3 * 48, 0)
    checksum = 0
    for (word,) in struct.iter_unpack("<H", placeable):
        checksum ^= word
    return placeable + struct.pack("<H", checksum) + header + body


def emf(width: int, height: int, seed: int) -> bytes:
    def record(rtype: int, *params: int) -> bytes:
        return struct.pack("<II", rtype, 8 + 4 * len(params)) + struct.pack(f"<{len(params)}I", *[p & 0xFFFFFFFF for p in params])

    colours = [(seed * 0x2C9 + k * 0x61A7) & 0xFFFFFF for k in range(2)]
    body = record(37, 0x80000008)                                         # stock NULL_PEN
    body += record(39, 1, 0, colours[0], 0) + record(37, 1)               # brush 1
    body += record(43, 0, 0, width - 1, height - 1)                       # background
    body += record(39, 2, 0, colours[1], 0) + record(37, 2)               # brush 2
    body += record(42, width // 5, height // 5, width * 4 // 5, height * 4 // 5)   # ellipse
    body += record(14, 0, 16, 20)                                         # end of file
    frame_w, frame_h = width * 2540 // 96, height * 2540 // 96            # hundredths of a mm at 96 dpi
    size = 108 + len(body)
    header = struct.pack("<II4i4iIIIIHHIII", 1, 108, 0, 0, width - 1, height - 1, 0, 0, frame_w, frame_h,
                         0x464D4520, 0x10000, size, 9, 3, 0, 0, 0, 0)
    header += struct.pack("<2i2i", width, height, frame_w // 100, frame_h // 100)
    header += struct.pack("<III2i", 0, 0, 0, frame_w * 10, frame_h * 10)
    return header + body


def main() -> None:
    folder, count = sys.argv[1], int(sys.argv[2])
    for i in range(count):
        w, h = 320 + (i * 97) % 1400, 240 + (i * 61) % 900
        if i % 2 == 0:
            name, data = f"meta{i:03d}.wmf", wmf(w, h, i)
        else:
            name, data = f"meta{i:03d}.emf", emf(w, h, i)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


main()
