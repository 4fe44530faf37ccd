#!/usr/bin/env python3
"""Writes a small placeable Windows metafile: a filled background, an ellipse and a rectangle."""
import struct
import sys


def record(function: int, *params: int) -> bytes:
    words = [p & 0xFFFF for p in params]
    return struct.pack("<IH", 3 + len(words), function) + struct.pack(f"<{len(words)}H", *words)


def main() -> None:
    width, height, inch = 1200, 800, 144      # logical units, 144 per inch: 800 x 533 pixels at 96 dpi
    records = b""
    records += record(0x020B, 0, 0)                          # SetWindowOrg
    records += record(0x020C, height, width)                 # SetWindowExt
    # Brushes and pens: CreateBrushIndirect(style, colorref lo/hi, hatch), CreatePenIndirect.
    records += record(0x02FC, 0, 0x3D2A, 0x0010, 0)          # brush 0: dark blue (0x00103D2A... BGR)
    records += record(0x02FC, 0, 0xA3E8, 0x003D, 0)          # brush 1: amber
    records += record(0x02FC, 0, 0xFFFF, 0x00FF, 0)          # brush 2: white
    records += record(0x02FA, 5, 0, 0, 0, 0)                 # pen 3: null pen
    records += record(0x012D, 3)                             # SelectObject pen
    records += record(0x012D, 0)                             # SelectObject brush 0
    records += record(0x041B, height, width, 0, 0)           # Rectangle(0,0,w,h)
    records += record(0x012D, 1)
    records += record(0x0418, 700, 900, 100, 300)            # Ellipse(300,100,900,700)
    records += record(0x012D, 2)
    records += record(0x041B, 500, 1100, 350, 100)           # Rectangle(100,350,1100,500)
    records += struct.pack("<IH", 3, 0)                      # end of file
    objects = 4
    size_words = (18 + len(records)) // 2
    max_record = max(7, 3 + 5)
    header = struct.pack("<HHHIHIH", 1, 9, 0x0300, size_words, objects, max_record, 0)
    placeable = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, width, height, inch, 0)
    checksum = 0
    for (word,) in struct.iter_unpack("<H", placeable[:20]):
        checksum ^= word
    placeable += struct.pack("<H", checksum)
    open(sys.argv[1], "wb").write(placeable + header + records)


if __name__ == "__main__":
    main()
