// Threshold matrices for the library's screening: generators (ordered dither, blue noise, clustered
// dot), and their files (8-bit PGM per matrix, a small JSON manifest per set of four).
//
// Every generator ranks the cells of its tile in the order in which they should fill as the tone
// rises, and turns rank r of N cells into the threshold floor(256 r / N). With the library's
// direct rule (a dot where value > threshold) a flat value v then prints ceil(v N / 256) of the N
// cells: exactly v / 256 when N is a multiple of 256, and never more than 1 / N above it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "veldrina/veldrina.h"

namespace veldrina::screens {

struct ThresholdMatrix {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> cells;  // row-major, width x height

    uint8_t At(uint32_t x, uint32_t y) const { return cells[size_t{y} * width + x]; }
};

// Four matrices (C, M, Y, K) with their tiling origins and the polarity word, as a driver hands
// them to the library.
struct MatrixSet {
    std::string kind;  // "bayer", "bluenoise", "cluster" or whatever a manifest says
    uint32_t polarity = 1;
    std::array<ThresholdMatrix, 4> planes;
    std::array<uint32_t, 4> xStart{};
    std::array<uint32_t, 4> yStart{};
};

// Turns a fill order into thresholds: order[i] is the rank of cell i (a permutation of 0..N-1).
ThresholdMatrix MatrixFromRanks(uint32_t width, uint32_t height,
                                const std::vector<uint32_t>& ranks);

// The recursive ordered-dither matrix of size x size cells; size a power of two from 2 to 256.
ThresholdMatrix MakeBayer(uint32_t size);

// Blue noise by void and cluster on a torus of size x size cells (Gaussian energy, sigma 1.5),
// from a fixed-seed initial pattern. The same seed gives the same matrix.
ThresholdMatrix MakeBlueNoise(uint32_t size, uint32_t seed);

// A clustered-dot screen whose cells are squares spanned by (a, b) and (-b, a): the screen angle
// is atan2(b, a) and the cell period sqrt(a^2 + b^2) pixels. The tile is the smallest square that
// repeats the cell lattice along both axes, repeated until it is at least minSide cells wide.
ThresholdMatrix MakeClusteredDot(int32_t a, int32_t b, uint32_t minSide);

// The three built-in sets. Bayer: one 16 x 16 (or 8 x 8) matrix for all four inks. Blue noise:
// four 64 x 64 matrices from four seeds, so the planes do not line up. Cluster: the classic angles
// C 15, M 75, Y 0, K 45 degrees as rational tangents.
MatrixSet MakeBayerSet(uint32_t size = 16);
MatrixSet MakeBlueNoiseSet(uint32_t size = 64);
MatrixSet MakeClusterSet();
// By name: "bayer" (16 x 16), "bayer8", "bluenoise", "cluster"; throws for another name.
MatrixSet MakeNamedSet(const std::string& name);

// A built-in set by name, a manifest file, or a directory written by WriteMatrixSet (which
// stands for its manifest); throws std::runtime_error naming the fault.
MatrixSet LoadMatrixSet(const std::string& nameOrPath);

// The record the library reads; it points into `set`, which must outlive it.
ThresholdMatrixSet ToLibrarySet(const MatrixSet& set);

// The record for a call that starts `rows` output rows into the page: each plane's row origin
// moves on by that many rows, as it would have during one call for the whole page, so a page
// cut into bands screens exactly as one call does.
ThresholdMatrixSet ShiftRows(const ThresholdMatrixSet& set, uint64_t rows);

// Checks what the library would refuse or what makes no sense as a screen: four non-empty
// matrices whose cell count matches their size, origins inside them, polarity 0 or 1.
// Throws std::runtime_error naming the fault.
void ValidateMatrixSet(const MatrixSet& set);

// 8-bit binary PGM (P5, maxval 255). Reading also takes plain PGM (P2) and comments; it throws
// std::runtime_error for anything else (other maxval, truncated data, sizes above 65536).
void WritePgm(const std::filesystem::path& path, const ThresholdMatrix& matrix);
ThresholdMatrix ReadPgm(const std::filesystem::path& path);

// A set as a directory: c.pgm, m.pgm, y.pgm, k.pgm and manifest.json:
//   {"kind": "...", "polarity": 1,
//    "planes": [{"colorant": "C", "file": "c.pgm", "xStart": 0, "yStart": 0}, ... x4]}
// Writing returns the manifest's path. Reading resolves the files beside the manifest and
// validates the set; it throws std::runtime_error naming the fault.
std::filesystem::path WriteMatrixSet(const std::filesystem::path& dir, const MatrixSet& set);
MatrixSet ReadMatrixSet(const std::filesystem::path& manifest);

}  // namespace veldrina::screens
