// Shared helpers of the tools' tests: the printer profiles that Debian ships, an independent
// Little CMS reference, and the library's colour entry point when it is present.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link_grid.h"
#include "veldrina/veldrina.h"

namespace vtools {

// A file of Debian's Ghostscript colour profiles (libgs-common), e.g. "default_cmyk.icc"; the
// calling test fails when it is missing.
std::string GhostscriptProfilePath(const std::string& name);
std::vector<uint8_t> ReadProfile(const std::string& name);

// A CMY printer profile made on the spot (Debian ships none): CMY is the complement of sRGB, by
// Lab tables of 33 points each way.
std::vector<uint8_t> MakeCmyPrinterProfile();

// An RGB printer profile made on the spot (Debian's RGB profiles are display profiles): sRGB's
// own matrix and curves in an output-class profile.
std::vector<uint8_t> MakeRgbPrinterProfile();

// A device link from sRGB into a printer profile's space, as Little CMS makes one.
std::vector<uint8_t> MakeDeviceLink(const std::vector<uint8_t>& printerProfile);

// Little CMS's conversion from an RGB profile (empty: built-in sRGB) to a printer profile,
// unoptimised with 16 bits in and out, or its optimised 8-bit transform; rounded to 8 bits: the
// reference the built grids are measured against.
class LcmsReference {
  public:
    LcmsReference(const std::vector<uint8_t>& printerProfile, uint32_t intent, bool optimised,
                  const std::vector<uint8_t>& sourceProfile = {});
    ~LcmsReference();
    LcmsReference(const LcmsReference&) = delete;
    LcmsReference& operator=(const LcmsReference&) = delete;
    bool ok() const { return transform_ != nullptr; }
    int channels() const { return channels_; }
    // 16-bit RGB in, 8-bit outputs (4 values, the fourth 0 for 3-channel spaces).
    veldrina::tools::Pixel Convert(const veldrina::tools::Pixel& rgb16) const;

  private:
    void* transform_ = nullptr;
    int channels_ = 0;
    bool optimised_ = false;
};

using TranslateColorsFn = int32_t (*)(ColorTransform*, const COLOR*, uint32_t, uint32_t, COLOR*,
                                      uint32_t);
// The library's TranslateColors when libveldrina defines it, else null.
TranslateColorsFn LibraryTranslateColors();

// Translates 8-bit RGB colours (bytes 0..2 of each pixel) through an image with the library;
// outputs as 8-bit values. Returns false when the library refuses the image or the call fails.
bool TranslateWithLibrary(const std::vector<uint8_t>& image,
                          const std::vector<veldrina::tools::Pixel>& rgb8, uint32_t outputType,
                          std::vector<veldrina::tools::Pixel>* out);

}  // namespace vtools
