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

// Colours keep at least this much more luminance than the rich black. The rich black is the
// darkest the inks print within the limit, so within the limit nothing prints darker; the pull
// toward the ladder acts only when the neutral-ish bound on the rich black leaves darker inks.
constexpr double kDarkestMargin = 1.0;

// The rich black is the darkest combination within the ink limit with at most this chroma:
// neutral-ish, as near black CIELAB's chroma counts for little.
constexpr double kRichBlackChroma = 4.0;
constexpr double kRichBlackLeast = 1.0;  // full black: the rich black holds it

// The threshold rule prints value v on v / 256 of the cells.
constexpr double kCoveragePerValue = 255.0 / 256.0;

// Below this L* the tone is bent onto the rich black's L*: a quadratic in L / kShadowKnee that
// starts at the rich black's L* and meets the identity at the knee with the same slope. The knee
// must lie at least twice the black's L* for the curve to rise throughout.
constexpr double kShadowKnee = 26.0;

// Positions on the neutral ladder: 0 paper, 2 full black over the darkest neutral C, M and Y
// within the limit, 3 the rich black.
constexpr double kLadderNeutral = 2.0;
constexpr double kLadderEnd = 3.0;
constexpr double kLadderBlack = 1.0;  // where black is near full, C, M and Y still light
constexpr int kLadderSteps = 4096;
constexpr double kUnderColourFrom = 0.6;
constexpr double kBlackEaseFrom = 0.5;

// Black replaces the whole gray component once the darkest channel lies this far along the
// ladder, and only what a light colour's gray share asks below kWholeGrayFrom.
constexpr double kWholeGrayFrom = 0.5;
constexpr double kWholeGrayAt = 1.0;

// The share of blue a cyan gives up (and of red a magenta) at full strength. The magenta's must
// stay below the luminance weights' ratio of blue to red (0.34), or darkening its blue would
// print it lighter.
constexpr double kCyanYellow = 0.65;
constexpr double kMagentaCyan = 0.3;

// Rounds of correcting the inks' coverages for the light they take from each other's channels.
constexpr int kCrossRounds = 4;
// Rounds of balancing C, M and Y under black to a neutral print.
constexpr int kBalanceRounds = 40;

double SmoothStep(double from, double to, double x) {
    const double t = std::clamp((x - from) / (to - from), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Black along the ladder's neutral part: the position itself up to kBlackEaseFrom, then easing
// with a continuous slope into full black at its end, so that its last values, each a large
// step in the shadows, fall where C, M and Y already cover most of the paper between its dots.
double LadderBlack(double position) {
    const double from = kBlackEaseFrom, to = kLadderNeutral, end = 1.0;
    if (position <= from) {
        return std::max(position, 0.0);
    }
    // end - (end - from) x^p with x running from 1 to 0; p makes the slope 1 at `from`.
    const double power = (to - from) / (end - from);
    const double x = std::clamp((to - position) / (to - from), 0.0, 1.0);
    return end - (end - from) * std::pow(x, power);
}

// The print is a product per channel of what each ink passes there: 1 - coverage (1 - the
// ink's own transmission).
double InkFactor(size_t ink, size_t channel, double value) {
    static const std::array<std::array<double, 3>, 16> combos = InkCombinations();
    return 1.0 - std::clamp(value, 0.0, 1.0) * kCoveragePerValue *
                     (1.0 - combos[size_t{1} << ink][channel]);
}

// C, M and Y under black ink k that leave the three channels equal (a neutral print), each
// e^-density of what the darkest channel of black alone passes. Each of C, M, Y is the ink of
// its own channel (it passes nothing there), so balancing each channel by its ink in turn
// settles in a few rounds. Inks stop at full; the balance is then what they reach.
InkValues NeutralUnder(double density, double k) {
    std::array<double, 3> target{};
    const double darkest = std::min({InkFactor(3, 0, k), InkFactor(3, 1, k), InkFactor(3, 2, k)});
    for (size_t c = 0; c < 3; ++c) {
        target[c] = darkest * std::exp(-density) / InkFactor(3, c, k);
    }
    InkValues inks{0.0, 0.0, 0.0, k};
    for (int round = 0; round < kBalanceRounds; ++round) {
        for (size_t c = 0; c < 3; ++c) {
            double others = 1.0;
            for (size_t p = 0; p < 3; ++p) {
                others *= p == c ? 1.0 : InkFactor(p, c, inks[p]);
            }
            // The ink's own channel: factor 1 - value * kCoveragePerValue.
            inks[c] = std::clamp((1.0 - target[c] / others) / kCoveragePerValue, 0.0, 1.0);
        }
    }
    return inks;
}

// The darkest neutral of full black over C, M and Y within the ink limit (and within what the
// inks can balance), found by bisection on the density of C, M and Y.
InkValues DarkestNeutral(double inkLimit) {
    const auto fits = [&](const InkValues& inks) {
        const std::array<double, 3> print = SimulatedPrint(inks);
        const double spread =
            std::max({print[0], print[1], print[2]}) - std::min({print[0], print[1], print[2]});
        return inks[0] + inks[1] + inks[2] + inks[3] <= inkLimit + 1e-9 &&
               spread <= 1e-6 * print[1];
    };
    double lighter = 0.0, darker = 12.0;
    for (int i = 0; i < 60; ++i) {
        const double d = 0.5 * (lighter + darker);
        (fits(NeutralUnder(d, 1.0)) ? lighter : darker) = d;
    }
    return NeutralUnder(lighter, 1.0);
}

double Luminance(const InkValues& inks) {
    return Luminance(SimulatedPrint(inks));
}

}  // namespace

// The path from paper to the rich black along which grays print, in positions 0..kLadderEnd:
// black ink rising first, then easing into full as C, M and Y come in under it (they cover the
// paper between the last black dots, each of which is a large step in the shadows), balanced
// to a neutral print, up to the darkest neutral within the limit; from there straight on, in
// ink values, to the rich black.
class DefaultPrinter::NeutralLadder {
  public:
    explicit NeutralLadder(double inkLimit)
        : neutral_(DarkestNeutral(inkLimit)),
          rich_(RichBlack(inkLimit)),
          inks_(kLadderSteps + 1),
          luminance_(kLadderSteps + 1) {
        density_ = NeutralDensity(neutral_);
        if (Luminance(rich_) >= Luminance(neutral_)) {
            rich_ = neutral_;
        }
        for (int i = 0; i <= kLadderSteps; ++i) {
            inks_[size_t(i)] = InksAt(Position(i));
            luminance_[size_t(i)] = Luminance(inks_[size_t(i)]);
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
    // The ladder's inks between its steps, linearly: the steps lie too close for it to matter.
    InkValues Inks(double position) const {
        const double at = std::clamp(position / kLadderEnd, 0.0, 1.0) * kLadderSteps;
        const auto i = std::min(static_cast<size_t>(at), size_t{kLadderSteps - 1});
        const double t = at - double(i);
        InkValues inks{};
        for (size_t p = 0; p < 4; ++p) {
            inks[p] = inks_[i][p] + t * (inks_[i + 1][p] - inks_[i][p]);
        }
        return inks;
    }

  private:
    static double Position(int i) { return kLadderEnd * i / kLadderSteps; }
    InkValues InksAt(double position) const {
        if (position >= kLadderNeutral) {
            const double t = std::min(position - kLadderNeutral, kLadderEnd - kLadderNeutral);
            InkValues inks{};
            for (size_t p = 0; p < 4; ++p) {
                inks[p] = neutral_[p] + t * (rich_[p] - neutral_[p]);
            }
            return inks;
        }
        // C, M and Y rise gently from 0 so the tone has no kink where they come in.
        const double under = SmoothStep(kUnderColourFrom, kLadderNeutral, position);
        return NeutralUnder(under * density_, LadderBlack(position));
    }
    // The density of C, M and Y under full black that NeutralUnder gives the darkest neutral.
    static double NeutralDensity(const InkValues& inks) {
        const double darkest = std::min(
            {InkFactor(3, 0, inks[3]), InkFactor(3, 1, inks[3]), InkFactor(3, 2, inks[3])});
        return -std::log(SimulatedPrint(inks)[1] / darkest);
    }
    InkValues neutral_;
    InkValues rich_;
    double density_ = 0.0;
    std::vector<InkValues> inks_;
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
    // Process cyan and magenta lie bluer and redder than the sRGB primaries: a cyan gives up
    // some blue (yellow comes in) and a magenta some red (cyan comes in), fading out as the
    // other inks come in, as a share of the light the channel keeps, so that black coming in
    // still leaves the channels what they are to print.
    const double cyan = coverage[0], magenta = coverage[1], yellow = coverage[2];
    light[2] *= 1.0 - kCyanYellow * std::max(0.0, cyan - magenta) * (1.0 - magenta);
    light[0] *= 1.0 - kMagentaCyan * std::max(0.0, magenta - yellow) * (1.0 - yellow);
    for (size_t c = 0; c < 3; ++c) {
        coverage[c] = 1.0 - std::clamp(light[c] / ladderLight[c], 0.0, 1.0);
    }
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
