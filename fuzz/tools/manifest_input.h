// How fuzz_screens splits its input: the manifest, then c.pgm, m.pgm, y.pgm and k.pgm, separated
// by a byte string that neither JSON text nor a PGM header holds.
#pragma once

#include <string_view>

namespace vfuzz {

inline constexpr std::string_view kPartSeparator("\0\x01PART\x01\0", 8);

}  // namespace vfuzz
