// What the main window shows: its title, one GuiState that every thread fills and the UI thread paints,
// the colours, and the calls any thread makes to repaint a band or empty an edit box. The geometry of
// its five bands is in core/window_bands.h.
//
// A writer changes a field and then invalidates the band concerned (topPanelRect, controlAreaRect,
// bottomPanelRect, statusLineRect) through gui.mainWindow with ui::invalidateRect; it never draws.
#pragma once

#include "core/settings.h"
#include "core/window_bands.h"
#include "platform/ui/ui.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

// String resource 101: the window class name and title.
inline constexpr std::string_view appTitle = "VLMR_P3D";

inline constexpr ui::Color greenColor = ui::rgb(50, 205, 50);
inline constexpr ui::Color yellowColor = ui::rgb(255, 255, 0);
inline constexpr ui::Color redColor = ui::rgb(255, 0, 0);
inline constexpr ui::Color blackColor = ui::rgb(0, 0, 0);
inline constexpr ui::Color greyColor = ui::rgb(160, 160, 160);
inline constexpr ui::Color lightBlueColor = ui::rgb(153, 204, 255);
inline constexpr ui::Color whiteColor = ui::rgb(255, 255, 255);

namespace ozk {

// A panel text written by one thread while the painter reads it: each set and get is whole.
class PanelText {
public:
    void set(std::string_view text);
    std::string get() const;
    bool empty() const;

private:
    mutable std::mutex mutex_;
    std::string text_;
};

class GuiState {
public:
    GuiState();
    virtual ~GuiState();

    IntParam &mainWindowXParam;
    IntParam &mainWindowYParam;

    const ui::Brush redBrush{redColor};
    const ui::Brush lightBlueBrush{lightBlueColor};
    const ui::Brush blackBrush{blackColor};
    const ui::Brush greenBrush{greenColor};
    const ui::Brush yellowBrush{yellowColor};
    const ui::Pen blackPen{blackColor, 1};
    const ui::Pen whitePen{whiteColor, 1};
    // Eight row lines of the control area, as pairs of end points.
    const std::array<ui::Point, 16> rowLines{{{0, 140},
                                              {880, 140},
                                              {0, 168},
                                              {642, 168},
                                              {0, 196},
                                              {642, 196},
                                              {0, 224},
                                              {880, 224},
                                              {0, 252},
                                              {880, 252},
                                              {0, 280},
                                              {642, 280},
                                              {0, 308},
                                              {642, 308},
                                              {642, 336},
                                              {880, 336}}};

    // Guards message, error, messageClock and messageShownAt (the status line).
    std::mutex statusMutex;
    // The device of the WM_PAINT in progress; UI thread only.
    ui::PaintDevice *paintDc = nullptr;
    std::atomic<ui::Window> mainWindow{nullptr};

    std::string message;
    std::string error;
    PanelText userAircraftTitle;
    PanelText parkAirportName;
    PanelText parkPublisher;
    PanelText qualityText;
    PanelText simText;
    PanelText rtStatusText;
    PanelText userStand;

    std::atomic<float> avgParkHoursStatic{-1.0f};
    std::atomic<float> avgParkHoursLive{-1.0f};
    std::atomic<std::int64_t> liveryCount{-1};
    const std::int32_t bottomRowY = 371;
    std::int32_t messageClock = 0;
    std::int32_t messageShownAt = 0;
    std::atomic<std::int32_t> standUpdates{0};
    std::atomic<std::int32_t> liveCount{0};
    std::atomic<std::int32_t> orbxFiles{0};
    std::atomic<std::int32_t> thirdpartyFiles{0};
    std::atomic<std::int32_t> maxPark{0};
    std::atomic<std::int32_t> parkedLiveCount{0};
    std::atomic<std::int32_t> parkedStaticCount{0};
    std::atomic<std::int32_t> standCount{0};
    std::atomic<std::int32_t> minutesToRenewal{0};
    std::atomic<bool> parkHandmade{false};
    std::atomic<bool> rtBoxHidden{true};
    std::atomic<bool> parkFileOk{false};
    std::atomic<bool> simConnected{false};
    std::atomic<bool> simRunningShown{false};
    std::atomic<bool> wingspanKnown{true};
    std::atomic<bool> staticMark{false};
    std::atomic<bool> reservedStandFound{false};
    std::atomic<bool> timeShiftAvailable{true};
    std::atomic<bool> parkAirportsOk{true};
    // Set as the constructor's last step; the window is created only after it.
    std::atomic<bool> ready{false};
};

} // namespace ozk

extern ozk::GuiState gui;

// Panel values of the traffic service kept beside gui.
extern std::atomic<std::int32_t> panelQnh;     // last accepted QNH in hPa
extern std::atomic<bool> rtAuthenticated;      // signed in to the traffic service
extern std::atomic<bool> allOrbxLearned;       // no ORBX airport waits for off-line learning
extern std::atomic<std::int32_t> trafficLight; // traffic reader: 1 receiving, 2 waiting, 3 not running
extern std::atomic<std::int32_t> weatherLight; // weather reader, same values
// The week of the parking archive: the major number of ARCHIVE_VERSION, shown in the service's account line.
extern std::atomic<std::int32_t> archiveWeek;

// Invalidates a band of the main window (with background erase); any thread.
void gf_invalidateBand(const ui::Rect &band);
// Empties the edit box with the control id; any thread.
void gf_clearEdit(std::uint16_t controlId);
