/*
 * Turns an object's simulation variables into the bytes of a client's record and back.
 * gf_resolveDatum looks a name and a unit up in two constant tables and yields a DatumItem with a
 * pointer to its table row and a conversion factor. gf_encodeRecord and gf_applyRecord then walk a
 * list of such items, so the order of the items is the layout of the record. Reading multiplies
 * the native value by the factor, writing divides by it. Items have to come from gf_resolveDatum,
 * since neither record function tests the row pointer for null. No state is kept between calls.
 */
#include "standins/simulator/datums.h"

#include "standins/simulator/wire.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>

namespace ozk::simstandin {

// Conversion is possible only between units of the same dimension. Text has no units and takes its
// own path through resolving and encoding.
enum class Dimension { Angle, Length, Speed, Percent, Number, Time, Text };

// Text rows fill getText and leave get null; the other rows do the reverse. gf_encodeRecord picks
// the getter by testing getText, so a row needs exactly one of the two.
struct DatumSpec {
    std::string_view name; // upper case
    Dimension dimension;
    std::string_view nativeUnit;
    double (*get)(const SimObject &, std::int64_t zuluEpoch);
    void (*set)(SimObject &, double); // none: read only
    std::string (*getText)(const SimObject &);
};

namespace {

// A value times toBase is the value in the base unit of its dimension: radians, metres, metres per
// second, percent, plain numbers or seconds.
struct UnitSpec {
    std::string_view name; // lower case
    Dimension dimension;
    double toBase;
};

constexpr double degree = std::numbers::pi / 180;

// Base units have the factor 1. One knot is 1852 / 3600, about 0.514 metres per second, and 1
// "percent over 100" is 100 percent.
constexpr UnitSpec unitTable[] = {
    {"degree", Dimension::Angle, degree},
    {"degrees", Dimension::Angle, degree},
    {"radian", Dimension::Angle, 1},
    {"radians", Dimension::Angle, 1},
    {"feet", Dimension::Length, 0.3048},
    {"foot", Dimension::Length, 0.3048},
    {"ft", Dimension::Length, 0.3048},
    {"meter", Dimension::Length, 1},
    {"meters", Dimension::Length, 1},
    {"metre", Dimension::Length, 1},
    {"metres", Dimension::Length, 1},
    {"knot", Dimension::Speed, 1852.0 / 3600},
    {"knots", Dimension::Speed, 1852.0 / 3600},
    {"feet per second", Dimension::Speed, 0.3048},
    {"feet per minute", Dimension::Speed, 0.3048 / 60},
    {"meters per second", Dimension::Speed, 1},
    {"kilometers per hour", Dimension::Speed, 1 / 3.6},
    {"percent", Dimension::Percent, 1},
    {"percent over 100", Dimension::Percent, 100},
    {"number", Dimension::Number, 1},
    {"bool", Dimension::Number, 1},
    {"mask", Dimension::Number, 1},
    {"enum", Dimension::Number, 1},
    {"second", Dimension::Time, 1},
    {"seconds", Dimension::Time, 1},
    {"minutes", Dimension::Time, 60},
    {"hours", Dimension::Time, 3600},
};

// floor rounds towards the past, so -1 falls on 31 December 1969; a truncating cast would put it
// on 1 January 1970.
std::chrono::year_month_day lf_zuluDate(std::int64_t zuluEpoch) {
    return std::chrono::year_month_day{
        std::chrono::floor<std::chrono::days>(std::chrono::sys_seconds{std::chrono::seconds{zuluEpoch}})};
}

double lf_zuluTime(const SimObject &, std::int64_t zulu) {
    // The remainder of a negative number is negative in C++, hence the second step: -1 gives -1,
    // then 86399, the last second of the day before.
    return static_cast<double>((zulu % 86400 + 86400) % 86400);
}

double lf_zuluDayOfYear(const SimObject &, std::int64_t zulu) {
    const auto date = lf_zuluDate(zulu);
    const auto first = std::chrono::sys_days{date.year() / std::chrono::January / 1};
    // The count starts at 1: 1 January gives 0 + 1, and 1 February gives 31 + 1 = 32.
    return static_cast<double>((std::chrono::sys_days{date} - first).count() + 1);
}

double lf_zuluYear(const SimObject &, std::int64_t zulu) {
    return static_cast<int>(lf_zuluDate(zulu).year());
}

// Lambdas without captures convert to the plain function pointers of DatumSpec. The stated double
// result is needed for fields of another type, whose lambda would otherwise not match the pointer
// type.
#define VLMR_FIELD(field) [](const SimObject &o, std::int64_t) -> double { return o.field; }
#define VLMR_SETTER(field) [](SimObject &o, double v) { o.field = v; }

// Names must be upper case, because the lookup key is. The native unit of a row that is not text
// must stand in unitTable with the same dimension, as gf_resolveDatum uses the found unit without
// a null test. A null setter makes gf_applyRecord pass over the value. DatumItem keeps pointers to
// these rows, so the table has to outlive every item.
const DatumSpec datumTable[] = {
    {"PLANE LATITUDE", Dimension::Angle, "degrees", VLMR_FIELD(latitudeDeg), VLMR_SETTER(latitudeDeg), nullptr},
    {"PLANE LONGITUDE", Dimension::Angle, "degrees", VLMR_FIELD(longitudeDeg), VLMR_SETTER(longitudeDeg), nullptr},
    {"PLANE ALTITUDE", Dimension::Length, "feet", VLMR_FIELD(altitudeFt), VLMR_SETTER(altitudeFt), nullptr},
    {"PLANE PITCH DEGREES", Dimension::Angle, "degrees", VLMR_FIELD(pitchDeg), VLMR_SETTER(pitchDeg), nullptr},
    {"PLANE BANK DEGREES", Dimension::Angle, "degrees", VLMR_FIELD(bankDeg), VLMR_SETTER(bankDeg), nullptr},
    {"PLANE HEADING DEGREES TRUE", Dimension::Angle, "degrees", VLMR_FIELD(headingDeg), VLMR_SETTER(headingDeg),
     nullptr},
    {"PLANE ALT ABOVE GROUND", Dimension::Length, "feet",
     [](const SimObject &o, std::int64_t) { return o.altitudeAglFt(); }, nullptr, nullptr},
    {"GROUND ALTITUDE", Dimension::Length, "feet", VLMR_FIELD(groundAltitudeFt), nullptr, nullptr},
    {"GROUND VELOCITY", Dimension::Speed, "knots", VLMR_FIELD(groundSpeedKt), VLMR_SETTER(groundSpeedKt), nullptr},
    {"AIRSPEED TRUE", Dimension::Speed, "knots", VLMR_FIELD(airspeedKt), VLMR_SETTER(airspeedKt), nullptr},
    {"VERTICAL SPEED", Dimension::Speed, "feet per second", VLMR_FIELD(verticalSpeedFps), VLMR_SETTER(verticalSpeedFps),
     nullptr},
    {"SIM ON GROUND", Dimension::Number, "bool",
     [](const SimObject &o, std::int64_t) { return o.onGround() ? 1.0 : 0.0; }, nullptr, nullptr},
    {"STATIC CG TO GROUND", Dimension::Length, "feet", VLMR_FIELD(staticCgFt), nullptr, nullptr},
    {"STATIC PITCH", Dimension::Angle, "degrees", VLMR_FIELD(staticPitchDeg), nullptr, nullptr},
    {"SPOILERS HANDLE POSITION", Dimension::Percent, "percent", VLMR_FIELD(spoilersPercent),
     VLMR_SETTER(spoilersPercent), nullptr},
    {"GENERAL ENG THROTTLE LEVER POSITION:1", Dimension::Percent, "percent", VLMR_FIELD(throttle1Percent),
     VLMR_SETTER(throttle1Percent), nullptr},
    {"GENERAL ENG THROTTLE LEVER POSITION:2", Dimension::Percent, "percent", VLMR_FIELD(throttle2Percent),
     VLMR_SETTER(throttle2Percent), nullptr},
    {"LIGHT STATES", Dimension::Number, "mask", VLMR_FIELD(lightStates), nullptr, nullptr},
    {"ZULU TIME", Dimension::Time, "seconds", lf_zuluTime, nullptr, nullptr},
    {"ZULU DAY OF YEAR", Dimension::Number, "number", lf_zuluDayOfYear, nullptr, nullptr},
    {"ZULU YEAR", Dimension::Number, "number", lf_zuluYear, nullptr, nullptr},
    {"TITLE", Dimension::Text, "", nullptr, nullptr, [](const SimObject &o) { return o.title; }},
    {"ATC ID", Dimension::Text, "", nullptr, nullptr, [](const SimObject &o) { return o.atcId; }},
    {"ATC MODEL", Dimension::Text, "", nullptr, nullptr, [](const SimObject &o) { return o.atcModel; }},
};

#undef VLMR_FIELD
#undef VLMR_SETTER

// Strips spaces at both ends, not tabs, and keeps those inside, so " Plane Latitude " matches
// "PLANE LATITUDE". The casts to unsigned char matter because toupper and tolower are undefined
// for negative char values.
std::string lf_normalised(std::string_view text, bool upper) {
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    // For blank text both searches return npos, and substr would throw; such text becomes an empty
    // string instead.
    std::string out{first == std::string_view::npos ? std::string_view{} : text.substr(first, last - first + 1)};
    for (auto &c : out)
        c = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c))
                                    : std::tolower(static_cast<unsigned char>(c)));
    return out;
}

const UnitSpec *lf_findUnit(std::string_view name) {
    const auto key = lf_normalised(name, false);
    for (const auto &unit : unitTable)
        if (unit.name == key) return &unit;
    return nullptr;
}

// Bytes of one item in a record; 0 for STRINGV, whose length depends on the text.
std::size_t lf_itemSize(std::uint32_t type) {
    switch (type) {
    case typeInt32:
    case typeFloat32:
        return 4;
    case typeInt64:
    case typeFloat64:
    case typeString8:
        return 8;
    case typeString32:
        return 32;
    case typeString64:
        return 64;
    case typeString128:
        return 128;
    case typeString256:
        return 256;
    case typeString260:
        return 260;
    default:
        return 0;
    }
}

// The range tests here and below depend on the numeric codes, and likewise the text codes, being
// numbered without other types in between.
bool lf_isNumericType(std::uint32_t type) {
    return type >= typeInt32 && type <= typeFloat64;
}
bool lf_isTextType(std::uint32_t type) {
    return type >= typeString8 && type <= typeStringV;
}

// Drops the fraction towards zero, so -2.7 gives -2, and limits the result to the type: 3e9 as a
// 32-bit integer becomes 2147483647. NaN is handled first because clamp would let it through.
template <class Int> Int lf_toInt(double value) {
    if (std::isnan(value)) return 0;
    constexpr auto low = static_cast<double>(std::numeric_limits<Int>::min());
    constexpr auto high = static_cast<double>(std::numeric_limits<Int>::max());
    return static_cast<Int>(std::clamp(std::trunc(value), low, high));
}

// Only numeric types get here, as gf_resolveDatum refuses others for numeric variables; the
// default branch therefore means Float64. Negative 32-bit integers travel as their two's
// complement bits, -1 as 0xFFFFFFFF.
void lf_encodeNumber(ByteWriter &out, std::uint32_t type, double value) {
    switch (type) {
    case typeInt32:
        out.u32(static_cast<std::uint32_t>(lf_toInt<std::int32_t>(value)));
        break;
    case typeInt64:
        out.i64(lf_toInt<std::int64_t>(value));
        break;
    case typeFloat32:
        out.f32(static_cast<float>(value));
        break;
    default:
        out.f64(value);
        break;
    }
}

} // namespace

// Checks the name, then the type, then the unit, and reports the first that fails. The index
// counts the client's parameters from 1 with the definition id as the first, so name is 2, unit 3
// and type 4.
DatumResolution gf_resolveDatum(std::string_view name, std::string_view unit, std::uint32_t type,
                                std::uint32_t datumId) {
    const auto key = lf_normalised(name, true);
    const auto variable = std::find_if(std::begin(datumTable), std::end(datumTable),
                                       [&](const DatumSpec &candidate) { return candidate.name == key; });
    if (variable == std::end(datumTable)) return {std::nullopt, excNameUnrecognized, 2};
    DatumItem item{std::string(name), std::string(unit), type, datumId, &*variable, 1};
    // Text variables ignore the unit and keep the factor 1.
    if (variable->dimension == Dimension::Text) {
        if (!lf_isTextType(type)) return {std::nullopt, excInvalidDataType, 4};
        return {item, 0, 0};
    }
    if (!lf_isNumericType(type)) return {std::nullopt, excInvalidDataType, 4};
    const UnitSpec *requested = lf_findUnit(unit);
    const UnitSpec *native = lf_findUnit(variable->nativeUnit);
    if (requested == nullptr || requested->dimension != variable->dimension)
        return {std::nullopt, excNameUnrecognized, 3};
    // Goes through the base unit: feet to metres is 0.3048 / 1, so 1000 ft is sent as 304.8.
    item.factor = native->toBase / requested->toBase;
    return {item, 0, 0};
}

std::string gf_encodeRecord(const std::vector<DatumItem> &items, const SimObject &object, std::int64_t zuluEpoch,
                            bool tagged) {
    ByteWriter out;
    for (const auto &item : items) {
        if (tagged) out.u32(item.datumId);
        if (item.variable->getText != nullptr) {
            const auto text = item.variable->getText(object);
            if (item.type == typeStringV) {
                const auto latin1 = gf_utf8ToLatin1(text);
                // Adds one to four zero bytes, so the text is always terminated and its size is a
                // multiple of 4: 5 bytes get 3 more, while 4 bytes get 4 more.
                out.bytes(latin1).bytes(std::string(4 - latin1.size() % 4, '\0'));
            } else {
                out.text(text, lf_itemSize(item.type));
            }
        } else {
            lf_encodeNumber(out, item.type, item.variable->get(object, zuluEpoch) * item.factor);
        }
    }
    return std::move(out.data());
}

// Works in two passes: all values are decoded and the length is checked before the first setter
// runs, which is why a refused record leaves the object as it was.
bool gf_applyRecord(const std::vector<DatumItem> &items, std::string_view record, SimObject &object) {
    const PacketReader reader(record);
    std::vector<std::pair<const DatumItem *, double>> values;
    std::size_t offset = 0;
    for (const auto &item : items) {
        std::size_t size = lf_itemSize(item.type);
        if (item.type == typeStringV) {
            const auto end = record.find('\0', offset);
            if (end == std::string_view::npos) return false;
            size = end - offset + 1;
        }
        // Has to precede the reads below, which would otherwise go past the end of a short record.
        if (offset + size > record.size()) return false;
        switch (item.type) {
        case typeInt32:
            values.emplace_back(&item, reader.i32(offset));
            break;
        case typeInt64:
            // The low 32 bits come first. They are joined as unsigned and then read as signed; as
            // a double the result is exact up to 2^53.
            values.emplace_back(&item, static_cast<double>(static_cast<std::int64_t>(
                                           reader.u32(offset) | (std::uint64_t{reader.u32(offset + 4)} << 32))));
            break;
        case typeFloat32:
            values.emplace_back(&item, reader.f32(offset));
            break;
        case typeFloat64:
            values.emplace_back(&item, reader.f64(offset));
            break;
        default:
            break; // texts are read only
        }
        offset += size;
    }
    // Surplus bytes refuse the record too, as they show that the client's layout differs from the
    // definition.
    if (offset != record.size()) return false;
    // Values for read-only variables are dropped without an error. If a variable occurs twice, the
    // later item wins. Dividing undoes the encoding factor: 304.8 m / 0.3048 is 1000 ft.
    for (const auto &[item, value] : values)
        if (item->variable->set != nullptr) item->variable->set(object, value / item->factor);
    return true;
}

} // namespace ozk::simstandin
