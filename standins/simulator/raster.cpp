/*
 * Draws into a block of RGB bytes in memory and encodes the result as a PNG with zlib. The shapes
 * build on one another: lines are stamped circles, text and the background are filled rectangles,
 * and all of them end in set, which drops pixels outside the image. Callers may therefore draw
 * partly or wholly off the canvas. Saving only reads the pixels, so a raster can be written and
 * then drawn on further.
 */
#include "standins/simulator/raster.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <string>

namespace ozk::simstandin {

namespace {

// Each row must hold five characters, because text() indexes columns 0 to 4 without checking the
// length.
struct Glyph {
    char c;
    std::array<const char *, 7> rows; // '#' marks a pixel
};

// A plain 5 x 7 font.
constexpr Glyph font[] = {
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
    {'D', {"###  ", "#  # ", "#   #", "#   #", "#   #", "#  # ", "###  "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {' ', {"     ", "     ", "     ", "     ", "     ", "     ", "     "}},
    {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
    {'+', {"     ", "  #  ", "  #  ", "#####", "  #  ", "  #  ", "     "}},
    {'*', {"     ", "# # #", " ### ", "#####", " ### ", "# # #", "     "}},
    {':', {"     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
    {'/', {"     ", "    #", "   # ", "  #  ", " #   ", "#    ", "     "}},
    {'(', {"   # ", "  #  ", " #   ", " #   ", " #   ", "  #  ", "   # "}},
    {')', {" #   ", "  #  ", "   # ", "   # ", "   # ", "  #  ", " #   "}},
    {'#', {" # # ", " # # ", "#####", " # # ", "#####", " # # ", " # # "}},
    {'%', {"##   ", "##  #", "   # ", "  #  ", " #   ", "#  ##", "   ##"}},
};

// The table has capitals only, so small letters are folded first: 'b' finds 'B'. The pointer
// refers to the static table and stays valid.
const Glyph *lf_glyph(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const Glyph &glyph : font)
        if (glyph.c == c) return &glyph;
    return nullptr;
}

// PNG stores integers with the most significant byte first, whatever the machine's own order: 1200
// is 0x4B0 and gives 00 00 04 B0.
void lf_appendBigEndian(std::string &out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>(value >> shift & 0xFF);
}

// The length counts the data alone, while the CRC covers type and data, which is why those two are
// joined first. Empty data, as for IEND, gives length 0 and a CRC over the four type bytes.
void lf_appendChunk(std::string &out, const char *type, const std::string &data) {
    lf_appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    lf_appendBigEndian(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(typed.data()),
                                                             static_cast<uInt>(typed.size()))));
}

} // namespace

// The cast makes the whole product a size_t calculation; 1200 x 900 takes 3,240,000 bytes.
Raster::Raster(int width, int height, Rgb background)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height * 3) {
    fillRect(0, 0, width, height, background);
}

// A position outside the image reads as black, which a caller cannot tell from a black pixel.
Rgb Raster::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    // Rows follow each other without padding, three bytes a pixel: at width 1200, pixel (2, 1)
    // starts at byte (1200 + 2) * 3 = 3606.
    const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 3;
    return {pixels_[i], pixels_[i + 1], pixels_[i + 2]};
}

void Raster::set(int x, int y, Rgb colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 3;
    pixels_[i] = colour.r;
    pixels_[i + 1] = colour.g;
    pixels_[i + 2] = colour.b;
}

// Right and bottom are exclusive, so (0, 0, 2, 2) paints four pixels, and an empty or reversed
// rectangle paints none. Clamping keeps the loops short for rectangles far larger than the image.
void Raster::fillRect(int left, int top, int right, int bottom, Rgb colour) {
    for (int y = std::max(top, 0); y < std::min(bottom, height_); ++y)
        for (int x = std::max(left, 0); x < std::min(right, width_); ++x)
            set(x, y, colour);
}

// Tests each pixel of the surrounding box against the radius, edge included: radius 1 around (5,
// 5) paints the centre and its four direct neighbours.
void Raster::fillCircle(double x, double y, double radius, Rgb colour) {
    for (int py = static_cast<int>(std::floor(y - radius)); py <= static_cast<int>(std::ceil(y + radius)); ++py)
        for (int px = static_cast<int>(std::floor(x - radius)); px <= static_cast<int>(std::ceil(x + radius)); ++px)
            if ((px - x) * (px - x) + (py - y) * (py - y) <= radius * radius) set(px, py, colour);
}

void Raster::line(double x0, double y0, double x1, double y1, double width, Rgb colour) {
    const double length = std::hypot(x1 - x0, y1 - y0);
    // Two steps per pixel keep the stamps at most half a pixel apart: (0, 0) to (3, 4) has length
    // 5, so 10 steps and 11 circles. The minimum of 1 avoids a division by zero when both ends
    // coincide.
    const int steps = std::max(1, static_cast<int>(std::ceil(length * 2)));
    for (int k = 0; k <= steps; ++k) {
        const double f = static_cast<double>(k) / steps;
        fillCircle(x0 + (x1 - x0) * f, y0 + (y1 - y0) * f, width / 2, colour);
    }
}

void Raster::text(int x, int y, std::string_view text, Rgb colour, int scale) {
    for (const char c : text) {
        const Glyph *glyph = lf_glyph(c);
        // x and y are the top left corner of the character. Without a glyph, the condition picks
        // the border of the 5 x 7 cell instead.
        for (int row = 0; row < 7; ++row)
            for (int column = 0; column < 5; ++column)
                if (glyph ? glyph->rows[row][column] == '#' : row == 0 || row == 6 || column == 0 || column == 4)
                    fillRect(x + column * scale, y + row * scale, x + (column + 1) * scale, y + (row + 1) * scale,
                             colour);
        // Five columns plus one blank one. There is no line breaking; a newline draws as a box
        // like other unknown characters.
        x += 6 * scale;
    }
}

// Includes the blank column after the last character: "AB" at scale 2 gives 24, though its cells
// end at 22. It counts bytes, as text() does, so a multi-byte character takes several places.
int Raster::textWidth(std::string_view text, int scale) {
    return static_cast<int>(text.size()) * 6 * scale;
}

bool Raster::writePng(const std::filesystem::path &path) const {
    std::string raw;
    raw.reserve(static_cast<std::size_t>(height_) * (width_ * 3 + 1));
    for (int y = 0; y < height_; ++y) {
        // PNG expects a filter type byte ahead of each row, hence the + 1 in the reserved size.
        raw += '\0'; // no filter
        raw.append(reinterpret_cast<const char *>(&pixels_[static_cast<std::size_t>(y) * width_ * 3]),
                   static_cast<std::size_t>(width_) * 3);
    }
    // size goes in as the room available, the worst case for this input, and compress2 replaces it
    // with the length really used.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    // Failing here leaves an existing file at the path untouched, since it is opened only later.
    if (compress2(reinterpret_cast<Bytef *>(packed.data()), &size, reinterpret_cast<const Bytef *>(raw.data()),
                  static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
        return false;
    // Without this the unused tail would become part of the IDAT chunk.
    packed.resize(size);

    std::string header;
    lf_appendBigEndian(header, static_cast<std::uint32_t>(width_));
    lf_appendBigEndian(header, static_cast<std::uint32_t>(height_));
    // The explicit length is needed because the literal contains zero bytes, at the first of which
    // a plain conversion would stop.
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, no filter, no interlace
    std::string file = "\x89PNG\r\n\x1a\n";
    lf_appendChunk(file, "IHDR", header);
    lf_appendChunk(file, "IDAT", packed);
    lf_appendChunk(file, "IEND", {});
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(out);
}

} // namespace ozk::simstandin
