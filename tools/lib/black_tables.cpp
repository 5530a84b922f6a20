/*
 * Turns black and ink limit settings into 256-entry tables and flag bits, with table values
 * rounded to the nearest whole number.
 */
#include "black_tables.h"

#include <cmath>

#include "image_format.h"

namespace veldrina::tools {
namespace {

uint16_t Percent(double value, int percent) {
    return static_cast<uint16_t>(std::lround(value * percent / 100.0));
}

}  // namespace

std::array<uint16_t, 256> BlackTableFor(const BlackOptions& black) {
    std::array<uint16_t, 256> table{};
    for (int m = 0; m < 256; ++m) {
        const uint16_t neutral = Percent(m, black.strength);
        // Taken from the rounded neutral value, not from m: with both strengths at 50, m = 200
        // gives 100, then 50, packed as 0x6432. Each must fit in 8 bits to keep the halves apart.
        const uint16_t saturated = Percent(neutral, black.saturatedStrength);
        table[static_cast<size_t>(m)] = static_cast<uint16_t>((neutral << 8) | saturated);
    }
    return table;
}

std::array<uint16_t, 256> InkLimitTableFor(int inkLimitPercent) {
    std::array<uint16_t, 256> table{};
    table.fill(Percent(255, inkLimitPercent));
    return table;
}

uint32_t BlackFlagsFor(const BlackOptions& black, bool libraryGeneratesBlack) {
    uint32_t flags = 0;
    // These two flags depend on the library making the black; the solid black rule below applies
    // either way.
    if (libraryGeneratesBlack) {
        flags |= black.generateBlack ? kFlagGenerateBlack : 0;
        flags |= black.removeUnderColor ? kFlagRemoveUnderColor : 0;
    }
    if (black.solidBlack == SolidBlack::kRuleA) {
        flags |= kFlagSolidBlackA;
    } else if (black.solidBlack == SolidBlack::kRuleB) {
        flags |= kFlagSolidBlackB;
    }
    return flags;
}

}  // namespace veldrina::tools
