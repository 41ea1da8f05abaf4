/*
 * Gathers the tracks of the user aircraft and the clients' AI aircraft over a run and draws them
 * over an optional map of runways, stands and labels. sample() stores positions in degrees as the
 * run goes on; render() derives the scale from all of them at the end, so no pixel position is
 * fixed earlier. write() renders and saves the result as a PNG. Tracks stay stored after their
 * aircraft leave, which lets render() show live ones that have gone in faded colours.
 */
#include "standins/simulator/picture.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <stdexcept>

namespace ozk::simstandin {

namespace {

constexpr double metresPerDegree = 111132.95;
constexpr double metresPerNm = 1852;
constexpr double movedMetres = 2;

constexpr Rgb background{236, 240, 228};
constexpr Rgb runwayColour{96, 96, 96};
constexpr Rgb standColour{176, 176, 176};
constexpr Rgb staticColour{30, 70, 200};
constexpr Rgb userColour{220, 20, 20};
constexpr Rgb textColour{20, 20, 20};
constexpr Rgb palette[] = {{0, 140, 70},  {200, 110, 0}, {150, 0, 160}, {0, 120, 170},
                           {170, 60, 40}, {90, 120, 0},  {0, 90, 90},   {200, 0, 110}};

// One third of the colour and two thirds of the background: red 220 over 236 gives (220 + 472) / 3
// = 230. The sums are made in int, so they don't overflow a byte before the division.
Rgb lf_faded(Rgb c) {
    return {static_cast<std::uint8_t>((c.r + 2 * background.r) / 3),
            static_cast<std::uint8_t>((c.g + 2 * background.g) / 3),
            static_cast<std::uint8_t>((c.b + 2 * background.b) / 3)};
}

// Treats the earth as flat, which is enough for the short steps between samples. A degree of
// longitude shrinks with the cosine of the latitude: at 60 degrees north, 0.001 degrees is about
// 111 m northward but only 56 m eastward.
double lf_metresApart(const TrafficPicture::Point &a, const TrafficPicture::Point &b) {
    const double north = (a.lat - b.lat) * metresPerDegree;
    const double east = (a.lon - b.lon) * metresPerDegree * std::cos(a.lat * std::numbers::pi / 180);
    return std::hypot(north, east);
}

double lf_number(const nlohmann::json &value) {
    if (!value.is_number()) throw std::runtime_error("picture map: a number expected");
    return value.get<double>();
}

// Degrees to pixels: the bounds of every point drawn, with the same scale east and north.
class Projection {
public:
    Projection(const std::vector<TrafficPicture::Point> &points, int width, int top, int bottom) {
        // The bounds start inside out, so the first point replaces all four of them.
        double south = 90, north = -90, west = 180, east = -180;
        for (const auto &p : points) {
            south = std::min(south, p.lat);
            north = std::max(north, p.lat);
            west = std::min(west, p.lon);
            east = std::max(east, p.lon);
        }
        if (points.empty()) south = north = west = east = 0;
        lat0_ = (south + north) / 2;
        lon0_ = (west + east) / 2;
        cosLat_ = std::cos(lat0_ * std::numbers::pi / 180);
        // At least 500 m each way, so a single parked aircraft does not give a span of zero and
        // with it a division by zero in the pixel formulas.
        const double spanX = std::max((east - west) * cosLat_ * metresPerDegree, 500.0);
        const double spanY = std::max((north - south) * metresPerDegree, 500.0);
        const int margin = 40;
        // The larger of the two scales is used for both axes, so everything fits and shapes stay
        // true. With 920 by 520 usable pixels, 9200 m across needs 10 m a pixel and 2600 m up
        // needs 5, so 10 is taken. The area must be more than 80 pixels each way, or the margins
        // leave nothing to divide by.
        metresPerPixel_ = std::max(spanX / (width - 2 * margin), spanY / (bottom - top - 2 * margin));
        centreX_ = width / 2.0;
        centreY_ = (top + bottom) / 2.0;
    }
    double x(double lon) const { return centreX_ + (lon - lon0_) * cosLat_ * metresPerDegree / metresPerPixel_; }
    // Subtracted, because latitude grows northward while pixel rows count downward.
    double y(double lat) const { return centreY_ - (lat - lat0_) * metresPerDegree / metresPerPixel_; }
    double pixels(double metres) const { return metres / metresPerPixel_; }

private:
    double lat0_ = 0, lon0_ = 0, cosLat_ = 1, metresPerPixel_ = 1, centreX_ = 0, centreY_ = 0;
};

} // namespace

PictureMap gf_loadPictureMap(const std::filesystem::path &path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error(fmt::format("picture map: cannot read {}", path.string()));
    nlohmann::json root;
    try {
        in >> root;
    } catch (const nlohmann::json::exception &error) {
        // Turned into a runtime_error that names the picture map, like the function's other
        // messages.
        throw std::runtime_error(fmt::format("picture map: {}", error.what()));
    }
    PictureMap map;
    // A missing title or list is allowed and leaves that part of the map empty.
    map.title = root.value("title", "");
    // Both ends as latitude and longitude, then the width in metres, which is 45 when left out.
    for (const auto &r : root.value("runways", nlohmann::json::array())) {
        if (!r.is_array() || r.size() < 4) throw std::runtime_error("picture map: a runway needs 4 or 5 numbers");
        map.runways.push_back({lf_number(r[0]), lf_number(r[1]), lf_number(r[2]), lf_number(r[3]),
                               r.size() > 4 ? lf_number(r[4]) : 45.0});
    }
    for (const auto &s : root.value("stands", nlohmann::json::array())) {
        if (!s.is_array() || s.size() < 2) throw std::runtime_error("picture map: a stand needs 2 numbers");
        map.stands.emplace_back(lf_number(s[0]), lf_number(s[1]));
    }
    for (const auto &l : root.value("labels", nlohmann::json::array())) {
        if (!l.is_array() || l.size() < 3 || !l[2].is_string())
            throw std::runtime_error("picture map: a label needs 2 numbers and a text");
        map.labels.push_back({lf_number(l[0]), lf_number(l[1]), l[2].get<std::string>()});
    }
    return map;
}

void TrafficPicture::sample(const SimObject &user, const std::vector<SimObject> &objects) {
    const Point userPoint{user.latitudeDeg, user.longitudeDeg};
    // Compared with the last point stored, not with the last sample: an aircraft standing still
    // adds nothing, while one creeping 0.5 m a sample adds a point once it is more than 2 m away.
    if (userTrack_.empty() || lf_metresApart(userTrack_.back(), userPoint) > movedMetres)
        userTrack_.push_back(userPoint);
    userLabel_ = user.atcId.empty() ? "USER" : "USER " + user.atcId;
    // All tracks are marked as gone first, and the loop below marks those it finds again; what
    // remains unmarked has left the simulator.
    for (auto &[id, track] : tracks_)
        track.present = false;
    for (const SimObject &object : objects) {
        if (object.createdBy < 0) continue; // the simulator's own traffic
        Track &track = tracks_[object.id];
        track.atcId = object.atcId;
        track.isStatic = !object.atcId.empty() && object.atcId.back() == '*';
        track.present = true;
        track.highestAglFt = std::max(track.highestAglFt, object.altitudeAglFt());
        const Point point{object.latitudeDeg, object.longitudeDeg};
        if (track.points.empty() || lf_metresApart(track.points.back(), point) > movedMetres)
            track.points.push_back(point);
    }
}

Raster TrafficPicture::render(const PictureMap &map, int width, int height) const {
    constexpr int headerHeight = 56;
    constexpr int footerHeight = 36;
    // The bounds take in every track, gone ones included, and the map's runways and stands. Labels
    // don't widen them, so a label far outside may fall off the picture.
    std::vector<Point> all(userTrack_);
    for (const auto &[id, track] : tracks_)
        all.insert(all.end(), track.points.begin(), track.points.end());
    for (const auto &r : map.runways) {
        all.push_back({r.lat1, r.lon1});
        all.push_back({r.lat2, r.lon2});
    }
    for (const auto &[lat, lon] : map.stands)
        all.push_back({lat, lon});
    // The header and footer are left out of the drawing area, so the points are fitted between
    // them.
    const Projection to(all, width, headerHeight, height - footerHeight);

    Raster raster(width, height, background);
    // At least 3 pixels wide: at 30 m a pixel a 45 m runway would be 1.5 and hard to see.
    for (const auto &r : map.runways)
        raster.line(to.x(r.lon1), to.y(r.lat1), to.x(r.lon2), to.y(r.lat2), std::max(3.0, to.pixels(r.widthM)),
                    runwayColour);
    for (const auto &[lat, lon] : map.stands)
        raster.fillCircle(to.x(lon), to.y(lat), 2, standColour);
    for (const auto &l : map.labels)
        raster.text(static_cast<int>(to.x(l.lon)) + 6, static_cast<int>(to.y(l.lat)) - 3, l.text, runwayColour, 2);

    int live = 0, statics = 0, colour = 0;
    for (const auto &[id, track] : tracks_) {
        if (track.points.empty()) continue;
        const Point &last = track.points.back();
        if (track.isStatic) {
            // A static aircraft that has gone is not drawn, but it still counts under GONE in the
            // header.
            if (!track.present) continue;
            ++statics;
            const int x = static_cast<int>(to.x(last.lon)), y = static_cast<int>(to.y(last.lat));
            raster.fillRect(x - 3, y - 3, x + 4, y + 4, staticColour);
            continue;
        }
        // Only one side of the choice runs, so the colour advances once per track. A gone aircraft
        // uses up a colour too, and the ninth track starts the palette again.
        const Rgb c =
            track.present ? palette[colour++ % std::size(palette)] : lf_faded(palette[colour++ % std::size(palette)]);
        for (std::size_t k = 1; k < track.points.size(); ++k)
            raster.line(to.x(track.points[k - 1].lon), to.y(track.points[k - 1].lat), to.x(track.points[k].lon),
                        to.y(track.points[k].lat), 2, c);
        if (!track.present) continue;
        ++live;
        raster.fillCircle(to.x(last.lon), to.y(last.lat), 4.5, c);
        raster.text(static_cast<int>(to.x(last.lon)) + 7, static_cast<int>(to.y(last.lat)) - 3, track.atcId, c);
    }
    // Drawn after the AI aircraft, so the user's track and marker lie on top where they overlap.
    for (std::size_t k = 1; k < userTrack_.size(); ++k)
        raster.line(to.x(userTrack_[k - 1].lon), to.y(userTrack_[k - 1].lat), to.x(userTrack_[k].lon),
                    to.y(userTrack_[k].lat), 2, lf_faded(userColour));
    if (!userTrack_.empty()) {
        const Point &user = userTrack_.back();
        raster.fillCircle(to.x(user.lon), to.y(user.lat), 6, userColour);
        raster.text(static_cast<int>(to.x(user.lon)) + 9, static_cast<int>(to.y(user.lat)) - 3, userLabel_, userColour);
    }

    // Painted after the map and tracks, so a line or label that reaches into the header is covered
    // before its text is written.
    raster.fillRect(0, 0, width, headerHeight, {255, 255, 255});
    raster.text(12, 10, map.title.empty() ? "STAND-IN SIMULATOR" : map.title, textColour, 2);
    raster.text(
        12, 34,
        fmt::format("LIVE AI AIRCRAFT: {}   STATIC AI AIRCRAFT: {}   GONE: {}", live, statics,
                    std::count_if(tracks_.begin(), tracks_.end(), [](const auto &t) { return !t.second.present; })),
        textColour);
    // Scale bar: the longest of 0.5, 1, 2, 5, 10 nm that fits in a fifth of the width.
    double barNm = 0.5;
    for (const double nm : {1.0, 2.0, 5.0, 10.0, 20.0})
        if (to.pixels(nm * metresPerNm) <= width / 5.0) barNm = nm;
    const int barPixels = static_cast<int>(to.pixels(barNm * metresPerNm));
    const int barY = height - 18;
    raster.fillRect(12, barY, 12 + barPixels, barY + 4, textColour);
    raster.text(20 + barPixels, barY - 2, fmt::format("{} NM", barNm), textColour);
    return raster;
}

// Uses render()'s default size. A failed write is reported by the returned false, which the caller
// has to check.
bool TrafficPicture::write(const std::filesystem::path &path, const PictureMap &map) const {
    return render(map).writePng(path);
}

} // namespace ozk::simstandin
