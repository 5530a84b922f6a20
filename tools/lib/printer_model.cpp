#include "printer_model.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace veldrina::tools {
namespace {

// CIE L* of relative luminance y (0..1), and back.
constexpr double kLabEpsilon = 216.0 / 24389.0;
constexpr double kLabKappa = 24389.0 / 27.0;

double Lightness(double y) {
    return y > kLabEpsilon ? 116.0 * std::cbrt(y) - 16.0 : kLabKappa * y;
}

double LuminanceOfLightness(double l) {
    return l > kLabKappa * kLabEpsilon ? std::pow((l + 16.0) / 116.0, 3.0) : l / kLabKappa;
}

// Rec. 709 luminance weights of the sRGB primaries.
double Luminance(const std::array<double, 3>& linear) {
    return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2];
}

// CIELAB chroma (D65 white) of a linear sRGB value.
double Chroma(const std::array<double, 3>& rgb) {
    const auto f = [](double t) {
        return t > kLabEpsilon ? std::cbrt(t) : (kLabKappa * t + 16.0) / 116.0;
    };
    const double x = (0.4124 * rgb[0] + 0.3576 * rgb[1] + 0.1805 * rgb[2]) / 0.9505;
    const double y = Luminance(rgb);
    const double z = (0.0193 * rgb[0] + 0.1192 * rgb[1] + 0.9505 * rgb[2]) / 1.0890;
    return std::hypot(500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z)));
}

// Colours keep at least this much more luminance than the rich black, so that what the grid
// interpolates between their nodes stays above it too. (Near black, the ladder's own inks
// already lie within the margin and are kept.)
constexpr double kDarkestMargin = 1.15;

// The rich black is the darkest black with at most this chroma.
constexpr double kRichBlackChroma = 2.0;
constexpr double kRichBlackLeast = 1.0;  // full black: the rich black holds it

// The threshold rule prints value v on v / 256 of the cells.
constexpr double kCoveragePerValue = 255.0 / 256.0;

// Below this L* the tone is bent onto the rich black's L*: a quadratic in L / kShadowKnee that
// starts at the rich black's L* and meets the identity at the knee with the same slope. The knee
// must lie at least twice the black's L* for the curve to rise throughout.
constexpr double kShadowKnee = 26.0;

// Positions on the neutral ladder: 0 paper, 1 black ink alone at its fullest, 2 the rich black.
constexpr double kLadderBlack = 1.0;
constexpr double kLadderEnd = 2.0;
constexpr int kLadderSteps = 4096;
constexpr double kUnderColourFrom = 0.6;
constexpr double kBlackEaseFrom = 0.5;

// Black replaces the whole gray component once the darkest channel lies this far along the
// ladder, and only what a light colour's gray share asks below kWholeGrayFrom.
constexpr double kWholeGrayFrom = 0.5;
constexpr double kWholeGrayAt = 1.0;

// Yellow added to cyan (and cyan to magenta) at full strength, in ink value.
constexpr double kCyanYellow = 0.5;
constexpr double kMagentaCyan = 0.3;

// Rounds of correcting the inks' coverages for the light they take from each other's channels.
constexpr int kCrossRounds = 4;

double SmoothStep(double from, double to, double x) {
    const double t = std::clamp((x - from) / (to - from), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Black along the ladder: the position itself up to kBlackEaseFrom, then easing with a
// continuous slope into the rich black's at the ladder's end, so that its last values, each a large
// step in the shadows, fall where C, M and Y already cover most of the paper between its dots.
double LadderBlack(double position, double end) {
    const double from = kBlackEaseFrom, to = kLadderEnd;
    if (position <= from) {
        return std::max(position, 0.0);
    }
    // end - (end - from) x^p with x running from 1 to 0; p makes the slope 1 at `from`.
    const double power = (to - from) / (end - from);
    const double x = std::clamp((to - position) / (to - from), 0.0, 1.0);
    return end - (end - from) * std::pow(x, power);
}

InkValues LadderInks(double position, const InkValues& rich) {
    // C, M and Y come in before black fills its last cells, whose every value is a large step
    // in the shadows; they rise gently from 0 so the tone has no kink there.
    const double under = SmoothStep(kUnderColourFrom, kLadderEnd, position);
    return {rich[0] * under, rich[1] * under, rich[2] * under, LadderBlack(position, rich[3])};
}

}  // namespace

class DefaultPrinter::NeutralLadder {
  public:
    explicit NeutralLadder(double inkLimit)
        : rich_(RichBlack(inkLimit)), luminance_(kLadderSteps + 1) {
        for (int i = 0; i <= kLadderSteps; ++i) {
            luminance_[size_t(i)] = Luminance(SimulatedPrint(LadderInks(Position(i), rich_)));
        }
    }
    double Darkest() const { return luminance_.back(); }
    double PositionOf(double luminance) const {
        if (luminance >= luminance_.front()) {
            return 0.0;
        }
        if (luminance <= luminance_.back()) {
            return kLadderEnd;
        }
        // First entry at or below the luminance; the ladder falls throughout.
        const auto at = std::lower_bound(luminance_.begin(), luminance_.end(), luminance,
                                         [](double entry, double y) { return entry > y; });
        const auto i = static_cast<int>(at - luminance_.begin());
        const double above = luminance_[size_t(i - 1)], below = luminance_[size_t(i)];
        const double t = (above - luminance) / (above - below);
        return Position(i - 1) + t * (Position(i) - Position(i - 1));
    }
    InkValues Inks(double position) const { return LadderInks(position, rich_); }

  private:
    static double Position(int i) { return kLadderEnd * i / kLadderSteps; }
    InkValues rich_;
    std::vector<double> luminance_;
};

namespace {

double PrintableLuminance(double linear, double darkestLightness) {
    const double l = Lightness(linear);
    if (l >= kShadowKnee) {
        return linear;
    }
    const double slope = kShadowKnee / (kShadowKnee - darkestLightness);  // at the knee, in s
    const double s = l / kShadowKnee;
    const double curve = (2.0 - slope) * s + (slope - 1.0) * s * s;
    return LuminanceOfLightness(darkestLightness + (kShadowKnee - darkestLightness) * curve);
}

// The channels' inks are found one by one, and where they overlap they can print darker than
// the rich black at the ladder's end. Such a colour is pulled back from its inks toward the
// ladder's, just as far as brings it to the rich black's luminance.
InkValues KeepAboveTheDarkest(const InkValues& inks, const InkValues& ladder, double darkest) {
    const auto mix = [&](double t) {
        InkValues m{};
        for (size_t p = 0; p < 4; ++p) {
            m[p] = ladder[p] + t * (inks[p] - ladder[p]);
        }
        return m;
    };
    if (Luminance(SimulatedPrint(inks)) >= darkest) {
        return inks;
    }
    double lighter = 0.0, darker = 1.0;  // the ladder's inks are never darker than its end
    for (int i = 0; i < 30; ++i) {
        const double t = 0.5 * (lighter + darker);
        (Luminance(SimulatedPrint(mix(t))) >= darkest ? lighter : darker) = t;
    }
    return mix(lighter);
}

}  // namespace

double SrgbToLinear(double encoded) {
    const double c = std::clamp(encoded, 0.0, 1.0);
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double LinearToSrgb(double linear) {
    const double l = std::clamp(linear, 0.0, 1.0);
    return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
}

std::array<std::array<double, 3>, 16> InkCombinations() {
    std::array<std::array<double, 3>, 16> table{};
    for (size_t combo = 0; combo < table.size(); ++combo) {
        for (size_t c = 0; c < 3; ++c) {
            double reflectance = 1.0;
            for (size_t p = 0; p < kInkColours.size(); ++p) {
                if ((combo >> p) & 1) {
                    reflectance *= SrgbToLinear(kInkColours[p][c] / 255.0);
                }
            }
            table[combo][c] = reflectance;
        }
    }
    return table;
}

std::array<double, 3> SimulatedPrint(const InkValues& inks) {
    static const std::array<std::array<double, 3>, 16> combos = InkCombinations();
    std::array<double, 4> coverage{};
    for (size_t p = 0; p < 4; ++p) {
        coverage[p] = std::clamp(inks[p], 0.0, 1.0) * kCoveragePerValue;
    }
    std::array<double, 3> linear{};
    for (size_t combo = 0; combo < combos.size(); ++combo) {
        double share = 1.0;
        for (size_t p = 0; p < 4; ++p) {
            share *= (combo >> p) & 1 ? coverage[p] : 1.0 - coverage[p];
        }
        for (size_t c = 0; c < 3; ++c) {
            linear[c] += share * combos[combo][c];
        }
    }
    return linear;
}

double LightnessOfLinear(const std::array<double, 3>& linear) {
    return Lightness(Luminance(linear));
}

InkValues RichBlack(double inkLimit) {
    // The darkest neutral (chroma at most kRichBlackChroma) within the ink limit with black at
    // kRichBlackLeast or more, searched in steps of 1 / kSearchSteps.
    constexpr int kSearchSteps = 50;
    const int total = static_cast<int>(std::floor(inkLimit * kSearchSteps + 1e-9));
    InkValues best{0.0, 0.0, 0.0, 1.0};
    double bestLightness = LightnessOfLinear(SimulatedPrint(best));
    for (int k = kSearchSteps; k >= kRichBlackLeast * kSearchSteps; --k) {
        for (int c = 0; c <= kSearchSteps; ++c) {
            for (int m = 0; m <= kSearchSteps; ++m) {
                for (int y = 0; y <= kSearchSteps && c + m + y + k <= total; ++y) {
                    const InkValues inks{double(c) / kSearchSteps, double(m) / kSearchSteps,
                                         double(y) / kSearchSteps, double(k) / kSearchSteps};
                    const std::array<double, 3> print = SimulatedPrint(inks);
                    const double l = LightnessOfLinear(print);
                    if (l < bestLightness && Chroma(print) <= kRichBlackChroma) {
                        best = inks;
                        bestLightness = l;
                    }
                }
            }
        }
    }
    return best;
}

DefaultPrinter::DefaultPrinter(double inkLimit)
    : inkLimit_(inkLimit), ladder_(std::make_unique<NeutralLadder>(inkLimit)) {}

DefaultPrinter::~DefaultPrinter() = default;

InkValues DefaultPrinter::Inks(const std::array<double, 3>& srgb) const {
    const double inkLimit = inkLimit_;
    const NeutralLadder* ladder = ladder_.get();
    const double darkest = Lightness(ladder->Darkest());
    std::array<double, 3> tone{};      // the linear value each channel is to print
    std::array<double, 3> position{};  // and where the ladder prints it
    for (size_t c = 0; c < 3; ++c) {
        tone[c] = PrintableLuminance(SrgbToLinear(srgb[c]), darkest);
        position[c] = ladder->PositionOf(tone[c]);
    }
    const double gray = std::min({position[0], position[1], position[2]});
    const double darkestChannel = std::max({position[0], position[1], position[2]});
    // The share of the gray that black takes: for a light colour as much as its gray leaves of
    // the lightness the colour keeps ((1 - max) / (1 - min) in black-ink units), growing to all
    // of it as the darkest channel nears black ink alone.
    const double lightShare =
        darkestChannel >= kLadderBlack
            ? 0.0
            : (kLadderBlack - darkestChannel) / (kLadderBlack - std::min(gray, darkestChannel));
    const double share =
        lightShare + (1.0 - lightShare) * SmoothStep(kWholeGrayFrom, kWholeGrayAt, darkestChannel);
    const double replaced = gray * share;
    // Black and the ladder's own C, M and Y darken every channel; each channel's complementary
    // ink takes away what light is left beyond that: ink and black multiply in the print.
    InkValues inks = ladder->Inks(replaced);
    const InkValues ladderInks = inks;
    const std::array<double, 3> ladderLight = SimulatedPrint(inks);
    // Each channel's complementary ink over the ladder's inks: its coverage adds to theirs.
    const auto overprint = [&](const std::array<double, 3>& coverage) {
        InkValues out = ladderInks;
        for (size_t c = 0; c < 3; ++c) {
            const double own = ladderInks[c] * kCoveragePerValue;
            const double total = 1.0 - (1.0 - own) * (1.0 - std::clamp(coverage[c], 0.0, 1.0));
            out[c] = std::min(1.0, total / kCoveragePerValue);
        }
        return out;
    };
    std::array<double, 3> light{};  // what each channel is to print
    std::array<double, 3> coverage{};
    for (size_t c = 0; c < 3; ++c) {
        // The channel's light on the ladder at its own position, against the light the replaced
        // gray leaves it: equal for the lightest channel and for every channel of a neutral.
        light[c] = SimulatedPrint(ladder->Inks(position[c]))[c];
        coverage[c] = 1.0 - std::clamp(light[c] / ladderLight[c], 0.0, 1.0);
    }
    const double cyan = coverage[0], magenta = coverage[1], yellow = coverage[2];
    // The inks also take a little of each other's light; a few rounds of correcting each
    // channel's coverage by what the print of all of them leaves it bring the channels home.
    for (int round = 0; round < kCrossRounds; ++round) {
        const std::array<double, 3> printed = SimulatedPrint(overprint(coverage));
        for (size_t c = 0; c < 3; ++c) {
            if (printed[c] > 0.0) {
                const double passed = (1.0 - coverage[c]) * light[c] / printed[c];
                coverage[c] = 1.0 - std::clamp(passed, 0.0, 1.0);
            }
        }
    }
    coverage[2] += kCyanYellow * std::max(0.0, cyan - magenta) * (1.0 - magenta);
    coverage[0] += kMagentaCyan * std::max(0.0, magenta - yellow) * (1.0 - yellow);
    inks = overprint(coverage);
    const double room = inkLimit - inks[3];
    const double cmy = inks[0] + inks[1] + inks[2];
    if (cmy > room) {
        for (size_t c = 0; c < 3; ++c) {
            inks[c] *= room / cmy;
        }
    }
    return KeepAboveTheDarkest(inks, ladderInks, ladder->Darkest() * kDarkestMargin);
}

}  // namespace veldrina::tools
