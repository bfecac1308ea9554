#!/usr/bin/python3
"""Writes the seed inputs of the media engine's fuzz targets into fuzz/corpus/<target>/: small valid
pictures (ImageMagick), movies (ffmpeg) and exporter inputs, each laid out as its target reads its bytes.

Usage: fuzz/quicktime/make_seeds.py   (from anywhere; rewrites the seeds it makes)
"""
import os
import subprocess
import tempfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "corpus")
CONVERT = "/usr/bin/convert-im6.q16"
FFMPEG = "/usr/bin/ffmpeg"

# The engine's importers in the order it lists them (QTImportHandle and QTImportPointer choose by byte 0),
# with the ImageMagick type that writes each one's format.
IMPORTERS = ["bmp3", "gif", "jpeg", "png24", "tiff", "tga", "sgi", "jp2", "psd", "pict"]
# The extensions QTImportFile names its file with (byte 0 chooses).
EXTENSIONS = ["bmp", "gif", "jpg", "png", "tif", "tga", "sgi", "jp2", "psd", "bin", "pct"]
EXTENSION_OF = {"bmp3": "bmp", "gif": "gif", "jpeg": "jpg", "png24": "png", "tiff": "tif", "tga": "tga",
                "sgi": "sgi", "jp2": "jp2", "psd": "psd", "pict": "pct"}


def write(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def picture(work, kind):
    path = os.path.join(work, "picture")
    subprocess.run([CONVERT, "rose:", "-resize", "20x13!", "-strip", "-quality", "80", kind + ":" + path], check=True)
    with open(path, "rb") as f:
        return f.read()


def movie(work, name, options):
    path = os.path.join(work, name)
    subprocess.run([FFMPEG, "-v", "error", "-f", "lavfi", "-i", "testsrc=size=32x24:rate=25:duration=0.2"] + options +
                   ["-y", path], check=True)
    with open(path, "rb") as f:
        return f.read()


def hostile_picts(work):
    """PICT files that state one size and hold another (tests/platform/quicktime/make_pict.py), cut short:
    the engine refuses them from their opcodes before any pixel is decoded."""
    make = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "platform", "quicktime",
                        "make_pict.py")
    jpeg = os.path.join(work, "large.jpg")
    subprocess.run([CONVERT, "-size", "8000x8000", "xc:orange", "-quality", "10", jpeg], check=True)
    with open(jpeg, "rb") as f:
        head = f.read(700)  # its frame header, not its data
    with open(jpeg, "wb") as f:
        f.write(head)
    cases = {
        "pict-large-pixmap.pct": ["--size", "8000", "8000", "--frame", "100", "100", "--rows", "2"],
        "pict-large-jpeg.pct": ["--size", "100", "100", "--jpeg", jpeg],
        "pict-repeated-pixmap.pct": ["--size", "40", "30", "--copies", "6"],
        "pict-header-of-data.pct": ["--header-byte", "65"],
    }
    for name, arguments in cases.items():
        path = os.path.join(work, name)
        subprocess.run(["/usr/bin/python3", make, path] + arguments, check=True)
        with open(path, "rb") as f:
            data = f.read()
        write("QTImportHandle", name, bytes([IMPORTERS.index("pict")]) + data)
        write("QTImportPointer", name, bytes([IMPORTERS.index("pict")]) + data)
        write("QTImportFile", name, bytes([EXTENSIONS.index("bin")]) + data)


# Pictures the engine reads by roads of its own rather than through FFmpeg or libtiff's RGBA reading: gray
# TIFFs with alpha (16 bits, premultiplied, in tiles or planes) and 16-bit BMPs with an alpha mask.
OWN_ROADS = {
    "gray-alpha-tiles.tif": ("tiff", ["-colorspace", "gray", "-alpha", "set", "-channel", "A", "-fx", "i/w",
                                      "+channel", "-depth", "16", "-define", "tiff:alpha=associated",
                                      "-define", "tiff:tile-geometry=16x16"]),
    "gray-alpha-planes.tif": ("tiff", ["-colorspace", "gray", "-alpha", "set", "-channel", "A", "-fx", "j/h",
                                       "+channel", "-depth", "16", "-interlace", "plane"]),
    "argb1555.bmp": ("bmp", ["-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel", "-define",
                             "bmp:subtype=ARGB1555"]),
    "argb4444.bmp": ("bmp", ["-alpha", "set", "-channel", "A", "-fx", "j/h", "+channel", "-define",
                             "bmp:subtype=ARGB4444"]),
}


def own_roads(work):
    path = os.path.join(work, "own")
    for name, (kind, options) in OWN_ROADS.items():
        subprocess.run([CONVERT, "rose:", "-resize", "20x13!", "-strip"] + options + [kind + ":" + path], check=True)
        with open(path, "rb") as f:
            data = f.read()
        choice = IMPORTERS.index("bmp3" if kind == "bmp" else kind)
        write("QTImportHandle", name, bytes([choice]) + data)
        write("QTImportPointer", name, bytes([choice]) + data)


def main():
    with tempfile.TemporaryDirectory() as work:
        hostile_picts(work)
        own_roads(work)
        for choice, kind in enumerate(IMPORTERS):
            data = picture(work, kind)
            name = "rose." + EXTENSION_OF[kind]
            write("QTImportHandle", name, bytes([choice]) + data)
            write("QTImportPointer", name, bytes([choice]) + data)
            # By extension, and by a name that says nothing (the bytes choose).
            write("QTImportFile", name, bytes([EXTENSIONS.index(EXTENSION_OF[kind])]) + data)
            write("QTImportFile", "unnamed-" + name, bytes([EXTENSIONS.index("bin")]) + data)
        movies = {
            "mjpeg.mov": ["-c:v", "mjpeg"],
            "mpeg4.mp4": ["-c:v", "mpeg4"],
            "h264.mp4": ["-c:v", "libx264", "-pix_fmt", "yuv420p"],
            "msvideo1.avi": ["-c:v", "msvideo1"],
            "mpeg1.mpg": ["-c:v", "mpeg1video", "-f", "mpeg"],
            "mpeg2.ts": ["-c:v", "mpeg2video", "-f", "mpegts"],
            "qtrle.mov": ["-c:v", "qtrle"],
        }
        for name, options in movies.items():
            write("QTMovieRead", name, movie(work, name, options))
    # The exporter input: depth choice, width and height (1 + byte % 40), exporter choice (bit 7: 32 bits
    # deep), then the pixels and the colour table.
    exporters = ["bmp", "jpeg", "png", "tiff", "targa", "sgi", "jp2"]
    depths = [1, 4, 8, 16, 24, 32, 40]
    for index, name in enumerate(exporters):
        depth = depths[(index * 3 + 2) % len(depths)]
        width, height = 12, 8
        header = bytes([depths.index(depth), width - 1, height - 1, (index + 1) | (0x80 if index % 2 else 0)])
        pixels = bytes((x * 37 + y * 11) & 0xFF for y in range(height) for x in range(width * 4))
        write("QTExportInput", "%s-%d.bin" % (name, depth), header + pixels + bytes(range(256)))


if __name__ == "__main__":
    main()
