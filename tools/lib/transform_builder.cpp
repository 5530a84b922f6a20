#include "transform_builder.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "black_tables.h"
#include "chain_reference.h"
#include "grid_fit.h"
#include "icc_transform.h"
#include "image_format.h"
#include "link_grid.h"
#include "parallel_for.h"
#include "printer_model.h"

namespace veldrina::tools {
namespace {

// What the links end in, and how the library finishes the colours.
struct Printer {
    bool builtIn = false;         // the built-in model, no profile: it separates its own black
    uint32_t space = kSpaceCmyk;  // the last link's output space
    int channels = 4;
    bool LibraryGeneratesBlack() const { return space != kSpaceCmyk; }
};

uint16_t Unit16(double v) {
    return static_cast<uint16_t>(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0));
}

// The source RGB (16-bit values) in the sRGB working space, 16-bit values.
class SourceToWorking {
  public:
    bool Init(const BuildOptions& options, std::string* error) {
        if (options.sourceProfile.empty()) {
            return true;  // the source is sRGB itself
        }
        transform_ = IccTransform::Create(options.sourceProfile, {},
                                          static_cast<uint32_t>(options.intent), error);
        return transform_ != nullptr;
    }
    Pixel operator()(const Pixel& rgb16) const {
        return transform_ ? transform_->Convert16(rgb16) : Pixel{rgb16[0], rgb16[1], rgb16[2], 0};
    }
    std::vector<Pixel> Convert(const std::vector<Pixel>& rgb16) const {
        if (!transform_)
            return rgb16;
        std::vector<Pixel> out(rgb16.size());
        transform_->Convert16(rgb16[0].data(), out[0].data(), rgb16.size());
        return out;
    }

  private:
    std::unique_ptr<IccTransform> transform_;
};

// Working sRGB (16-bit values) to the printer's space (16-bit values).
class WorkingToPrinter {
  public:
    bool Init(const BuildOptions& options, const std::vector<uint8_t>& source, bool builtIn,
              std::string* error) {
        if (builtIn) {
            model_ = std::make_unique<DefaultPrinter>(options.black.inkLimit / 100.0);
            return true;
        }
        transform_ = IccTransform::Create(source, options.printerProfile,
                                          static_cast<uint32_t>(options.intent), error);
        return transform_ != nullptr;
    }
    Pixel operator()(const Pixel& rgb16) const {
        if (transform_) {
            return transform_->Convert16(rgb16);
        }
        const InkValues inks =
            model_->Inks({rgb16[0] / 65535.0, rgb16[1] / 65535.0, rgb16[2] / 65535.0});
        return {Unit16(inks[0]), Unit16(inks[1]), Unit16(inks[2]), Unit16(inks[3])};
    }
    std::vector<Pixel> Convert(const std::vector<Pixel>& rgb16) const {
        std::vector<Pixel> out(rgb16.size());
        if (transform_) {
            transform_->Convert16(rgb16[0].data(), out[0].data(), rgb16.size());
        } else {
            ParallelFor(rgb16.size(), [&](size_t begin, size_t end) {
                for (size_t i = begin; i < end; ++i)
                    out[i] = (*this)(rgb16[i]);
            });
        }
        return out;
    }

  private:
    std::unique_ptr<IccTransform> transform_;
    std::unique_ptr<DefaultPrinter> model_;
};

// Samples per cell and axis over which the grids are fitted.
constexpr int kFitSamplesPerCell = 3;

// The working space's 16-bit encoding in the chain: a working value x (0..1) lies at 65280 x, so
// that the 8-bit value 8 i (16 i on 17 points) of an sRGB source lands exactly on node i of the
// last link, whose nodes lie at 2048 i (4096 i); the last cell stretches linearly to 65535, the
// last node. The first link then hands the last one the very positions in its cells that an
// 8-bit value has in a lone link's.
constexpr double kWorkingScale = 65280.0;

// The working value at which the last cell begins: the 8-bit value 256 - 256 / (g - 1).
double LastCellStart(int gridPoints) {
    return (256.0 - 256.0 / (gridPoints - 1)) / 255.0;
}

uint16_t EncodeWorking(uint16_t working16, int gridPoints) {
    const double x = working16 / 65535.0, from = LastCellStart(gridPoints);
    const double at = kWorkingScale * from;
    const double v =
        x <= from ? kWorkingScale * x : at + (x - from) / (1.0 - from) * (65535.0 - at);
    return static_cast<uint16_t>(std::lround(std::clamp(v, 0.0, 65535.0)));
}

uint16_t DecodeWorking(uint16_t encoded, int gridPoints) {
    const double from = LastCellStart(gridPoints), at = kWorkingScale * from;
    const double x = encoded <= at ? encoded / kWorkingScale
                                   : from + (encoded - at) / (65535.0 - at) * (1.0 - from);
    return Unit16(x);
}

// The built-in model separates within the ink limit; a fitted node may exceed it by a few
// values, and such a node gives up C, M and Y (one value at a time, from the largest) until its
// total is back within. What the library interpolates between nodes within the limit stays
// within it.
void KeepWithinInkLimit(GridTable& grid, int inkLimitPercent) {
    const int limit = static_cast<int>(std::lround(255.0 * inkLimitPercent / 100.0));
    for (size_t n = 0; n < grid.NodeCount(); ++n) {
        uint16_t* e = &grid.entries[n * 4];
        while (e[0] + e[1] + e[2] + e[3] > limit) {
            *std::max_element(e, e + 3) -= 1;
        }
    }
}

Pixel From8(const Pixel& v8) {
    return {static_cast<uint16_t>(v8[0] * 257), static_cast<uint16_t>(v8[1] * 257),
            static_cast<uint16_t>(v8[2] * 257), 0};
}

Pixel To8Pixel(const Pixel& v16) {
    return {To8(v16[0]), To8(v16[1]), To8(v16[2]), To8(v16[3])};
}

// Black generation as the library does it unless told otherwise.
bool DefaultBlackGeneration(const BlackOptions& b) {
    const BlackOptions defaults;
    return b.generateBlack == defaults.generateBlack &&
           b.removeUnderColor == defaults.removeUnderColor && b.strength == defaults.strength &&
           b.saturatedStrength == defaults.saturatedStrength;
}

bool CheckOptions(const BuildOptions& o, std::string* error) {
    const BlackOptions& b = o.black;
    if (o.gridPoints != 17 && o.gridPoints != 33) {
        *error = "grid points must be 17 or 33, not " + std::to_string(o.gridPoints);
    } else if (static_cast<uint32_t>(o.intent) > 3) {
        *error = "unknown rendering intent";
    } else if (b.strength < 0 || b.strength > 100 || b.saturatedStrength < 0 ||
               b.saturatedStrength > 100) {
        *error = "black strengths are percentages from 0 to 100";
    } else if (b.inkLimit < 100 || b.inkLimit > 400) {
        *error = "the ink limit is a total area coverage from 100 to 400 percent";
    } else {
        return true;
    }
    return false;
}

bool Build(const BuildOptions& options, std::vector<uint8_t>* image, std::string* error) {
    if (!CheckOptions(options, error)) {
        return false;
    }
    Printer printer;
    if (options.printerProfile.empty()) {
        printer.builtIn = true;
    } else {
        printer.space = PrinterSpace(options.printerProfile, error);
        if (printer.space == 0) {
            return false;
        }
        printer.channels = printer.space == kSpaceCmyk ? 4 : 3;
    }
    if (!printer.LibraryGeneratesBlack() && !DefaultBlackGeneration(options.black)) {
        *error = std::string(
                     "black generation (no black, no under-colour removal, black "
                     "strengths) applies only to RGB and CMY printer profiles, whose "
                     "black the library generates; ") +
                 (printer.builtIn ? "the built-in printer separates its own black"
                                  : "a CMYK profile holds its own black") +
                 " (the ink limit and the solid-black rule still apply)";
        return false;
    }
    const bool chain = options.layout == LinkLayout::kChain ||
                       (options.layout == LinkLayout::kAuto && printer.builtIn);
    const int g = options.gridPoints;

    SourceToWorking toWorking;
    if (!toWorking.Init(options, error)) {
        return false;
    }
    // What the whole transform should give: the exact conversion of the source colours the
    // library will meet, 8-bit values on a lattice with kFitSamplesPerCell values in each cell.
    WorkingToPrinter sourceToPrinter;
    if (!sourceToPrinter.Init(options, options.sourceProfile, printer.builtIn, error)) {
        return false;
    }
    // The built-in model's grid holds its inks as sampled, rounded at the nodes: between
    // monotone nodes the library's interpolation stays monotone, so black never steps back
    // toward a darker colour. A fit would trade that for closeness to a model that is only a
    // model (and take most of the build's time).
    //
    // Fit samples are made a range at a time as the fit asks for them; the chain's last link is
    // fitted over what its first link hands it for the source colours. The fit starts from the
    // sampled grid, and no lattice colour comes out further from the conversion than the sampled
    // grid lets any come.
    const FitLattice lattice(g, 8, kFitSamplesPerCell);
    const size_t fitSamples = options.fitToLibrary && !printer.builtIn ? lattice.size() : 0;
    const auto samplesThrough = [&](const GridTable* firstLink) -> FitSampleMaker {
        return [&, firstLink](size_t first, size_t count, FitSample* out) {
            std::vector<Pixel> source(count);
            for (size_t i = 0; i < count; ++i)
                source[i] = From8(lattice[first + i]);
            const std::vector<Pixel> exact =
                printer.builtIn ? sourceToPrinter.Convert(toWorking.Convert(source))
                                : sourceToPrinter.Convert(source);
            ParallelFor(count, [&](size_t begin, size_t end) {
                for (size_t i = begin; i < end; ++i) {
                    const Pixel input = lattice[first + i];
                    out[i].input = firstLink ? InterpolateGrid(*firstLink, input, 8) : input;
                    for (size_t c = 0; c < 4; ++c)
                        out[i].target[c] = float(exact[i][c] / 257.0);
                }
            });
        };
    };
    std::vector<GridTable> grids;
    if (chain) {
        // First link: source RGB to the working space's 16-bit encoding; nodes at 8-bit values.
        WorkingToPrinter toPrinter;
        if (!toPrinter.Init(options, {}, printer.builtIn, error)) {
            return false;
        }
        grids.push_back(SampleGrid(g, 3, 3, 2, 8, [&](const Pixel& node) {
            const Pixel w = toWorking(From8(node));
            return Pixel{EncodeWorking(w[0], g), EncodeWorking(w[1], g), EncodeWorking(w[2], g), 0};
        }));
        // Last link: the working space to the printer, 8-bit entries; nodes at 16-bit values.
        grids.push_back(SampleGrid(g, 3, printer.channels, 1, 16, [&](const Pixel& node) {
            return To8Pixel(toPrinter({DecodeWorking(node[0], g), DecodeWorking(node[1], g),
                                       DecodeWorking(node[2], g), 0}));
        }));
        FitGrid(grids[1], 16, fitSamples, samplesThrough(&grids[0]));
        if (printer.builtIn)
            KeepWithinInkLimit(grids[1], options.black.inkLimit);
    } else {
        // One link from the source RGB to the printer, 8-bit entries, nodes at 8-bit values.
        grids.push_back(SampleGrid(g, 3, printer.channels, 1, 8, [&](const Pixel& node) {
            const Pixel in = From8(node);
            return To8Pixel(sourceToPrinter(printer.builtIn ? toWorking(in) : in));
        }));
        FitGrid(grids[0], 8, fitSamples, samplesThrough(nullptr));
        if (printer.builtIn)
            KeepWithinInkLimit(grids[0], options.black.inkLimit);
    }

    ImageDescription d;
    d.engineFlag = options.engine == Engine::kB ? 1 : 0;
    d.toneTableA = options.toneTableA;
    d.toneTableB = options.toneTableB;
    d.curves = options.outputCurves;
    d.blackTable = BlackTableFor(options.black);
    d.inkLimitTable = InkLimitTableFor(options.black.inkLimit);
    d.blackFlags = BlackFlagsFor(options.black, printer.LibraryGeneratesBlack());
    if (printer.LibraryGeneratesBlack()) {
        d.blackMode = 3;  // K cleared, then generated from C, M, Y
    } else {
        bool curvesAct = false;
        for (const Curve& curve : options.outputCurves) {
            curvesAct = curvesAct || curve != IdentityCurve();
        }
        // The profile's own K stays; black generation runs only for what it can still add.
        d.blackMode = (options.black.inkLimit < 400 ||
                       options.black.solidBlack != SolidBlack::kNone || curvesAct)
                          ? 1
                          : 0;
    }
    const std::vector<std::vector<uint8_t>> caches =
        options.engine == Engine::kB ? BuildCaches(grids) : std::vector<std::vector<uint8_t>>{};
    for (size_t k = 0; k < grids.size(); ++k) {
        LinkDescription link;
        link.entryPrecision = grids[k].entryBytes;
        link.inputChannels = 3;
        link.outputChannels = grids[k].outputChannels;
        link.gridPoints = g;
        link.inputSpace = kSpaceRgb;
        link.outputSpace = k + 1 == grids.size() ? printer.space : kSpaceRgb;
        link.lut = GridBytes(grids[k]);
        if (!caches.empty()) {
            link.cache = caches[k];
        }
        d.links.push_back(std::move(link));
    }
    *image = SerializeImage(d);
    return true;
}

}  // namespace

Curve IdentityCurve() {
    Curve curve{};
    for (size_t i = 0; i < curve.size(); ++i) {
        curve[i] = static_cast<uint8_t>(i);
    }
    return curve;
}

bool BuildTransformImage(const BuildOptions& options, std::vector<uint8_t>* image,
                         std::string* error) {
    std::string message;
    image->clear();
    bool ok = false;
    try {
        ok = Build(options, image, &message);
    } catch (const std::exception& e) {
        message = e.what();
        ok = false;
    }
    if (!ok) {
        image->clear();
        if (error != nullptr) {
            *error = message.empty() ? "the transform image could not be built" : message;
        }
    }
    return ok;
}

std::vector<uint8_t> BuildDefaultTransformImage(Engine engine, int gridPoints) {
    BuildOptions options;
    options.engine = engine;
    options.gridPoints = gridPoints;
    std::vector<uint8_t> image;
    BuildTransformImage(options, &image, nullptr);
    return image;
}

}  // namespace veldrina::tools
