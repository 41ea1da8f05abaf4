/*
 * Turns Enter in an edit box into a changed setting and its consequences. A key hook hands the
 * record to a reader such as procesTbInt, which takes the box's text, checks and clamps it, stores
 * it and shows the resulting value; the setting's own step follows only when a value was set. Many
 * of these steps just raise flags such as parkingParamsChanged or post work to the main loop. The
 * step is chosen by the address of the global record, so a record must be passed by reference and
 * never as a copy.
 */
#include "frame/edit_boxes.h"

#include "airports/park_state.h"
#include "core/helpers.h"
#include "core/lateral_range.h"
#include "core/log.h"
#include "engine/live/admission.h"
#include "engine/parking/park_airport.h"
#include "engine/round_requests.h"
#include "frame/main_loop_work.h"
#include "frame/time_shift.h"
#include "platform/paths.h"
#include "platform/ui/ui.h"
#include "platform/utf.h"
#include "run_state/exit_request.h"
#include "run_state/gui_state.h"
#include "run_state/round_state.h"
#include "run_state/status_line.h"

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <stdexcept>

namespace {

// GetWindowTextW reads at most this many UTF-16 units less one (the terminator).
constexpr std::size_t boxTextUnits = 511;
constexpr std::size_t installPathUnits = 2047;
// Rounds between the main loop's parking duties: the notice counts the seconds to the next one.
constexpr std::int32_t parkingDutyRounds = 15;
// Both limits count UTF-8 bytes, not characters: a letter of two bytes counts twice.
constexpr std::size_t callsignMinBytes = 4;
constexpr std::size_t callsignMaxBytes = 8;
constexpr std::int32_t installPathRestartSeconds = 3;

// The box's text as the system hands it over: cut to the buffer, in UTF-8. None, with the conversion
// error logged, when it cannot be converted.
std::optional<std::string> lf_readBoxText(const ozk::ParamControl &box, std::size_t bufferUnits) {
    // Converted to UTF-16 and back because the limit counts UTF-16 units.
    std::optional<std::u16string> wide = win32::utf8ToUtf16(ui::controlText(box.controlId));
    std::optional<std::string> text;
    if (wide) {
        // With a buffer of 511 units, a text of 600 is cut to 510.
        if (wide->size() >= bufferUnits) wide->resize(bufferUnits - 1);
        text = win32::utf16ToUtf8(*wide);
    }
    if (!text) gf_logText(win32::noUnicodeTranslationText);
    return text;
}

// These four are only set in memory when a number is typed. The empty box is handled apart from
// this, in procesTbInt.
bool lf_savedOnEnter(const ozk::IntParam &record) {
    return &record != &parking_percentage && &record != &TIME_SHIFT_DAYS && &record != &TIME_SHIFT_HOURS &&
           &record != &TIME_SHIFT_MINS;
}

// An empty MAX_LIVE box stands for the default in both directions: procesTbInt reads it as that
// value, and here the value is shown as empty.
void lf_showIntValue(const ozk::IntEditParam &record) {
    if (&record == &MAX_LIVE && record.get() == record.defaultValue)
        gf_clearEdit(record.controlId);
    else
        record.showValue();
}

// A typed number of hours; "nan" reads as no number, so that it never reaches the rounding.
float lf_readHours(const std::string &text) {
    const float value = gf_stof(text);
    // std::clamp would not stop it, since comparisons with NaN are false.
    if (std::isnan(value)) throw std::invalid_argument("invalid stof argument");
    return value;
}

// Changes ASCII a to z only, whatever the locale; the bytes of longer UTF-8 characters lie outside
// that range and stay as they are.
std::string lf_upperCase(std::string text) {
    for (char &c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Runs once the new value is stored, so get() gives the clamped value, while before is the one it
// replaced. A record not listed here has no step of its own.
void lf_applyIntStep(ozk::IntEditParam &record, std::int32_t before) {
    if (&record == &parking_percentage) {
        lf_respondNotice();
    } else if (&record == &LATERAL_RANGE) {
        parkingParamsChanged = true;
        gf_setLateralRange(record.get());
    } else if (&record == &MAX_LIVE) {
        // While static parking runs, userMaxLive is left alone and only the parking parameters are
        // marked as changed. The reduction below is posted in both cases.
        if (staticParkingActive)
            parkingParamsChanged = true;
        else
            userMaxLive = record.get();
        gf_postMainLoopWork(gf_reduceLiveToMax);
    } else if (&record == &MATCHING_DEPTH) {
        // Only a greater depth counts: 3 to 5 raises the flag, 5 to 3 does not.
        if (record.get() > before) matchingChanged = true;
    } else if (&record == &TIME_SHIFT_DAYS || &record == &TIME_SHIFT_HOURS || &record == &TIME_SHIFT_MINS) {
        // Whichever box was used, all three parts make up the shift in minutes: 1 day, 2 hours and
        // 30 minutes give 1440 + 120 + 30 = 1590.
        gf_applyTimeShift(TIME_SHIFT_DAYS.get() * 1440 + TIME_SHIFT_HOURS.get() * 60 + TIME_SHIFT_MINS.get(), false);
    }
}

} // namespace

bool procesTbInt(ozk::IntEditParam &record) {
    const std::optional<std::string> text = lf_readBoxText(record, boxTextUnits);
    bool set = false;
    if (text) {
        try {
            if (text->empty()) {
                if (&record == &parking_percentage) {
                    // An empty percentage box means 0, not the default, and is not saved.
                    record.set(0);
                } else {
                    record.setClamped(record.defaultValue);
                    record.save();
                }
                // True even if the default was already the value, so the setting's step runs
                // again.
                set = true;
            } else if (const std::int32_t value = gf_stoi(*text); value == record.get()) {
                // The typed number is compared before clamping: at an upper limit of 100 with 100
                // already set, 150 is not "the same" but is clamped to 100 and counts as set.
                gf_showMessage(fmt::format("Same {} value {}, no changes made", record.key, value), true);
            } else {
                record.setClamped(value);
                if (lf_savedOnEnter(record)) record.save();
                set = true;
            }
        } catch (const std::invalid_argument &) {
            gf_showMessage(fmt::format("invalid input: {}", *text), true);
        } catch (const std::exception &e) {
            // set turns true only after the save, so an exception on the way means no confirmation
            // and no step.
            gf_logMarked(fmt::format("procesTbInt exception {}, h={} ", e.what(), *text));
        }
    }
    if (set) gf_showMessage(fmt::format("The new {} is {}", record.key, record.get()), false);
    lf_showIntValue(record);
    return set;
}

// Keeps two records in step: MAX_FIT holds a whole number of half hours, and this record shows
// MAX_FIT * 0.5 + 0.5 hours.
bool procesTbFloat(ozk::FloatEditParam &record) {
    const std::optional<std::string> text = lf_readBoxText(record, boxTextUnits);
    bool set = false;
    if (text) {
        try {
            if (text->empty()) {
                // The two defaults are set separately here, not derived from each other, so they
                // have to agree by the same formula.
                record.set(std::max(record.defaultValue, record.minimum));
                MAX_FIT.setClamped(MAX_FIT.defaultValue);
                MAX_FIT.save();
                set = true;
            } else if (const float value = lf_readHours(*text); value == record.get()) {
                gf_showMessage(fmt::format("Same {} value {}, no changes made", record.key, value), true);
            } else {
                // Clamped before the rounding, so that an entry such as 1e30 cannot overflow the
                // integer.
                const float hours = std::clamp(value, record.minimum, record.maximum);
                // Rounds to the nearest half hour: 2.3 gives lround(4.6) - 1 = 4, which reads back
                // below as 4 * 0.5 + 0.5 = 2.5 hours.
                MAX_FIT.setClamped(static_cast<std::int32_t>(std::lround(2.0f * hours)) - 1);
                MAX_FIT.save();
                // Computed from MAX_FIT and not from the typed hours, because MAX_FIT may have
                // been clamped to its own range.
                record.set(std::clamp(static_cast<float>(MAX_FIT.get()) * 0.5f + 0.5f, record.minimum, record.maximum));
                set = true;
            }
        } catch (const std::exception &e) {
            gf_logText(fmt::format("procesTbFloat exception {}, h={} ", e.what(), *text));
        }
    }
    if (set) gf_showMessage(fmt::format("The new {} is {:.1F}", record.key, record.get()), false);
    record.showValue();
    return set;
}

bool lf_intEditProc(ozk::IntEditParam &record, int key) {
    if (key != ui::VK_RETURN) return false;
    gf_clearMessage();
    // Must be taken before procesTbInt overwrites the record; the MATCHING_DEPTH step needs it to
    // see a rise.
    const std::int32_t before = record.get();
    if (procesTbInt(record)) lf_applyIntStep(record, before);
    return true;
}

bool lf_floatEditProc(ozk::FloatEditParam &record, int key) {
    if (key != ui::VK_RETURN) return false;
    gf_clearMessage();
    // Without static parking the box is not even read, and the typed text stays in it.
    if (staticParkingActive && procesTbFloat(record)) lf_respondNotice();
    return true;
}

bool lf_textEditProc(ozk::StrEditParam &record, int key) {
    if (key != ui::VK_RETURN) return false;
    gf_clearMessage();
    if (&record == &BLOCK_CALLSIGN)
        lf_procesTbCallsign();
    else if (&record == &SIM_INSTALL_PATH)
        lf_procesTbInstallPath();
    return true;
}

bool lf_respondNotice() {
    if (!staticParkingActive) return false;
    parkingParamsChanged = true;
    // With INITIAL_LOAD_ONLY on, the parameters are marked as changed, but no adjustment is
    // requested and no countdown shown. The result is still true, as static parking runs.
    if (INITIAL_LOAD_ONLY.get()) {
        gf_clearMessage();
        return true;
    }
    // Takes one round as one second. Round 32 gives 15 - 2 = 13; a multiple of 15 gives 15, never
    // 0.
    const std::int32_t seconds = parkingDutyRounds - roundCount % parkingDutyRounds;
    gf_showMessage(fmt::format("{} will respond in {} second{} ...", appTitle, seconds, seconds == 1 ? "" : "s"),
                   false);
    adjustmentRequested = true;
    return true;
}

void lf_procesTbCallsign() {
    gf_clearMessage();
    const std::optional<std::string> text = lf_readBoxText(BLOCK_CALLSIGN, boxTextUnits);
    if (!text) {
        BLOCK_CALLSIGN.showValue();
        return;
    }
    // Tested before the length, or an empty box would be refused as too short and the block could
    // not be lifted here.
    if (text->empty()) {
        gf_unblockCallsign();
        return;
    }
    if (text->size() < callsignMinBytes || text->size() > callsignMaxBytes) {
        gf_showMessage(fmt::format("callsign \"{}\" is not valid", *text), true);
        BLOCK_CALLSIGN.showValue();
        return;
    }
    // Raised to upper case before the comparison, so "abc123" is recognised when "ABC123" is
    // already blocked.
    const std::string callsign = lf_upperCase(*text);
    if (callsign == BLOCK_CALLSIGN.get()) {
        gf_showMessage(fmt::format("This callsign ({}) was already set ...", callsign), true);
        BLOCK_CALLSIGN.showValue();
        return;
    }
    BLOCK_CALLSIGN.setAndSave(callsign);
    BLOCK_CALLSIGN.showValue();
    unblockButton.enable();
    gf_showMessage(fmt::format("live aircraft with callsign \"{}\" will be blocked", callsign), true);
    // Raised after the setting is stored, so that code acting on the flag finds the new callsign.
    blockCallsignChanged = true;
}

void gf_unblockCallsign() {
    // A copy, because the message below names the callsign after the setting has been emptied.
    const std::string blocked = BLOCK_CALLSIGN.get();
    // With nothing blocked there is no message, and blockCallsignChanged is not raised.
    if (blocked.empty()) return;
    BLOCK_CALLSIGN.setAndSave("");
    gf_clearEdit(BLOCK_CALLSIGN.controlId);
    unblockButton.enable(false);
    gf_showMessage(fmt::format("no more blocking of live aircraft \"{}\"", blocked), true);
    blockCallsignChanged = true;
}

void lf_procesTbInstallPath() {
    gf_clearMessage();
    if (const std::optional<std::string> text = lf_readBoxText(SIM_INSTALL_PATH, installPathUnits))
        lf_applyInstallPath(*text);
    else
        SIM_INSTALL_PATH.showValue();
}

void lf_applyInstallPath(const std::string &text) {
    gf_clearStatusLine();
    if (text.empty()) {
        // Skips a needless save when the setting is already empty. Emptying it does not restart
        // the run.
        if (!SIM_INSTALL_PATH.get().empty()) SIM_INSTALL_PATH.setAndSave("");
        return;
    }
    std::error_code error;
    // With the error code, a path that cannot be examined gives false instead of an exception and
    // is refused below. The setting keeps the text as typed; localPath serves only this test.
    if (std::filesystem::is_directory(paths::localPath(text), error)) {
        SIM_INSTALL_PATH.setAndSave(text);
        gf_showMessage("Install path exists, re-start", true);
        SIM_INSTALL_PATH.showValue();
        // Requested after the path is saved, so the new run finds it. Unlike RESTART, this reason
        // leaves SCAN_LIVERIES and SCAN_AIRPORTS as they are when the run state is reset.
        gf_requestExit(ExitReason::RESTART_IPP, installPathRestartSeconds);
        return;
    }
    gf_showMessage(fmt::format("This install path does not exist: {}", text), true);
    // Puts the stored path back in place of the refused one.
    SIM_INSTALL_PATH.showValue();
}
