#!/usr/bin/env python3
"""Copies a JPEG and puts an Exif block with a DateTimeOriginal right after its start marker."""
import struct
import sys


def exif_block(date: str) -> bytes:
    text = date.encode("ascii") + b"\0"          # 20 bytes: "YYYY:MM:DD HH:MM:SS\0"
    # Intel-order TIFF: IFD0 at 8 with one entry pointing at the Exif IFD, which holds the date.
    ifd0 = 8
    exif_ifd = ifd0 + 2 + 12 + 4
    value = exif_ifd + 2 + 12 + 4
    tiff = b"II*\0" + struct.pack("<I", ifd0)
    tiff += struct.pack("<H", 1) + struct.pack("<HHII", 0x8769, 4, 1, exif_ifd) + struct.pack("<I", 0)
    tiff += struct.pack("<H", 1) + struct.pack("<HHII", 0x9003, 2, len(text), value) + struct.pack("<I", 0)
    tiff += text
    body = b"Exif\0\0" + tiff
    return b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body


def main() -> None:
    src, dst, date = sys.argv[1], sys.argv[2], sys.argv[3]
    data = open(src, "rb").read()
    if data[:2] != b"\xff\xd8":
        sys.exit(f"{src}: not a JPEG")
    open(dst, "wb").write(data[:2] + exif_block(date) + data[2:])


if __name__ == "__main__":
    main()
