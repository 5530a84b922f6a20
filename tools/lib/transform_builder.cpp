#include "transform_builder.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "black_tables.h"
#include "chain_reference.h"
#include "icc_transform.h"
#include "image_format.h"
#include "link_grid.h"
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

  private:
    std::unique_ptr<IccTransform> transform_;
    std::unique_ptr<DefaultPrinter> model_;
};

Pixel From8(const Pixel& v8) {
    return {static_cast<uint16_t>(v8[0] * 257), static_cast<uint16_t>(v8[1] * 257),
            static_cast<uint16_t>(v8[2] * 257), 0};
}

Pixel To8Pixel(const Pixel& v16) {
    return {To8(v16[0]), To8(v16[1]), To8(v16[2]), To8(v16[3])};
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
    const bool chain = options.layout == LinkLayout::kChain ||
                       (options.layout == LinkLayout::kAuto && printer.builtIn);
    const int g = options.gridPoints;

    SourceToWorking toWorking;
    if (!toWorking.Init(options, error)) {
        return false;
    }
    std::vector<GridTable> grids;
    if (chain) {
        // First link: source RGB to working sRGB, 16-bit entries; nodes at 8-bit input values.
        WorkingToPrinter toPrinter;
        if (!toPrinter.Init(options, {}, printer.builtIn, error)) {
            return false;
        }
        grids.push_back(SampleGrid(g, 3, 3, 2, 8, [&](const Pixel& node) {
            const Pixel w = toWorking(From8(node));
            return Pixel{w[0], w[1], w[2], 0};
        }));
        // Last link: working sRGB to the printer, 8-bit entries; nodes at 16-bit input values.
        grids.push_back(SampleGrid(g, 3, printer.channels, 1, 16,
                                   [&](const Pixel& node) { return To8Pixel(toPrinter(node)); }));
    } else {
        // One link from the source RGB to the printer, 8-bit entries, nodes at 8-bit values.
        WorkingToPrinter toPrinter;
        if (!toPrinter.Init(options, options.sourceProfile, printer.builtIn, error)) {
            return false;
        }
        grids.push_back(SampleGrid(g, 3, printer.channels, 1, 8, [&](const Pixel& node) {
            const Pixel in = From8(node);
            return To8Pixel(toPrinter(printer.builtIn ? toWorking(in) : in));
        }));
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
