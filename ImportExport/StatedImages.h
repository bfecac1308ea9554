// The images a file of several holds, counted from their headers before any is decoded: a GIF's image
// descriptors, a PNM file's images one after another (PBM, PGM, PPM, PAM), a TIFF's chain of directories.
// A reader that decodes every image it reaches (GDI+ every frame and page; ImageMagick the images up to the
// one asked for) costs their areas together, whatever each alone: they are held to the budget a PICT's
// opcodes have, twice the pixel limit.
#pragma once

#include <cstdint>
#include <span>

// The pictures of the largest size allowed that the images of a file may cost together.
constexpr int64_t kStatedImagesWorkPictures = 2;

struct StatedImages {
    int64_t images = 0;  // counted
    int64_t pixels = 0;  // their areas together (a GIF frame counts at least its logical screen)
};

// Counts the first inUpTo images (0: all) of a GIF, PNM or TIFF file, stopping once their pixels pass
// inStopAt (0: never). False when the bytes are none of these formats.
bool CountStatedImages(std::span<const uint8_t> inBytes, int64_t inUpTo, int64_t inStopAt, StatedImages& outImages);

// Why a reader that decodes the first inUpTo images (0: all) is not given the file: null when their
// pixels together lie within kStatedImagesWorkPictures pictures of inMaxPixels (0: no limit), or the file
// states no several images.
const char* StatedImagesRefusal(std::span<const uint8_t> inBytes, int64_t inUpTo, int64_t inMaxPixels);
