// The program's settings: one global record per setting, built at static initialisation with its key,
// default, limits and, when the main window shows it, its control id and row.
//
// Yes/no, integer and floating values are atomic words (relaxed order). Text values are read and
// written under settingsMutex, and get() hands out a copy.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

// Guards the text value of every StrParam.
extern std::mutex settingsMutex;

namespace ozk {

class Param {
public:
    explicit Param(std::string_view key);
    virtual ~Param();
    Param(const Param &) = delete;
    Param &operator=(const Param &) = delete;

    // Removes this setting's element from parameters.xml.
    void removeFromXml() const;

    // The name attribute in parameters.xml, a push button's caption or a meta item's name.
    const std::string key;
};

class BoolParam : public Param {
public:
    BoolParam(std::string_view key, bool defaultValue);

    bool get() const { return value_.load(std::memory_order_relaxed); }
    void set(bool on) { value_.store(on, std::memory_order_relaxed); }

    // Writes the current value into parameters.xml.
    void save() const;
    // "key=true" or "key=false".
    void logValue() const;
    // Reads the value from the document (default when its element is missing); returns found.
    bool readXml(const pugi::xml_document &doc);
    // Appends the default to a new file's parameters element; value := default.
    void addDefaultXml(pugi::xml_node parameters);

    const bool defaultValue;
    const bool minimum;
    const bool maximum;

private:
    std::atomic<bool> value_;
};

class IntParam : public Param {
public:
    IntParam(std::string_view key, std::int32_t defaultValue, std::int32_t minimum, std::int32_t maximum);

    std::int32_t get() const { return value_.load(std::memory_order_relaxed); }
    void set(std::int32_t v) { value_.store(v, std::memory_order_relaxed); }
    // value := v held within minimum..maximum.
    void setClamped(std::int32_t v);

    void save() const;
    void logValue() const;
    // Reads and clamps the value (default when missing); logs "key=value" only when asked.
    bool readXml(const pugi::xml_document &doc, bool log);
    void addDefaultXml(pugi::xml_node parameters);

    const std::int32_t defaultValue;
    const std::int32_t minimum;
    const std::int32_t maximum;

private:
    std::atomic<std::int32_t> value_;
};

// Never saved: it mirrors MAX_FIT in hours.
class FloatParam : public Param {
public:
    FloatParam(std::string_view key, float defaultValue, float minimum, float maximum);

    float get() const { return value_.load(std::memory_order_relaxed); }
    void set(float v) { value_.store(v, std::memory_order_relaxed); }

    const float defaultValue;
    const float minimum;
    const float maximum;

private:
    std::atomic<float> value_;
};

class StrParam : public Param {
public:
    StrParam(std::string_view key, std::string_view defaultValue);

    // A copy taken under settingsMutex.
    std::string get() const;
    void set(std::string_view text);
    // value := text, then save().
    void setAndSave(std::string_view text);

    void save() const;
    void logValue() const;
    bool readXml(const pugi::xml_document &doc);
    // As readXml, but logs only a non-empty value.
    bool readFolderXml(const pugi::xml_document &doc);
    void addDefaultXml(pugi::xml_node parameters);

    const std::string defaultValue;
    const std::string minimum;
    const std::string maximum;

private:
    std::string value_;
};

// The control part of a setting shown in the main window. The window layer keeps the control's
// window and, for an edit box, its key hook, both by control id; until the control exists every
// update of it does nothing.
class ParamControl {
public:
    ParamControl(std::uint16_t controlId, std::int32_t row);
    virtual ~ParamControl();

    void enable(bool on = true) const;
    // Marks the band of the controls in the control's window for repainting, after the control shows
    // a new value.
    void repaintControlArea() const;

    // The WM_COMMAND id of the control.
    const std::uint16_t controlId;
    // The y of the control's row in the main window, in pixels.
    const std::int32_t row;
};

class BoolBoxParam : public BoolParam, public ParamControl {
public:
    BoolBoxParam(std::string_view key, bool defaultValue, std::uint16_t controlId, std::int32_t row);
    // value := on and the box shows it; not saved.
    void setChecked(bool on);
};

class IntEditParam : public IntParam, public ParamControl {
public:
    IntEditParam(std::string_view key, std::int32_t defaultValue, std::int32_t minimum, std::int32_t maximum,
                 std::uint16_t controlId, std::int32_t row);
    // Writes the value into the edit box as "{}" and repaints the control area; any thread.
    void showValue() const;
};

class FloatEditParam : public FloatParam, public ParamControl {
public:
    FloatEditParam(std::string_view key, float defaultValue, float minimum, float maximum, std::uint16_t controlId,
                   std::int32_t row);
    // Writes the value into the edit box as gf_numberText gives it and repaints the control area.
    void showValue() const;
};

class StrEditParam : public StrParam, public ParamControl {
public:
    StrEditParam(std::string_view key, std::string_view defaultValue, std::uint16_t controlId, std::int32_t row);
    // Writes the text into the edit box and repaints the control area; a text that is not valid UTF-8
    // is logged and not written.
    void showValue() const;
};

// A push button: the key is its caption; it holds no value and is never saved.
class ButtonParam : public Param, public ParamControl {
public:
    ButtonParam(std::string_view caption, std::uint16_t controlId, std::int32_t row);
};

// The records in the six lists that the reader of parameters.xml takes, in this order.
struct ParamLists {
    std::vector<BoolParam *> bools;
    std::vector<BoolBoxParam *> boolBoxes;
    std::vector<IntParam *> ints;
    std::vector<IntEditParam *> intEdits;
    std::vector<StrParam *> texts;
    std::vector<StrEditParam *> textEdits;
};

} // namespace ozk

// Settings shown in the main window, in the order of their rows.
extern ozk::StrEditParam SIM_INSTALL_PATH;
extern ozk::BoolBoxParam SCAN_LIVERIES;
extern ozk::BoolBoxParam LIG_AUTOMATIC;
extern ozk::BoolBoxParam LIG_PRIORITIZE;
extern ozk::BoolBoxParam SUPPRESS_STUB;
extern ozk::BoolBoxParam LOG;
extern ozk::BoolBoxParam ALWAYS_ON_TOP;
extern ozk::BoolBoxParam SCAN_AIRPORTS;
extern ozk::BoolBoxParam AFG_AUTOMATIC;
extern ozk::BoolBoxParam NAV_LIGHTS_WHILE_PARKED;
extern ozk::BoolBoxParam LEARN_SOFT;
extern ozk::IntEditParam MATCHING_DEPTH;
extern ozk::BoolBoxParam LIGHT_AIRCRAFT;
extern ozk::BoolBoxParam HELICOPTERS;
extern ozk::BoolBoxParam HIGH_PERF_AIRCRAFT;
extern ozk::BoolBoxParam GUID_CHANGES;
extern ozk::IntEditParam LATERAL_RANGE;
extern ozk::BoolBoxParam AUTO_RANGE;
extern ozk::IntEditParam MAX_LIVE;
extern ozk::StrEditParam BLOCK_CALLSIGN;
extern ozk::BoolBoxParam SIM_TIME;
extern ozk::IntEditParam TIME_SHIFT_HOURS;
extern ozk::BoolBoxParam COLLISION_USER_GND;
extern ozk::BoolBoxParam COLLISION_USER_AIR;
extern ozk::BoolBoxParam COLLISION_LIVE_PARKED_GND;
extern ozk::IntEditParam TIME_SHIFT_DAYS;
extern ozk::IntEditParam AIRPORT_RANGE;
extern ozk::IntEditParam AIRPORT_HEIGHT;
extern ozk::BoolBoxParam KEEP_SIM_TIME_PAR;
extern ozk::IntEditParam TIME_SHIFT_MINS;
extern ozk::BoolBoxParam PARK_FAKE;
extern ozk::BoolBoxParam WEEK;
extern ozk::BoolBoxParam PARK_SOFT;
extern ozk::IntEditParam parking_percentage; // never saved
extern ozk::BoolBoxParam INITIAL_LOAD_ONLY;
extern ozk::FloatEditParam MAX_FIT_FL; // never saved
extern ozk::BoolBoxParam RT_PARKTRAFFIC_ONLY;
extern ozk::IntEditParam MAX_FIT; // has an id and a row but no control

// Settings that are never shown.
extern ozk::StrParam PROGRAM_VERSION;
extern ozk::StrParam PROGRAM_INSTALL_PATH;
extern ozk::StrParam DATA_CHECKED_AT_DATE;
extern ozk::StrParam ARCHIVE_VERSION;
extern ozk::StrParam DBASE_VERSION;
extern ozk::StrParam AIG_VERSION;
extern ozk::IntParam LAST_EPOCH_TIME;
extern ozk::IntParam P3D_VERSION;
extern ozk::IntParam CUSTOM_PARKING_PERCENTAGE;
extern ozk::IntParam MAIN_WINDOW_X;
extern ozk::IntParam MAIN_WINDOW_Y;
// Scheme and host of the download server; empty: none is configured and nothing is fetched.
extern ozk::StrParam downloadBaseUrl;
// Scheme and host of the traffic service's API; the client appends its "/v4/..." paths.
extern ozk::StrParam RT_API_URL;

// Livery folders and add-on airport folders for the scans when their automatic search is off.
extern ozk::StrParam lfolder0, lfolder1, lfolder2, lfolder3, lfolder4, lfolder5, lfolder6, lfolder7, lfolder8, lfolder9;
extern ozk::StrParam afolder0, afolder1, afolder2, afolder3, afolder4, afolder5, afolder6, afolder7, afolder8, afolder9;
extern const std::array<ozk::StrParam *, 10> lfolderParams;
extern const std::array<ozk::StrParam *, 10> afolderParams;

// Push buttons.
extern ozk::ButtonParam checkVersionButton; // "Check version"
extern ozk::ButtonParam unblockButton;      // "Unblock"
extern ozk::ButtonParam flushStaticButton;  // "Flush static"
extern ozk::ButtonParam reReadButton;       // "Re-read"

// LATERAL_RANGE in nautical miles, and the radius of the simulator's aircraft-in-range request in
// metres (LATERAL_RANGE x 1852 + 10000).
extern std::atomic<double> lateralRangeNm;
extern std::atomic<std::int32_t> lateralRangeM;

// MAX_FIT_FL := MAX_FIT x 0.5 + 0.5.
void gf_updateMaxFitFl();

// Every saved setting in the six lists of the reader of parameters.xml, built anew for each call.
ozk::ParamLists gf_settingsTable();
