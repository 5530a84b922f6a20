/*
 * Draws a fixed RGB chart on white: colour ramps, gray steps, a hue wheel, skin-like patches, fine
 * lines, a star and text in a built-in font. Every shape is reduced to rectangles painted by one
 * clipping fill, so nothing is written outside the image. The layout is absolute pixel
 * coordinates, and later shapes cover earlier ones, so moving or enlarging one means checking its
 * neighbours. The text routine can also be called from outside on other images.
 */
#include "test_chart.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

namespace veldrina::cli {

namespace {

constexpr uint32_t kWidth = 1024;
constexpr uint32_t kHeight = 720;

struct Rgb {
    uint8_t r, g, b;
};

// Paints the half-open rectangle [x0, x1) by [y0, y1), clipped to the image: x from -3 to 2 paints
// columns 0 and 1. An empty or inverted rectangle paints nothing.
void Fill(RgbImage& image, int x0, int y0, int x1, int y1, Rgb c) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, static_cast<int>(image.width));
    y1 = std::min(y1, static_cast<int>(image.height));
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            uint8_t* p = image.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    }
}

// The difference is taken as int, so falling ramps work. t must lie in 0..1 to stay within a byte;
// 255 to 0 at 0.5 gives 127.5, rounded to 128.
uint8_t Mix(uint8_t from, uint8_t to, double t) {
    return static_cast<uint8_t>(std::lround(from + (to - from) * t));
}

// A horizontal ramp from `from` at x0 to `to` at x1 - 1.
void Ramp(RgbImage& image, int x0, int y0, int x1, int y1, Rgb from, Rgb to) {
    for (int x = x0; x < x1; ++x) {
        // Dividing by the width less one makes the last column exactly `to`. The ramp needs at
        // least two columns, as one would divide zero by zero.
        const double t = static_cast<double>(x - x0) / (x1 - x0 - 1);
        Fill(image, x, y0, x + 1, y1, {Mix(from.r, to.r, t), Mix(from.g, to.g, t), Mix(from.b, to.b, t)});
    }
}

// Full-brightness colour for a hue in turns, 0 being red, and a saturation in 0..1. Hue must not
// be negative; whole turns are dropped. Hue 0.25 at saturation 1 gives h = 1.5, sector 1 and q =
// 0.5, hence (128, 255, 0).
Rgb Hsv(double hue, double saturation) {
    const double h = std::fmod(hue, 1.0) * 6.0;
    const int sector = static_cast<int>(h);
    const double f = h - sector;
    const double p = 1.0 - saturation, q = 1.0 - saturation * f, t = 1.0 - saturation * (1.0 - f);
    double r = 1, g = 1, b = 1;
    switch (sector) {
        case 0: r = 1, g = t, b = p; break;
        case 1: r = q, g = 1, b = p; break;
        case 2: r = p, g = 1, b = t; break;
        case 3: r = p, g = q, b = 1; break;
        case 4: r = t, g = p, b = 1; break;
        default: r = 1, g = p, b = q; break;
    }
    auto byte = [](double v) { return static_cast<uint8_t>(std::lround(v * 255.0)); };
    return {byte(r), byte(g), byte(b)};
}

void ColourWheel(RgbImage& image, int cx, int cy, int radius) {
    for (int y = cy - radius; y <= cy + radius; ++y) {
        for (int x = cx - radius; x <= cx + radius; ++x) {
            const double dx = x - cx, dy = y - cy;
            const double r = std::sqrt(dx * dx + dy * dy);
            // Leaves the corners as they were and keeps the saturation passed below at 1 or less.
            if (r > radius) continue;
            // Image rows grow downwards, so dy is negated to make hue run anticlockwise from red
            // at the right. Adding 1 lifts atan2's -0.5..0.5 turns to the non-negative range Hsv
            // needs. At the centre the angle is irrelevant, since zero saturation is white.
            const double hue = (std::atan2(-dy, dx) / (2 * std::numbers::pi)) + 1.0;
            Fill(image, x, y, x + 1, y + 1, Hsv(hue, r / radius));
        }
    }
}

// Black wedges around a centre: the lines meet ever closer towards the middle.
void Star(RgbImage& image, int cx, int cy, int radius, int wedges) {
    for (int y = cy - radius; y <= cy + radius; ++y) {
        for (int x = cx - radius; x <= cx + radius; ++x) {
            // Measures from pixel centres, so no sample falls on the star's own centre, where the
            // angle would be undefined.
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            if (dx * dx + dy * dy > double(radius) * radius) continue;
            const double turn = std::atan2(dy, dx) / (2 * std::numbers::pi) + 0.5;
            // The circle is cut into twice as many sectors as wedges and the even ones are black.
            // With 36 wedges each sector spans 5 degrees: about 7 pixels wide at radius 80, and 1
            // pixel near radius 11.
            if (static_cast<int>(turn * wedges * 2) % 2 == 0) Fill(image, x, y, x + 1, y + 1, {0, 0, 0});
        }
    }
}

// 5 x 7 capitals and digits, one string of 35 dots per glyph, rows top to bottom.
constexpr std::string_view kGlyphs[] = {
    "01110100011001110101110011000101110", "00100011000010000100001000010001110",  // 0 1
    "01110100010000100010001000100011111", "11111000100010000010000011000101110",  // 2 3
    "00010001100101010010111110001000010", "11111100001111000001000011000101110",  // 4 5
    "00110010001000011110100011000101110", "11111000010001000100010000100001000",  // 6 7
    "01110100011000101110100011000101110", "01110100011000101111000010001001100",  // 8 9
    "01110100011000111111100011000110001", "11110100011000111110100011000111110",  // A B
    "01110100011000010000100001000101110", "11100100101000110001100011001011100",  // C D
    "11111100001000011110100001000011111", "11111100001000011110100001000010000",  // E F
    "01110100011000010111100011000101111", "10001100011000111111100011000110001",  // G H
    "01110001000010000100001000010001110", "00111000100001000010000101001001100",  // I J
    "10001100101010011000101001001010001", "10000100001000010000100001000011111",  // K L
    "10001110111010110101100011000110001", "10001100011100110101100111000110001",  // M N
    "01110100011000110001100011000101110", "11110100011000111110100001000010000",  // O P
    "01110100011000110001101011001001101", "11110100011000111110101001001010001",  // Q R
    "01111100001000001110000010000111110", "11111001000010000100001000010000100",  // S T
    "10001100011000110001100011000101110", "10001100011000110001100010101000100",  // U V
    "10001100011000110101101011010101010", "10001100010101000100010101000110001",  // W X
    "10001100011000101010001000010000100", "11111000010001000100010001000011111",  // Y Z
};

}  // namespace

void DrawText(RgbImage& image, int x, int y, int scale, std::string_view text,
              std::array<uint8_t, 3> inkBytes) {
    const Rgb ink{inkBytes[0], inkBytes[1], inkBytes[2]};
    for (char ch : text) {
        // Digits take glyphs 0 to 9 and capitals 10 to 35, matching the table's order. Anything
        // else, including a space or a lower-case letter, draws nothing but still advances.
        const int index = ch >= '0' && ch <= '9'   ? ch - '0'
                          : ch >= 'A' && ch <= 'Z' ? 10 + ch - 'A'
                                                   : -1;
        if (index >= 0) {
            const std::string_view glyph = kGlyphs[index];
            for (int row = 0; row < 7; ++row) {
                for (int col = 0; col < 5; ++col) {
                    // Row 2, column 3 reads character 13 of the string; each '1' becomes a square
                    // of scale x scale pixels.
                    if (glyph[static_cast<size_t>(row * 5 + col)] == '1') {
                        Fill(image, x + col * scale, y + row * scale, x + (col + 1) * scale,
                             y + (row + 1) * scale, ink);
                    }
                }
            }
        }
        // Five columns plus one blank: at scale 2 each character takes 12 pixels, so eight take
        // 96.
        x += 6 * scale;
    }
}

namespace {
void Text(RgbImage& image, int x, int y, int scale, std::string_view text, Rgb ink) {
    DrawText(image, x, y, scale, text, {ink.r, ink.g, ink.b});
}
}  // namespace

RgbImage MakeTestChart() {
    RgbImage image{kWidth, kHeight, std::vector<uint8_t>(size_t{kWidth} * kHeight * 3, 255)};
    const Rgb white{255, 255, 255};
    const Rgb ramps[] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {255, 0, 0},
                         {0, 255, 0},   {0, 0, 255},   {0, 0, 0}};
    int y = 8;
    for (const Rgb& to : ramps) {
        Ramp(image, 16, y, kWidth - 16, y + 32, white, to);
        // Seven strips of 32 rows with 4-row gaps end at row 256, above the gray steps at 268.
        y += 36;
    }
    // Eleven gray steps, 0 % to 100 % in tens.
    const int stepWidth = (kWidth - 32) / 11;
    for (int step = 0; step <= 10; ++step) {
        // Runs from white at step 0 to black at step 10; step 5 is 127.5, rounded to 128.
        const auto v = static_cast<uint8_t>(std::lround(255.0 * (10 - step) / 10.0));
        Fill(image, 16 + step * stepWidth, 268, 16 + (step + 1) * stepWidth, 308, {v, v, v});
    }

    ColourWheel(image, 200, 516, 188);

    const Rgb skin[] = {{255, 224, 196}, {241, 194, 167}, {224, 172, 138},
                        {198, 134, 103}, {161, 102, 72},  {111, 68, 49}};
    for (int i = 0; i < 6; ++i) {
        // Two columns by three rows with 10-pixel gaps; the last patch ends at (640, 704), inside
        // the image.
        const int x0 = 410 + (i % 2) * 120, y0 = 324 + (i / 2) * 130;
        Fill(image, x0, y0, x0 + 110, y0 + 120, skin[i]);
    }

    // Vertical one-pixel lines with gaps of 1, 2 and 3 pixels, then horizontal ones.
    for (int group = 0; group < 3; ++group) {
        const int x0 = 670 + group * 80;
        // The step is the line plus its gap: group 0 repeats every 2 pixels, group 2 every 4.
        for (int x = x0; x < x0 + 70; x += group + 2) Fill(image, x, 324, x + 1, 404, {0, 0, 0});
    }
    for (int yy = 324; yy < 404; yy += 2) Fill(image, 910, yy, 1010, yy + 1, {0, 0, 0});

    Star(image, 760, 540, 80, 36);

    Text(image, 856, 430, 1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", {0, 0, 0});
    Text(image, 856, 444, 1, "0123456789 VELDRINA", {0, 0, 0});
    // The bar has to be painted before the white text below, which would otherwise vanish against
    // the background.
    Fill(image, 852, 460, 1016, 480, {0, 0, 0});
    Text(image, 856, 466, 1, "LIGHT ON DARK 0123456789", white);
    Text(image, 856, 490, 2, "VELDRINA", {0, 0, 0});
    Text(image, 856, 514, 2, "PRINT", {200, 0, 0});
    Text(image, 856, 538, 1, "CYAN TEXT 12345", {0, 160, 220});
    Text(image, 856, 552, 1, "MAGENTA TEXT 67890", {220, 0, 140});
    Text(image, 680, 640, 3, "0123456789 ABCDEFG", {0, 0, 0});
    return image;
}

}  // namespace veldrina::cli
