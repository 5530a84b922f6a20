// An SVG of an image's tables: tone tables, output curves, the black-generation table and the
// ink-limit table, one panel each, every table plotted over its 256 entries.
#include <functional>
#include <sstream>

#include "image_format.h"
#include "transform_builder.h"

namespace veldrina::tools {
namespace {

// The margin and plot take 236 of the 320 units, which leaves 84 at the right for the series
// labels.
constexpr int kPanelWidth = 320;
constexpr int kPanelHeight = 260;
constexpr int kMargin = 36;  // room for the axis labels inside each panel
constexpr int kPlotSize = 200;

// One curve of a panel. Panel calls value for i from 0 to 255 while it writes, so whatever the
// function refers to must live until Panel returns.
struct Series {
    std::string label;
    std::string color;
    bool dashed;
    std::function<double(int)> value;  // entry i, in the panel's units
};

// Writes one panel as an SVG group at the given column and row. Title and labels go into the
// markup unescaped, so they must hold no markup characters, and maxValue must be above 0 because
// the heights are divided by it.
void Panel(std::ostream& out, int column, int row, const std::string& title, double maxValue,
           const std::string& yLabel, const std::vector<Series>& series) {
    const int x0 = column * kPanelWidth + kMargin;
    // SVG's y grows downward, so heights are subtracted from this edge. Row 1 puts it at 260 + 36
    // + 200 = 496.
    const int y0 = row * kPanelHeight + kMargin + kPlotSize;  // the plot's bottom edge
    out << "<g>\n<text x=\"" << x0 << "\" y=\"" << y0 - kPlotSize - 12
        << "\" font-size=\"13\" font-weight=\"bold\">" << title << "</text>\n";
    out << "<rect x=\"" << x0 << "\" y=\"" << y0 - kPlotSize << "\" width=\"" << kPlotSize
        << "\" height=\"" << kPlotSize << "\" fill=\"none\" stroke=\"#999\"/>\n";
    out << "<text x=\"" << x0 << "\" y=\"" << y0 + 14 << "\" font-size=\"10\">0</text>"
        << "<text x=\"" << x0 + kPlotSize - 16 << "\" y=\"" << y0 + 14
        << "\" font-size=\"10\">255</text>"
        << "<text x=\"" << x0 - 30 << "\" y=\"" << y0 - kPlotSize + 10 << "\" font-size=\"10\">"
        << yLabel << "</text>\n";
    for (size_t s = 0; s < series.size(); ++s) {
        out << "<polyline class=\"series\" fill=\"none\" stroke=\"" << series[s].color
            << "\" stroke-width=\"1.5\"" << (series[s].dashed ? " stroke-dasharray=\"4 3\"" : "")
            << " points=\"";
        for (int i = 0; i < 256; ++i) {
            // Entries above the panel's range are drawn along its top edge instead of running out
            // of the frame.
            const double v = std::min(series[s].value(i), maxValue);
            // Dividing by 255, not 256, puts entry 255 exactly on the right edge.
            out << (i ? " " : "") << x0 + i * kPlotSize / 255.0 << ","
                << y0 - v * kPlotSize / maxValue;
        }
        out << "\"><title>" << series[s].label << "</title></polyline>\n";
        // Labels stack downward beside the plot, 14 units apart, in the order of the series.
        out << "<text x=\"" << x0 + kPlotSize + 8 << "\" y=\"" << y0 - kPlotSize + 12 + 14 * s
            << "\" font-size=\"11\" fill=\"" << series[s].color << "\">" << series[s].label
            << "</text>\n";
    }
    out << "</g>\n";
}

}  // namespace

bool PlotTransformSvg(const std::vector<uint8_t>& image, std::ostream& out) {
    using namespace image_offset;
    // This is the only size check, so every table read below has to end at or before kLinkTable.
    // On failure nothing has been written to out.
    if (image.size() < kLinkTable) {
        return false;
    }
    // The table offset is captured by value because the returned function is called after byteAt
    // has returned; the image is only referred to.
    const auto byteAt = [&](uint32_t table) {
        return [&image, table](int i) { return double(image[table + static_cast<uint32_t>(i)]); };
    };
    // Any nonzero word counts as on. A table that is off is still plotted, but dashed and with its
    // label marked.
    const bool toneA = ReadU32(image, kToneEnableA) != 0;
    const bool toneB = ReadU32(image, kToneEnableB) != 0;
    std::ostringstream svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << 2 * kPanelWidth << "\" height=\""
        << 2 * kPanelHeight << "\" font-family=\"sans-serif\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    Panel(svg, 0, 0, "Tone tables", 255, "out",
          {{std::string("A") + (toneA ? "" : " (off)"), "#3060c0", !toneA, byteAt(kToneTableA)},
           {std::string("B") + (toneB ? "" : " (off)"), "#c06030", !toneB, byteAt(kToneTableB)}});
    // The four curves lie back to back, 256 bytes each, in the order C, M, Y, K.
    Panel(svg, 1, 0, "Output curves", 255, "out",
          {{"C", "#00a0c8", false, byteAt(kCurves)},
           {"M", "#d0008a", false, byteAt(kCurves + 256)},
           {"Y", "#c8b400", false, byteAt(kCurves + 512)},
           {"K", "#000000", false, byteAt(kCurves + 768)}});
    const auto blackEntry = [&](int i) { return ReadU16(image, kBlackTable + 2u * uint32_t(i)); };
    // Each 16-bit entry packs two black values, the neutral one in the high byte: 0x4020 plots as
    // 64 and 32.
    Panel(svg, 0, 1, "Black generation (K by min C,M,Y)", 255, "K",
          {{"neutral", "#000000", false, [&](int i) { return double(blackEntry(i) >> 8); }},
           {"saturated", "#808080", true, [&](int i) { return double(blackEntry(i) & 0xFF); }}});
    Panel(svg, 1, 1, "Ink limit (total % by K)", 400, "%",
          {{"C+M+Y+K", "#a00000", false, [&](int i) {
                // An entry counts ink with 255 as one full ink, so 765 plots as 300 % and the
                // panel's top, 400 %, is 1020.
                return ReadU16(image, kInkLimitTable + 2u * uint32_t(i)) * 100.0 / 255.0;
            }}});
    svg << "</svg>\n";
    out << svg.str();
    return true;
}

}  // namespace veldrina::tools
