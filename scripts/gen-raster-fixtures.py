#!/usr/bin/python3
"""Writes the raster fixtures of the editor's tests with Pillow (python3-pil), an independent
writer of the formats: PCX files of each layout Pillow writes, each beside a PNG of the same
pixels, BMP files with known resolutions, TIFF files with known compressions, a JPEG of known
quality and one-bit pictures with one and with three white corners.

    scripts/gen-raster-fixtures.py [OUTPUT-DIR]   (default tests/data/editor/rasters)
"""
import os
import sys

from PIL import Image

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "editor", "rasters")
os.makedirs(out, exist_ok=True)


def pattern_rgb(w, h):
    img = Image.new("RGB", (w, h))
    img.putdata([((x * 7 + y * 3) % 256, (x * 5 + 40) % 256, (y * 11 + x) % 256)
                 for y in range(h) for x in range(w)])
    return img


def pattern_mono(w, h):
    img = Image.new("1", (w, h), 1)
    img.putdata([0 if (x * x + y * 3) % 7 < 3 else 1 for y in range(h) for x in range(w)])
    return img


def save_pair(img, name):
    img.save(os.path.join(out, name + ".pcx"))
    img.save(os.path.join(out, name + ".png"))


# Odd widths: PCX rows are padded to an even number of bytes, Qt's scanlines otherwise.
save_pair(pattern_mono(45, 17), "pcx-mono")
save_pair(pattern_rgb(37, 23).convert("L"), "pcx-gray")
save_pair(pattern_rgb(37, 23).convert("P", palette=Image.ADAPTIVE, colors=200), "pcx-palette")
save_pair(pattern_rgb(37, 23), "pcx-rgb")
# A long run of one value: the encoder's runs reach their 63-byte limit.
save_pair(Image.new("L", (300, 4), 0x55), "pcx-runs")

pattern_rgb(20, 10).save(os.path.join(out, "res-300.bmp"), dpi=(300, 300))
pattern_rgb(20, 10).save(os.path.join(out, "res-2400.bmp"), dpi=(2400, 2400))

for compression, name in (("raw", "none"), ("group4", "g4"), ("group3", "g3"), ("tiff_lzw", "lzw"),
                          ("packbits", "packbits")):
    img = pattern_mono(64, 32) if name in ("g3", "g4") else pattern_rgb(32, 16)
    img.save(os.path.join(out, "tiff-%s.tif" % name), compression=compression)

pattern_rgb(40, 30).save(os.path.join(out, "quality-75.jpg"), quality=75)

# One-bit pictures: black with one white corner (inverted on loading), and white with one black
# corner (kept).
dark = Image.new("1", (16, 8), 0)
dark.putpixel((15, 7), 1)
dark.putpixel((5, 3), 1)
dark.save(os.path.join(out, "mono-one-white-corner.png"))
light = Image.new("1", (16, 8), 1)
light.putpixel((0, 0), 0)
light.putpixel((5, 3), 0)
light.save(os.path.join(out, "mono-three-white-corners.png"))
