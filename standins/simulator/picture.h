// The stand-in simulator's picture of what it held during a run: the program's AI aircraft with their
// tracks (live ones) or their places (static ones, whose ATC id ends in '*'), and the user aircraft,
// over a simple map of the area, as a PNG file.
#pragma once

#include "standins/simulator/raster.h"
#include "standins/simulator/sim_world.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace ozk::simstandin {

// The map under the traffic. Map file (JSON):
//   {"title": "EHAM Amsterdam Schiphol",
//    "runways": [[lat1, lon1, lat2, lon2, widthM], ...],
//    "stands": [[lat, lon], ...],
//    "labels": [[lat, lon, "TEXT"], ...]}
struct PictureMap {
    struct Runway {
        double lat1 = 0, lon1 = 0, lat2 = 0, lon2 = 0, widthM = 45;
    };
    struct Label {
        double lat = 0, lon = 0;
        std::string text;
    };
    std::string title;
    std::vector<Runway> runways;
    std::vector<std::pair<double, double>> stands;
    std::vector<Label> labels;
};

// Throws std::runtime_error naming what is wrong.
PictureMap gf_loadPictureMap(const std::filesystem::path &path);

class TrafficPicture {
public:
    struct Point {
        double lat = 0, lon = 0;
    };
    struct Track {
        std::string atcId;
        bool isStatic = false;
        bool present = true; // still in the simulator at the last sample
        double highestAglFt = 0;
        std::vector<Point> points;
    };

    // The objects the clients created, and the user aircraft, as they stand now.
    void sample(const SimObject &user, const std::vector<SimObject> &objects);
    const std::map<std::uint32_t, Track> &tracks() const { return tracks_; }

    Raster render(const PictureMap &map, int width = 1200, int height = 900) const;
    // Renders and writes the PNG file; true when written.
    bool write(const std::filesystem::path &path, const PictureMap &map) const;

private:
    std::map<std::uint32_t, Track> tracks_;
    std::vector<Point> userTrack_;
    std::string userLabel_;
};

} // namespace ozk::simstandin
