// The settings table: every setting with its key, default, limits, control id and row.
#include "core/settings.h"

using ozk::BoolBoxParam;
using ozk::ButtonParam;
using ozk::FloatEditParam;
using ozk::IntEditParam;
using ozk::IntParam;
using ozk::StrEditParam;
using ozk::StrParam;

// Shown in the main window: key, default, [limits,] control id, row.
StrEditParam SIM_INSTALL_PATH{"SIM_INSTALL_PATH", "", 32788, 119};
// The key is the name searched for in parameters.xml, so renaming it leaves the old element behind
// and the setting starts again from its default. Globals in other source files must not use these
// records in their own constructors, because the order of static initialisation between source
// files is not fixed.
BoolBoxParam SCAN_LIVERIES{"SCAN_LIVERIES", true, 32797, 147};
BoolBoxParam LIG_AUTOMATIC{"LIG_AUTOMATIC", true, 32798, 147};
BoolBoxParam LIG_PRIORITIZE{"LIG_PRIORITIZE", false, 32799, 147};
BoolBoxParam SUPPRESS_STUB{"SUPPRESS_STUB", true, 32800, 147};
BoolBoxParam LOG{"LOG", true, 32779, 147};
BoolBoxParam ALWAYS_ON_TOP{"ALWAYS_ON_TOP", false, 32771, 147};
BoolBoxParam SCAN_AIRPORTS{"SCAN_AIRPORTS", true, 32802, 175};
BoolBoxParam AFG_AUTOMATIC{"AFG_AUTOMATIC", true, 32803, 175};
BoolBoxParam NAV_LIGHTS_WHILE_PARKED{"NAV_LIGHTS_WHILE_PARKED", true, 32778, 175};
BoolBoxParam LEARN_SOFT{"LEARN_SOFT", true, 32777, 175};
// The limits are applied when the file is read: a stored 9 becomes 4. An entry whose text is no
// number reads as 0 and so becomes 1; the default 4 is used only when the entry is missing.
IntEditParam MATCHING_DEPTH{"MATCHING_DEPTH", 4, 1, 4, 32808, 203};
BoolBoxParam LIGHT_AIRCRAFT{"LIGHT_AIRCRAFT", true, 32809, 203};
BoolBoxParam HELICOPTERS{"HELICOPTERS", true, 32810, 203};
BoolBoxParam HIGH_PERF_AIRCRAFT{"HIGH_PERF_AIRCRAFT", true, 32811, 203};
BoolBoxParam GUID_CHANGES{"GUID_CHANGES", true, 32773, 203};
// The default 40 is repeated by hand in lateralRangeNm and lateralRangeM below, so all three have
// to change together.
IntEditParam LATERAL_RANGE{"LATERAL_RANGE", 40, 2, 100, 32818, 231};
BoolBoxParam AUTO_RANGE{"AUTO_RANGE", true, 32819, 231};
IntEditParam MAX_LIVE{"MAX_LIVE", 300, 6, 300, 32820, 231};
StrEditParam BLOCK_CALLSIGN{"BLOCK_CALLSIGN", "", 32828, 259};
BoolBoxParam SIM_TIME{"SIM_TIME", false, 32861, 259};
IntEditParam TIME_SHIFT_HOURS{"TIME_SHIFT_HOURS", 0, 0, 23, 32859, 259};
BoolBoxParam COLLISION_USER_GND{"COLLISION_USER_GND", true, 32834, 287};
BoolBoxParam COLLISION_USER_AIR{"COLLISION_USER_AIR", true, 32833, 287};
BoolBoxParam COLLISION_LIVE_PARKED_GND{"COLLISION_LIVE_PARKED_GND", false, 32835, 287};
IntEditParam TIME_SHIFT_DAYS{"TIME_SHIFT_DAYS", 0, 0, 28, 32858, 287};
IntEditParam AIRPORT_RANGE{"AIRPORT_RANGE", 20, 8, 30, 32839, 315};
IntEditParam AIRPORT_HEIGHT{"AIRPORT_HEIGHT", 18000, 2000, 45000, 32840, 315};
BoolBoxParam KEEP_SIM_TIME_PAR{"KEEP_SIM_TIME_PAR", false, 32862, 315};
IntEditParam TIME_SHIFT_MINS{"TIME_SHIFT_MINS", 0, 0, 59, 32860, 315};
BoolBoxParam PARK_FAKE{"PARK_FAKE", false, 32856, 343};
BoolBoxParam WEEK{"WEEK", false, 32852, 343};
BoolBoxParam PARK_SOFT{"PARK_SOFT", true, 32850, 343};
// Left out of gf_settingsTable, so reading parameters.xml neither sets nor clamps it.
IntEditParam parking_percentage{"parking_percentage", 30, 0, 100, 32848, 343};
BoolBoxParam INITIAL_LOAD_ONLY{"INITIAL_LOAD_ONLY", false, 32849, 343};
// Default and limits follow from those of MAX_FIT: 0 x 0.5 + 0.5 = 0.5 and 47 x 0.5 + 0.5 = 24.0.
// New limits there need new ones here.
FloatEditParam MAX_FIT_FL{"MAX_FIT_FL", 24.0f, 0.5f, 24.0f, 32853, 343};
BoolBoxParam RT_PARKTRAFFIC_ONLY{"RT_PARKTRAFFIC_ONLY", false, 32854, 343};
IntEditParam MAX_FIT{"MAX_FIT", 47, 0, 47, 32851, 343};

// Never shown.
StrParam PROGRAM_VERSION{"PROGRAM_VERSION", ""};
StrParam PROGRAM_INSTALL_PATH{"PROGRAM_INSTALL_PATH", ""};
StrParam DATA_CHECKED_AT_DATE{"DATA_CHECKED_AT_DATE", ""};
StrParam ARCHIVE_VERSION{"ARCHIVE_VERSION", ""};
StrParam DBASE_VERSION{"DBASE_VERSION", ""};
StrParam AIG_VERSION{"AIG_VERSION", ""};
// The upper limit is the largest signed 32-bit value, so clamping can only raise a negative entry
// to 0.
IntParam LAST_EPOCH_TIME{"LAST_EPOCH_TIME", 0, 0, 2147483647};
IntParam P3D_VERSION{"P3D_VERSION", 5, 5, 6};
// The default -1 lies outside 0..100 and so cannot be mistaken for a percentage. The lower limit
// has to stay at -1, or reading a saved -1 would turn it into 0.
IntParam CUSTOM_PARKING_PERCENTAGE{"CUSTOM_PARKING_PERCENTAGE", -1, -1, 100};
// Negative positions are allowed because a monitor to the left of or above the primary one has
// negative screen coordinates.
IntParam MAIN_WINDOW_X{"MAIN_WINDOW_X", 400, -30000, 30000};
IntParam MAIN_WINDOW_Y{"MAIN_WINDOW_Y", 20, -30000, 30000};
StrParam downloadBaseUrl{"downloadBaseUrl", ""};
StrParam RT_API_URL{"RT_API_URL", "https://rtw.flyrealtraffic.com"};

// lf_isFolderParameter recognises these records by the "lfolder" or "afolder" in their keys.
// Without it an empty folder would be written to a new file and kept in an existing one.
StrParam lfolder0{"lfolder0", ""}, lfolder1{"lfolder1", ""}, lfolder2{"lfolder2", ""}, lfolder3{"lfolder3", ""},
    lfolder4{"lfolder4", ""}, lfolder5{"lfolder5", ""}, lfolder6{"lfolder6", ""}, lfolder7{"lfolder7", ""},
    lfolder8{"lfolder8", ""}, lfolder9{"lfolder9", ""};
StrParam afolder0{"afolder0", ""}, afolder1{"afolder1", ""}, afolder2{"afolder2", ""}, afolder3{"afolder3", ""},
    afolder4{"afolder4", ""}, afolder5{"afolder5", ""}, afolder6{"afolder6", ""}, afolder7{"afolder7", ""},
    afolder8{"afolder8", ""}, afolder9{"afolder9", ""};
// A const object at namespace scope is normally private to its source file; the extern declaration
// in core/settings.h gives this array external linkage. Index i holds the record whose key ends in
// i.
const std::array<StrParam *, 10> lfolderParams{&lfolder0, &lfolder1, &lfolder2, &lfolder3, &lfolder4,
                                               &lfolder5, &lfolder6, &lfolder7, &lfolder8, &lfolder9};
const std::array<StrParam *, 10> afolderParams{&afolder0, &afolder1, &afolder2, &afolder3, &afolder4,
                                               &afolder5, &afolder6, &afolder7, &afolder8, &afolder9};

// The buttons sit 2 pixels above the settings of their row, here 229 against 231.
ButtonParam checkVersionButton{"Check version", 32780, 229};
ButtonParam unblockButton{"Unblock", 32829, 257};
ButtonParam flushStaticButton{"Flush static", 32855, 341};
ButtonParam reReadButton{"Re-read", 32838, 341};

std::atomic<double> lateralRangeNm{40.0};
// The starting radius is 40 x 1852 + 10000 = 84080 metres.
std::atomic<std::int32_t> lateralRangeM{40 * 1852 + 10000};

// A save goes by key alone, so a setting missing from these lists could still be written but would
// not be read back at the next start. The lists hold plain pointers to globals and own nothing.
ozk::ParamLists gf_settingsTable() {
    ozk::ParamLists lists;
    // The bools list stays empty, as the yes/no settings here all have a control id. The order
    // within a list is the order in which its settings are read, logged and added to a new file.
    lists.boolBoxes = {&SIM_TIME,
                       &KEEP_SIM_TIME_PAR,
                       &RT_PARKTRAFFIC_ONLY,
                       &COLLISION_USER_AIR,
                       &COLLISION_USER_GND,
                       &COLLISION_LIVE_PARKED_GND,
                       &SUPPRESS_STUB,
                       &LOG,
                       &ALWAYS_ON_TOP,
                       &SCAN_LIVERIES,
                       &LIG_AUTOMATIC,
                       &LIG_PRIORITIZE,
                       &SCAN_AIRPORTS,
                       &AFG_AUTOMATIC,
                       &LIGHT_AIRCRAFT,
                       &HELICOPTERS,
                       &HIGH_PERF_AIRCRAFT,
                       &NAV_LIGHTS_WHILE_PARKED,
                       &AUTO_RANGE,
                       &LEARN_SOFT,
                       &PARK_SOFT,
                       &PARK_FAKE,
                       &WEEK,
                       &INITIAL_LOAD_ONLY,
                       &GUID_CHANGES};
    lists.ints = {&CUSTOM_PARKING_PERCENTAGE, &MAIN_WINDOW_X, &MAIN_WINDOW_Y, &LAST_EPOCH_TIME, &P3D_VERSION};
    // MAX_FIT is listed for its saved value; with no control, its showValue does nothing.
    lists.intEdits = {&MATCHING_DEPTH, &LATERAL_RANGE,   &MAX_FIT,          &MAX_LIVE,       &AIRPORT_RANGE,
                      &AIRPORT_HEIGHT, &TIME_SHIFT_DAYS, &TIME_SHIFT_HOURS, &TIME_SHIFT_MINS};
    lists.texts.push_back(&PROGRAM_VERSION);
    lists.texts.insert(lists.texts.end(), lfolderParams.begin(), lfolderParams.end());
    lists.texts.insert(lists.texts.end(), afolderParams.begin(), afolderParams.end());
    lists.texts.insert(lists.texts.end(), {&PROGRAM_INSTALL_PATH, &ARCHIVE_VERSION, &DBASE_VERSION, &AIG_VERSION,
                                           &DATA_CHECKED_AT_DATE, &downloadBaseUrl, &RT_API_URL});
    lists.textEdits = {&BLOCK_CALLSIGN, &SIM_INSTALL_PATH};
    return lists;
}
