// A small RGB raster for the stand-in simulator's picture: lines, dots, boxes and a 5 x 7 pixel font,
// saved as a PNG file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace ozk::simstandin {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

class Raster {
public:
    Raster(int width, int height, Rgb background);

    int width() const { return width_; }
    int height() const { return height_; }
    Rgb at(int x, int y) const;

    void set(int x, int y, Rgb colour);
    void fillRect(int left, int top, int right, int bottom, Rgb colour);
    void fillCircle(double x, double y, double radius, Rgb colour);
    // A line of the given width (pixels) from one point to the other.
    void line(double x0, double y0, double x1, double y1, double width, Rgb colour);
    // Upper-case letters, digits, blanks and "-*:./()+#%"; other characters draw as a box. Each pixel
    // of the font becomes scale x scale pixels.
    void text(int x, int y, std::string_view text, Rgb colour, int scale = 1);
    static int textWidth(std::string_view text, int scale = 1);

    // True when the file was written.
    bool writePng(const std::filesystem::path &path) const;

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_; // RGB, row by row
};

} // namespace ozk::simstandin
