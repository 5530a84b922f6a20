// veldrina: render images to printer raster through the library, build and inspect transforms,
// and write threshold matrix sets.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <map>

#include "commands.h"
#include "file_reader.h"

namespace {

using veldrina::tools::Engine;

// Both --engine options are looked up here with at(), and their IsMember checks admit just these
// two letters, so the lookup does not throw after a successful parse. A further engine needs an
// entry here and its letter in both checks.
const std::map<std::string, Engine> kEngines = {{"a", Engine::kA}, {"b", Engine::kB}};

}  // namespace

int main(int argc, char** argv) {
    namespace cli = veldrina::cli;
    namespace tools = veldrina::tools;
    CLI::App app{"VELDRINA: colour matching and halftoning for colour printer drivers"};
    // With no subcommand the parse throws and nothing runs. The chain of parsed() tests below
    // relies on one being set.
    app.require_subcommand(1);

    // render
    cli::RenderCommand render;
    // CLI11 keeps references to the variables bound below and fills them during the parse. Their
    // initial values are the defaults, and capture_default_str copies them into the help when it
    // is called, so a default must be set before that.
    std::string format = "planes", scale;
    std::vector<std::string> stretch;
    // Stays empty unless the option is given; that is how the code after the parse tells "keep the
    // transform's engine" from a choice of a or b.
    std::string engine;
    CLI::App* renderApp = app.add_subcommand(
        "render", "Convert an image (or, without one, the built-in test chart) to printer raster");
    renderApp->add_option("INPUT", render.input, "PNG or JPEG image; omitted: the test chart");
    renderApp->add_option("-o,--output", render.outputDir, "Output directory")
        ->capture_default_str();
    // The pointer is kept so that --profile can exclude this option: a finished transform together
    // with a profile to build one from is a parse error.
    auto* transformOpt = renderApp->add_option("--transform", render.transform.transformFile,
                                               "Transform image file (from build-transform)");
    renderApp
        ->add_option("--profile", render.transform.printerProfile,
                     "Printer ICC profile (or RGB-to-CMYK/CMY device link) to build a 33-point "
                     "transform from")
        ->excludes(transformOpt);
    renderApp
        ->add_option("--screen", render.screen,
                     "bluenoise, bayer, bayer8, cluster, or a matrix manifest (or its directory)")
        ->capture_default_str();
    renderApp->add_option("--engine", engine, "Link engine: a or b (default: the transform's)")
        ->check(CLI::IsMember({"a", "b"}));
    renderApp->add_option("--scale", scale, "Output size WxH (bilinear scaling)");
    // Takes exactly three values, so a non-empty vector has elements 0, 1 and 2 when they are
    // turned into rectangles after the parse.
    renderApp->add_option("--stretch", stretch, "Stretch SRC DST CLIP, each LEFT,TOP,RIGHT,BOTTOM")
        ->expected(3);
    renderApp->add_flag("--gray", render.request.gray, "Black only");
    renderApp->add_option("--format", format, "Raster format: planes or nibbles")
        ->check(CLI::IsMember({"planes", "nibbles"}))
        ->capture_default_str();
    renderApp->add_option("--band-rows", render.request.bandRows,
                          "Rows per library call (0: automatic)");
    // The leading ! makes a negative flag: --no-preview stores false in writePreview, and leaving
    // it out keeps the field's initial value.
    renderApp->add_flag("!--no-preview", render.writePreview, "Do not write preview.png");
    renderApp
        ->add_option("--preview-size", render.preview.longestSide,
                     "Longest side of preview.png at most this many pixels")
        ->check(CLI::Range(16u, 65535u))
        ->capture_default_str();
    renderApp
        ->add_option("--jobs,-j", render.request.jobs,
                     "Threads converting bands (default: one per core)")
        ->check(CLI::Range(1u, 1024u));
    renderApp
        ->add_option("--max-pixels", render.request.maxPixels,
                     "Refuse images, --scale and --stretch outputs of more pixels (default: A3 "
                     "at 1200 dpi)")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    renderApp->add_flag("-q,--quiet", render.quiet, "No progress line on the terminal");

    // build-transform
    tools::BuildOptions build;
    // These hold the words as typed; they are turned into enums and file contents once the parse
    // has succeeded. An empty profile path is treated as not given.
    std::string buildOutput, sourceProfile, printerProfile, intent = "perceptual", links = "auto",
                                                            solid = "a";
    std::string buildEngine = "a";
    // The flags say what to leave out and the build options what to do, so they are negated when
    // copied: --no-ucr sets noUcr to true and removeUnderColor to false.
    bool noBlack = false, noUcr = false;
    CLI::App* buildApp = app.add_subcommand("build-transform", "Build a transform image file");
    buildApp->add_option(
        "--profile", printerProfile,
        "Printer ICC profile (CMYK, RGB or CMY) or RGB-to-CMYK/CMY device link; omitted: the "
        "built-in model");
    buildApp->add_option("--source", sourceProfile, "Source RGB ICC profile (default sRGB)");
    buildApp->add_option("--intent", intent, "perceptual, relative, saturation or absolute")
        ->check(CLI::IsMember({"perceptual", "relative", "saturation", "absolute"}))
        ->capture_default_str();
    // A list, not a range: 17 and 33 pass, while a count between them such as 25 is refused during
    // the parse.
    buildApp
        ->add_option("--grid", build.gridPoints,
                     "Grid points per axis: 33, or 17 for a smaller image at about twice the error")
        ->check(CLI::IsMember({17, 33}))
        ->capture_default_str();
    buildApp->add_option("--engine", buildEngine, "Link engine: a or b")
        ->check(CLI::IsMember({"a", "b"}))
        ->capture_default_str();
    buildApp->add_option("--links", links, "auto, single or chain")
        ->check(CLI::IsMember({"auto", "single", "chain"}))
        ->capture_default_str();
    // The parser takes this and the other black options with any printer; main passes the values
    // on without comparing them to the kind of profile.
    buildApp->add_flag(
        "--no-black", noBlack,
        "Generate no black (RGB and CMY printer profiles only: refused for CMYK profiles "
        "and the built-in model, which separate their own black)");
    buildApp->add_flag("--no-ucr", noUcr,
                       "Keep the gray component in C, M, Y (RGB and CMY printer profiles only; "
                       "refused otherwise)");
    buildApp
        ->add_option("--black-strength", build.black.strength,
                     "K for neutrals, 0..100 % (RGB and CMY printer profiles only; refused "
                     "otherwise)")
        ->check(CLI::Range(0, 100))
        ->capture_default_str();
    buildApp
        ->add_option("--saturated-black", build.black.saturatedStrength,
                     "K for saturated colours, 0..100 % (RGB and CMY printer profiles only; "
                     "refused otherwise)")
        ->check(CLI::Range(0, 100))
        ->capture_default_str();
    buildApp
        ->add_option("--ink-limit", build.black.inkLimit,
                     "Total ink limit, 100..400 % (every printer; the built-in model also "
                     "separates within it)")
        ->check(CLI::Range(100, 400))
        ->capture_default_str();
    buildApp
        ->add_option("--solid-black", solid,
                     "Solid black rule: none, a or b (every printer; b also turns a rich black, K "
                     "full over C, M, Y, "
                     "into K alone)")
        ->check(CLI::IsMember({"none", "a", "b"}))
        ->capture_default_str();
    buildApp->add_option("-o,--output", buildOutput, "Transform file to write")->required();

    // inspect
    std::string inspectFile, plot;
    CLI::App* inspectApp = app.add_subcommand("inspect", "Describe a transform image file");
    inspectApp->add_option("FILE", inspectFile, "Transform file")->required();
    inspectApp->add_option("--plot", plot, "Also plot its tables and curves as SVG");

    // screens
    cli::ScreensCommand screens;
    CLI::App* screensApp = app.add_subcommand("screens", "Write a threshold matrix set");
    screensApp->add_option("--kind", screens.kind, "bayer, bayer8, bluenoise or cluster")
        ->required()
        ->check(CLI::IsMember({"bayer", "bayer8", "bluenoise", "cluster"}));
    screensApp->add_option("-o,--output", screens.outputDir, "Directory to write")->required();

    // Parsing has its own handler because CLI11 also throws for --help, which is no failure: exit
    // prints the help or the message and returns 0 for help, nonzero for a mistake.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }

    // From here on a std::exception ends as one line on stderr and exit code 1. ParseSize and
    // ParseRect run inside this block, so what they throw gets that code and not one of CLI11's.
    try {
        if (renderApp->parsed()) {
            if (!engine.empty())
                render.transform.engine = kEngines.at(engine);
            // IsMember leaves two words possible, so anything but nibbles is planes. links and
            // solid are mapped the same way below: the last branch stands for the words not
            // tested, auto and a.
            render.request.format =
                format == "nibbles" ? cli::OutputFormat::kNibbles : cli::OutputFormat::kPlanes;
            if (!scale.empty())
                render.request.scale = cli::ParseSize(scale);
            if (!stretch.empty()) {
                render.request.stretch = cli::RenderRequest::Stretch{cli::ParseRect(stretch[0]),
                                                                     cli::ParseRect(stretch[1]),
                                                                     cli::ParseRect(stretch[2])};
            }
            return cli::RunRender(render);
        }
        if (buildApp->parsed()) {
            // ReadFileBytes reports by return value and message; the message is thrown on so that
            // the one handler below prints it. An empty path skips the read and leaves that field
            // of build as constructed, for the default the option's help names.
            std::string error;
            if (!printerProfile.empty() &&
                !tools::ReadFileBytes(printerProfile, tools::kProfileFile, &build.printerProfile,
                                      &error)) {
                throw std::runtime_error(error);
            }
            if (!sourceProfile.empty() && !tools::ReadFileBytes(sourceProfile, tools::kProfileFile,
                                                                &build.sourceProfile, &error)) {
                throw std::runtime_error(error);
            }
            // The keys repeat the words --intent accepts, so at() finds each accepted value. A
            // word added to the option's check alone would make at() throw.
            const std::map<std::string, tools::RenderingIntent> intents = {
                {"perceptual", tools::RenderingIntent::kPerceptual},
                {"relative", tools::RenderingIntent::kRelativeColorimetric},
                {"saturation", tools::RenderingIntent::kSaturation},
                {"absolute", tools::RenderingIntent::kAbsoluteColorimetric}};
            build.intent = intents.at(intent);
            build.engine = kEngines.at(buildEngine);
            build.layout = links == "single"  ? tools::LinkLayout::kSingle
                           : links == "chain" ? tools::LinkLayout::kChain
                                              : tools::LinkLayout::kAuto;
            build.black.generateBlack = !noBlack;
            build.black.removeUnderColor = !noUcr;
            build.black.solidBlack = solid == "none" ? tools::SolidBlack::kNone
                                     : solid == "b"  ? tools::SolidBlack::kRuleB
                                                     : tools::SolidBlack::kRuleA;
            return cli::RunBuildTransform(build, buildOutput);
        }
        if (inspectApp->parsed())
            return cli::RunInspect(inspectFile, plot);
        if (screensApp->parsed())
            return cli::RunScreens(screens);
    } catch (const std::exception& e) {
        // stdout may still hold buffered text, so it is pushed out first; otherwise what the
        // command printed before failing could appear after the error line when both streams share
        // a terminal or log.
        std::fflush(stdout);
        std::fprintf(stderr, "veldrina: error: %s\n", e.what());
        return 1;
    }
    // Not reached after a successful parse: one subcommand is required, and each branch above
    // returns or throws.
    return 0;
}
