/*
 * Implements the typed settings and the variants tied to a dialog control. A setting holds its
 * key, default, limits and current value; the control variants inherit from both a typed setting
 * and ParamControl, and push the value into the control when asked. Text values are read and
 * written under one shared mutex. Changing a value with set() and showing it are separate steps,
 * except in setChecked(), which does both.
 */
#include "core/settings.h"

#include "core/helpers.h"
#include "core/log.h"
#include "core/window_bands.h"
#include "platform/ui/ui.h"
#include "platform/utf.h"

#include <fmt/format.h>

#include <algorithm>

// Guards the text of every StrParam. It is not recursive, so a thread already holding it must not
// call StrParam's get() or set().
std::mutex settingsMutex;

namespace ozk {

Param::Param(std::string_view key) : key(key) {}
Param::~Param() = default;

// A bool has no range, so both limits simply repeat the default.
BoolParam::BoolParam(std::string_view key, bool defaultValue)
    : Param(key), defaultValue(defaultValue), minimum(defaultValue), maximum(defaultValue), value_(defaultValue) {}

void BoolParam::logValue() const {
    gf_logText(fmt::format("{}={}", key, get()));
}

IntParam::IntParam(std::string_view key, std::int32_t defaultValue, std::int32_t minimum, std::int32_t maximum)
    : Param(key), defaultValue(defaultValue), minimum(minimum), maximum(maximum), value_(defaultValue) {}

// std::clamp requires minimum <= maximum, so the limits given to the constructor must be in that
// order. With limits 10 and 80, a value of 5 is stored as 10.
void IntParam::setClamped(std::int32_t v) {
    set(std::clamp(v, minimum, maximum));
}

void IntParam::logValue() const {
    gf_logText(fmt::format("{}={}", key, get()));
}

FloatParam::FloatParam(std::string_view key, float defaultValue, float minimum, float maximum)
    : Param(key), defaultValue(defaultValue), minimum(minimum), maximum(maximum), value_(defaultValue) {}

StrParam::StrParam(std::string_view key, std::string_view defaultValue)
    : Param(key), defaultValue(defaultValue), minimum(defaultValue), maximum(defaultValue), value_(defaultValue) {}

// Returns a copy made under the lock, so a later set() from another thread cannot change the text
// the caller holds.
std::string StrParam::get() const {
    std::lock_guard lock(settingsMutex);
    return value_;
}

void StrParam::set(std::string_view text) {
    std::lock_guard lock(settingsMutex);
    value_ = text;
}

void StrParam::setAndSave(std::string_view text) {
    set(text);
    // set() has released the mutex by the time saving starts.
    save();
}

void StrParam::logValue() const {
    gf_logText(fmt::format("{}={}", key, get()));
}

ParamControl::ParamControl(std::uint16_t controlId, std::int32_t row) : controlId(controlId), row(row) {}
ParamControl::~ParamControl() = default;

void ParamControl::enable(bool on) const {
    ui::enableControl(controlId, on);
}
void ParamControl::repaintControlArea() const {
    ui::invalidateRect(ui::controlWindow(controlId), &controlAreaRect, true);
}

BoolBoxParam::BoolBoxParam(std::string_view key, bool defaultValue, std::uint16_t controlId, std::int32_t row)
    : BoolParam(key, defaultValue), ParamControl(controlId, row) {}

// Stores the value and ticks the box together, so the two agree afterwards.
void BoolBoxParam::setChecked(bool on) {
    set(on);
    ui::setCheck(controlId, on);
}

IntEditParam::IntEditParam(std::string_view key, std::int32_t defaultValue, std::int32_t minimum, std::int32_t maximum,
                           std::uint16_t controlId, std::int32_t row)
    : IntParam(key, defaultValue, minimum, maximum), ParamControl(controlId, row) {}

void IntEditParam::showValue() const {
    ui::setControlText(controlId, fmt::format("{}", get()));
    repaintControlArea();
}

FloatEditParam::FloatEditParam(std::string_view key, float defaultValue, float minimum, float maximum,
                               std::uint16_t controlId, std::int32_t row)
    : FloatParam(key, defaultValue, minimum, maximum), ParamControl(controlId, row) {}

void FloatEditParam::showValue() const {
    // A whole value is shown without decimals and others with one, so 2.0 appears as "2" and 2.54
    // as "2.5"; the stored value keeps its full precision.
    ui::setControlText(controlId, gf_numberText(get()));
    repaintControlArea();
}

StrEditParam::StrEditParam(std::string_view key, std::string_view defaultValue, std::uint16_t controlId,
                           std::int32_t row)
    : StrParam(key, defaultValue), ParamControl(controlId, row) {}

void StrEditParam::showValue() const {
    // Read once, so the text that is checked is also the text that is shown, even if another
    // thread sets a new one in between.
    const std::string text = get();
    // Text that cannot be converted to UTF-16 is reported in the log, and the control keeps what
    // it showed before.
    if (!win32::utf8ToUtf16(text)) {
        gf_logText(win32::noUnicodeTranslationText);
        return;
    }
    ui::setControlText(controlId, text);
    repaintControlArea();
}

// A button carries no value; its caption takes the place of the key.
ButtonParam::ButtonParam(std::string_view caption, std::uint16_t controlId, std::int32_t row)
    : Param(caption), ParamControl(controlId, row) {}

} // namespace ozk

void gf_updateMaxFitFl() {
    // Half of MAX_FIT plus a half: 9 gives 9 * 0.5 + 0.5 = 5.0, and 10 gives 5.5.
    MAX_FIT_FL.set(static_cast<float>(MAX_FIT.get()) * 0.5f + 0.5f);
}
