// Host-side tools that build, store and inspect transform images.
//
// A transform image is the flat block that a driver hands to CopyColorTransformMToH. These tools
// make one from ICC profiles (through Little CMS 2) or from the built-in printer model, write it
// to disk exactly as the library takes it, read it back, and describe it for people.
//
// Everything here is ordinary user-mode C++: it may allocate, use floating point and throw inside
// its own code, but every function of this header reports failure through its result and an
// error text instead of letting an exception escape.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace veldrina::tools {

// Which link engine the library uses for the image (its engineFlag). Engine B images also carry
// the links' result caches, filled with the links' own outputs.
enum class Engine { kA, kB };

// ICC rendering intents, with the values the ICC assigns them.
enum class RenderingIntent : uint32_t {
    kPerceptual = 0,
    kRelativeColorimetric = 1,
    kSaturation = 2,
    kAbsoluteColorimetric = 3,
};

// How the colour conversion is split into links.
enum class LinkLayout {
    kAuto,    // a lone link for a printer profile, a chain for the built-in printer model
    kSingle,  // one link from the source RGB to the printer's space, 8-bit entries
    // Source RGB to the sRGB working space (16-bit entries), then to the printer (8-bit
    // entries). Colours of a wider source that lie outside sRGB are clipped at the working space.
    kChain,
};

// Solid-black rule of black generation.
enum class SolidBlack {
    kNone,
    kRuleA,  // C, M, Y all full with no K become pure K
    kRuleB,  // C, M, Y all full, or K full, become pure K
};

// Black generation, under-colour removal and the ink limit. The K-related settings
// (generateBlack, removeUnderColor, strength, saturatedStrength) act only for a printer whose
// black the library generates: an RGB or CMY printer profile. A CMYK printer profile and the
// built-in model hold K in their tables already: for them a build that changes any of these
// from its default is refused, and only the ink limit (which the built-in model also keeps in
// its own separation), the solid black rule and the output curves apply.
struct BlackOptions {
    bool generateBlack = true;     // derive K from the smallest and largest of C, M, Y
    bool removeUnderColor = true;  // take the whole gray component out of C, M, Y
    // K for a neutral colour, as a percentage of its gray component (0..100). With under-colour
    // removal, 100 keeps the density of neutrals; less makes them lighter.
    int strength = 100;
    // K for a fully saturated colour, as a percentage of the neutral K of the same gray
    // component (0..100).
    int saturatedStrength = 0;
    // Greatest total area coverage C + M + Y + K in percent (100..400); 400 never limits.
    int inkLimit = 300;
    SolidBlack solidBlack = SolidBlack::kRuleA;
};

using Curve = std::array<uint8_t, 256>;

Curve IdentityCurve();

struct BuildOptions {
    // ICC bytes of the source profile (an RGB profile read from a file or embedded in an input
    // image); empty: Little CMS's built-in sRGB.
    std::vector<uint8_t> sourceProfile;
    // ICC bytes of the printer profile: CMYK, or RGB or CMY for a printer whose black the
    // library generates. Empty: the built-in printer model (see BuildDefaultTransformImage).
    std::vector<uint8_t> printerProfile;
    RenderingIntent intent = RenderingIntent::kPerceptual;
    // 17 or 33. 33 follows the profile about twice as closely; 17 makes a smaller image faster.
    int gridPoints = 33;
    Engine engine = Engine::kA;
    LinkLayout layout = LinkLayout::kAuto;
    BlackOptions black;
    // Tone tables applied to RGB input before the links; absent: disabled. When both are given,
    // toneTableB runs first.
    std::optional<Curve> toneTableA;
    std::optional<Curve> toneTableB;
    // Fit the grids to a profile's conversion in the library's arithmetic (least squares over
    // the colours between the nodes, with its truncation in the model) instead of storing the
    // conversion at the nodes alone. Off only to compare with the plain sampled grids. The
    // built-in model's grid is always sampled: rounded at monotone nodes, its interpolated inks
    // stay monotone.
    bool fitToLibrary = true;
    // Output curves for C, M, Y, K, applied last.
    std::array<Curve, 4> outputCurves = {IdentityCurve(), IdentityCurve(), IdentityCurve(),
                                         IdentityCurve()};
};

// Builds a transform image. On failure returns false, leaves *image empty and says why in
// *error (which may be null).
bool BuildTransformImage(const BuildOptions& options, std::vector<uint8_t>* image,
                         std::string* error);

// The built-in printer model, needing no file: sRGB source, a chain through the sRGB working
// space into the four inks of printer_model.h as the model separates them (smooth gray component
// replacement, neutral grays, RGB 0 the darkest the inks print, total ink within 300 %), which
// the library passes through its ink limit unchanged. gridPoints is 17 or 33; any other value gives
// an empty image.
std::vector<uint8_t> BuildDefaultTransformImage(Engine engine, int gridPoints);

// The file format is exactly the image bytes. ReadTransformFile reads a regular file of at most
// 4 GiB (file_reader.h) and refuses one whose size is not the totalSize its image states; for
// inspecting a damaged file, read it with ReadFileBytes and kTransformFile.
bool ReadTransformFile(const std::string& path, std::vector<uint8_t>* image, std::string* error);
bool WriteTransformFile(const std::string& path, const std::vector<uint8_t>& image,
                        std::string* error);

// Finds the ICC profile embedded in an image file (PNG iCCP, JPEG APP2 ICC_PROFILE, TIFF tag
// 34675, BMP version 5). Returns false with a reason when the file holds none or is not one of
// these formats.
bool ExtractEmbeddedProfile(const std::vector<uint8_t>& file, std::vector<uint8_t>* profile,
                            std::string* error);

// The profile embedded in an image file, read from the file: of a PNG or JPEG file only the
// chunks and segments before the image data are read (the iCCP chunk, the ICC_PROFILE
// segments), the rest only skipped; TIFF and BMP files are read whole, up to 2 GiB
// (file_reader.h). A profile may inflate to no more than its header states, nor to more than a
// profile file may hold.
bool ReadEmbeddedProfile(const std::string& path, std::vector<uint8_t>* profile,
                         std::string* error);

// What an inspection concludes; the `inspect` command's exit code.
enum class InspectVerdict {
    kUsable = 0,              // the library copies it and converts through it; nothing is wrong
    kNotUsable = 1,           // not a transform file, or the library cannot use it
    kUsableWithProblems = 2,  // the library uses it, but something in it is inconsistent
};

// Prints the image's structure (header, links with their kinds, spaces, sizes and caches, black
// generation flags), every fault, problem and note the checks of transform_check.h find, each on
// its own line, what the library itself answers, and the verdict.
InspectVerdict InspectTransform(const std::vector<uint8_t>& image, std::ostream& out);

// Writes an SVG that plots the image's tone tables, black-generation and ink-limit tables and
// output curves. Returns false (with nothing written) when the image is too short to hold them.
bool PlotTransformSvg(const std::vector<uint8_t>& image, std::ostream& out);

}  // namespace veldrina::tools
