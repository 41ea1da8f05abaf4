// The stand-in simulator's picture of a run: tracks of live AI aircraft, places of static ones, the user
// aircraft, over the map, in a PNG file.
#include "standins/simulator/picture.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace ozk::simstandin;

SimObject aircraft(std::uint32_t id, std::string atcId, double lat, double lon, double aglFt = 0) {
    SimObject object;
    object.id = id;
    object.atcId = std::move(atcId);
    object.latitudeDeg = lat;
    object.longitudeDeg = lon;
    object.altitudeFt = aglFt;
    object.createdBy = 0;
    return object;
}

bool near(Rgb a, Rgb b) {
    return std::abs(a.r - b.r) < 8 && std::abs(a.g - b.g) < 8 && std::abs(a.b - b.b) < 8;
}

// The colour found within a few pixels of a point, if any pixel there has it.
bool colourNear(const Raster &raster, int x, int y, Rgb colour) {
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            if (near(raster.at(x + dx, y + dy), colour)) return true;
    return false;
}

TEST(Picture, TracksPlacesAndUserOverTheMap) {
    TrafficPicture picture;
    SimObject user = aircraft(1, "N737SI", 52.30, 4.76);
    user.createdBy = -1;
    SimObject simulatorsOwn = aircraft(50, "OWN", 52.40, 4.90);
    simulatorsOwn.createdBy = -1;
    // A live aircraft moving east and climbing, a static one, and one that goes away.
    for (int second = 0; second < 5; ++second) {
        std::vector<SimObject> objects{aircraft(101, "KLM1023", 52.31, 4.70 + 0.01 * second, 300.0 * second),
                                       aircraft(102, "KLM685*", 52.305, 4.765)};
        if (second < 2) objects.push_back(aircraft(103, "DLH4CK", 52.29, 4.72));
        objects.push_back(simulatorsOwn);
        picture.sample(user, objects);
    }
    const auto &tracks = picture.tracks();
    ASSERT_EQ(tracks.size(), 3u) << "only what the clients created";
    EXPECT_EQ(tracks.at(101).points.size(), 5u);
    EXPECT_EQ(tracks.at(101).highestAglFt, 1200);
    EXPECT_TRUE(tracks.at(102).isStatic);
    EXPECT_EQ(tracks.at(102).points.size(), 1u) << "an aircraft that stands keeps one point";
    EXPECT_FALSE(tracks.at(103).present);

    PictureMap map;
    map.title = "EHAM";
    map.runways.push_back({52.29, 4.70, 52.29, 4.80, 60});
    const Raster raster = picture.render(map, 800, 600);
    // The bounds hold everything drawn: the runway from 4.70 to 4.80 and the points up to 4.74.
    const double left = 40, right = 760, lonScale = (right - left) / 0.10;
    const auto x = [&](double lon) { return static_cast<int>(left + (lon - 4.70) * lonScale); };
    const double yCentre = (56 + 564) / 2.0;
    const double latScale = lonScale / std::cos(52.30 * 3.141592653589793 / 180);
    const auto y = [&](double lat) { return static_cast<int>(yCentre - (lat - 52.30) * latScale); };
    EXPECT_TRUE(colourNear(raster, x(4.75), y(52.29), {96, 96, 96})) << "runway";
    EXPECT_TRUE(colourNear(raster, x(4.765), y(52.305), {30, 70, 200})) << "static aircraft";
    EXPECT_TRUE(colourNear(raster, x(4.76), y(52.30), {220, 20, 20})) << "user aircraft";
    EXPECT_TRUE(colourNear(raster, x(4.725), y(52.31), {0, 140, 70})) << "live track";

    ozk::test::TempFolder folder;
    const auto path = folder.path() / "picture.png";
    ASSERT_TRUE(picture.write(path, map));
    const std::string png = ozk::test::readFileText(path);
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x04\xb0\0\0\x03\x84", 8)) << "1200 x 900";
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
}

} // namespace
