// What the stand-in does with each client packet, following the server behaviour SimConnect clients
// expect: no reply on success, an EXCEPTION naming the packet id on failure.
#include "standins/simulator/session.h"
#include "standins/simulator/sim_server.h"

#include "platform/paths.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <type_traits>
#include <variant>

namespace ozk::simstandin {

namespace {

// The fields of one packet after its header, decoded by the layout of its function.
class Args {
public:
    using Value = std::variant<std::uint32_t, std::int32_t, double, std::string>;

    // In these accessors k is the position of a field in the layout string, from 0. A position
    // beyond the fields or a type that differs from the layout letter throws, so the handlers'
    // indices have to follow the table in Handlers::find. Fields of letter f are read with d().
    std::uint32_t u(std::size_t k) const { return std::get<std::uint32_t>(values_.at(k)); }
    std::int32_t i(std::size_t k) const { return std::get<std::int32_t>(values_.at(k)); }
    double d(std::size_t k) const { return std::get<double>(values_.at(k)); }
    const std::string &s(std::size_t k) const { return std::get<std::string>(values_.at(k)); }
    std::string_view rest() const { return rest_; }

    // Layout letters: u u32, i i32, f f32, d f64, sN text of N bytes, b the rest of the packet.
    // False when the packet's size does not fit the layout.
    bool parse(std::string_view layout, const PacketReader &reader) {
        std::size_t offset = clientHeaderSize;
        for (std::size_t k = 0; k < layout.size(); ++k) {
            const char kind = layout[k];
            std::size_t size = 4;
            if (kind == 'd') size = 8;
            if (kind == 's') {
                size = 0;
                // Reads the digits after the s: "s256" builds 2, 25, 256. It stops with k on the
                // last digit, so the outer loop goes on with the next letter.
                while (k + 1 < layout.size() && std::isdigit(static_cast<unsigned char>(layout[k + 1])))
                    size = size * 10 + static_cast<std::size_t>(layout[++k] - '0');
            }
            if (kind == 'b') {
                // A view into the packet, valid only while the packet's bytes are. The earlier
                // fields were checked against the size, so offset is at most the end and the rest
                // may be empty. Nothing after a b is parsed.
                rest_ = reader.raw().substr(offset);
                text_ += fmt::format("{}[{} bytes]", text_.empty() ? "" : ", ", rest_.size());
                return true;
            }
            // Checked before each read. On false, the fields decoded so far remain in the object,
            // so the caller must not use it.
            if (offset + size > reader.size()) return false;
            switch (kind) {
            case 'u':
                values_.emplace_back(reader.u32(offset));
                break;
            case 'i':
                values_.emplace_back(reader.i32(offset));
                break;
            case 'f':
                // Widened to double, so that Value needs no float of its own.
                values_.emplace_back(static_cast<double>(reader.f32(offset)));
                break;
            case 'd':
                values_.emplace_back(reader.f64(offset));
                break;
            default:
                values_.emplace_back(reader.text(offset, size));
                break;
            }
            if (!text_.empty()) text_ += ", ";
            std::visit(
                [&](const auto &value) {
                    if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>)
                        text_ += fmt::format("\"{}\"", value);
                    else
                        text_ += fmt::format("{}", value);
                },
                values_.back());
            offset += size;
        }
        // Surplus bytes fail as well; only a layout ending in b takes a variable length.
        return offset == reader.size();
    }

    // The decoded fields as one line for the call log, separated by commas and with texts in
    // quotes, such as 7, "GEAR_SET".
    const std::string &text() const { return text_; }

private:
    std::vector<Value> values_;
    std::string_view rest_;
    std::string text_;
};

std::string lf_upper(std::string_view text) {
    std::string out(text);
    for (auto &c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The position in this list is the event kind that subscribe() stores and compares with constants
// such as sysSim, so the order has to agree with those constants.
constexpr std::string_view systemEventNames[] = {"SIM",          "OBJECTADDED", "OBJECTREMOVED", "POSITIONCHANGED",
                                                 "FLIGHTLOADED", "FRAME"};

// Great-circle distance in metres; one nautical mile is one minute of arc.
double lf_distanceM(const SimObject &a, const SimObject &b) {
    constexpr double rad = std::numbers::pi / 180;
    const double dlat = (b.latitudeDeg - a.latitudeDeg) * rad;
    const double dlon = (b.longitudeDeg - a.longitudeDeg) * rad;
    const double h = std::pow(std::sin(dlat / 2), 2) +
                     std::cos(a.latitudeDeg * rad) * std::cos(b.latitudeDeg * rad) * std::pow(std::sin(dlon / 2), 2);
    // Rounding can lift h slightly above 1 for opposite points of the globe, and asin would then
    // return NaN; min prevents that. One degree of arc gives 60 * 1852 = 111120 m. Altitude plays
    // no part.
    return 2 * std::asin(std::sqrt(std::min(1.0, h))) / rad * 60 * 1852;
}

// The simulator opens flight plans on its own machine: a Windows path resolves inside the Wine
// prefix, and the extension may be left out.
bool lf_flightPlanExists(std::string_view path) {
    // The overloads with an error code turn an unreadable path into "does not exist" instead of an
    // exception. For "trip" the second attempt looks for "trip.pln"; a name that already ends in
    // .pln, in any case, gets no second attempt.
    const std::filesystem::path local = paths::localPath(path);
    std::error_code error;
    if (std::filesystem::is_regular_file(local, error)) return true;
    return lf_upper(local.extension().string()) != ".PLN" &&
           std::filesystem::is_regular_file(local.string() + ".pln", error);
}

// The event is recorded first, with the client's spelling, even if nothing below knows it.
// Matching ignores case, and an unknown name changes no other state.
void lf_applyEvent(SimObject &object, const std::string &name, std::int32_t data) {
    object.events.push_back({name, data});
    const auto key = lf_upper(name);
    const std::pair<std::string_view, std::uint32_t> lights[] = {
        {"NAV_LIGHTS_SET", lightNav},     {"BEACON_LIGHTS_SET", lightBeacon}, {"LANDING_LIGHTS_SET", lightLanding},
        {"TAXI_LIGHTS_SET", lightTaxi},   {"STROBES_SET", lightStrobe},       {"LOGO_LIGHTS_SET", lightLogo},
        {"CABIN_LIGHTS_SET", lightCabin},
    };
    // Nonzero data sets the light's bit and zero clears it; the other bits stay as they are.
    for (const auto &[lightEvent, bit] : lights)
        if (key == lightEvent) object.lightStates = data != 0 ? object.lightStates | bit : object.lightStates & ~bit;
    // Flips each light by itself and ignores data: lights that are on go off while the others come
    // on.
    if (key == "ALL_LIGHTS_TOGGLE") object.lightStates ^= lightAll;
    if (key == "FREEZE_LATITUDE_LONGITUDE_SET") object.frozenLatLon = data != 0;
    if (key == "FREEZE_ALTITUDE_SET") object.frozenAltitude = data != 0;
    if (key == "FREEZE_ATTITUDE_SET") object.frozenAttitude = data != 0;
    if (key == "ENGINE_AUTO_START") object.enginesRunning = true;
    if (key == "ENGINE_AUTO_SHUTDOWN") object.enginesRunning = false;
    if (key == "FLAPS_SET") object.flaps = data;
    if (key == "GEAR_SET") object.gearDown = data != 0;
    // The range 0 to 16383 maps to 0 to 100 percent, so 16383 gives 100. Multiplying by 100.0
    // makes this floating-point arithmetic and avoids an integer division.
    if (key == "SPOILERS_SET") object.spoilersPercent = data * 100.0 / 16383;
    if (key == "THROTTLE_SET") object.throttle1Percent = object.throttle2Percent = data * 100.0 / 16383;
}

} // namespace

// The handlers run from SimServer::handlePacket, which has already matched the packet to its
// layout and, except for open, made sure that the session is opened. They can therefore read their
// fields directly and check only the meaning of the values.
struct Handlers {
    // Holds references to objects of the running handlePacket call, so a handler must not keep it.
    struct Call {
        SimServer &server;
        Session &session;
        const Args &args;
        std::uint32_t packetId;
        std::uint32_t version;

        // The index is the layout position plus 1, so a.u(0) is parameter 1; unusedId stands for a
        // failure that no single parameter caused.
        void fail(std::uint32_t code, std::uint32_t index) const {
            server.sendTo(session, gf_exceptionMessage(code, packetId, index));
        }
    };
    using Handler = void (*)(const Call &);

    struct Entry {
        Fn function;
        std::string_view layout;
        Handler handler;
    };

    static const Entry *find(std::uint32_t function);

    static void open(const Call &c) {
        const auto &a = c.args;
        // A second Open is refused and leaves the session's name and opened state alone.
        if (c.session.opened) return c.fail(excIllegalOperation, unusedId);
        // The version in the packet header must agree with the one in the fields: header version 2
        // goes with 0.0, versions 3 and 4 with 10.0.
        const std::uint32_t expectedMajor = c.version == 2 ? 0 : 10;
        if (c.version < 2 || c.version > 4 || a.u(3) != expectedMajor || a.u(4) != 0)
            return c.fail(excVersionMismatch, unusedId);
        c.session.opened = true;
        c.session.appName = a.s(0);
        const auto &options = c.server.options_;
        c.server.sendTo(c.session, gf_openMessage(options.appName, options.appVersion, options.simConnectVersion));
    }

    static void mapEvent(const Call &c) {
        // emplace does not overwrite, so after the exception the id still maps to its first event
        // name.
        if (!c.session.mappedEvents.emplace(c.args.u(0), c.args.s(1)).second) c.fail(excEventIdDuplicate, 1);
    }

    static void transmitEvent(const Call &c) {
        const auto &a = c.args;
        SimObject *object = c.server.findObject(a.u(0));
        if (object == nullptr) return c.fail(excUnrecognizedId, 1);
        const auto mapped = c.session.mappedEvents.find(a.u(1));
        if (mapped == c.session.mappedEvents.end()) return c.fail(excUnrecognizedId, 2);
        lf_applyEvent(*object, mapped->second, a.i(2));
        // The event comes back once for each of this session's groups that contain it, and not at
        // all if none does. Other sessions get no message from here.
        for (const auto &[groupId, group] : c.session.groups)
            if (group.events.contains(a.u(1)))
                c.server.sendTo(c.session, gf_eventMessage(groupId, a.u(1), static_cast<std::uint32_t>(a.i(2))));
    }

    static void addToGroup(const Call &c) {
        // Naming an unknown group creates it. An event may be in several groups, but a second
        // entry in the same group is refused and the first one's flag stays.
        auto &group = c.session.groups[c.args.u(0)];
        if (!group.events.emplace(c.args.u(1), c.args.u(2) != 0).second) c.fail(excEventIdDuplicate, 2);
    }

    static void removeFromGroup(const Call &c) {
        // Uses find, not the [] of addToGroup, because removing from an unknown group must fail
        // rather than create it.
        const auto group = c.session.groups.find(c.args.u(0));
        if (group == c.session.groups.end()) return c.fail(excUnrecognizedId, 1);
        if (group->second.events.erase(c.args.u(1)) == 0) c.fail(excUnrecognizedId, 2);
    }

    static void setGroupPriority(const Call &c) { c.session.groups[c.args.u(0)].priority = c.args.u(1); }

    static void clearGroup(const Call &c) {
        if (c.session.groups.erase(c.args.u(0)) == 0) c.fail(excUnrecognizedId, 1);
    }

    static void addToDefinition(const Call &c) {
        const auto &a = c.args;
        const auto &unknown = c.server.options_.unknownVariables;
        // The configured names come before the variable table, so that a variable the table does
        // know can be made to fail.
        if (std::any_of(unknown.begin(), unknown.end(),
                        [&](const std::string &name) { return lf_upper(name) == lf_upper(a.s(1)); }))
            return c.fail(excNameUnrecognized, 2);
        auto resolved = gf_resolveDatum(a.s(1), a.s(2), a.u(3), a.u(5));
        if (!resolved.item) return c.fail(resolved.code, resolved.index);
        // Appending fixes the item's place in the record. The definition comes into being with its
        // first accepted item; a refused item neither creates nor changes one.
        c.session.definitions[a.u(0)].push_back(std::move(*resolved.item));
    }

    static void clearDefinition(const Call &c) {
        if (c.session.definitions.erase(c.args.u(0)) == 0) return c.fail(excUnrecognizedId, 1);
        // Requests end with their definition. If one stayed, a new definition under the same id,
        // made before the next period, would feed it records of another layout.
        std::erase_if(c.session.requests, [&](const auto &entry) { return entry.second.defineId == c.args.u(0); });
    }

    static void requestData(const Call &c) {
        const auto &a = c.args;
        if (!c.session.definitions.contains(a.u(1))) return c.fail(excUnrecognizedId, 2);
        // Relies on periodSecond being the highest period code.
        if (a.u(3) > periodSecond) return c.fail(excInvalidEnum, 4);
        // Cancels the request. An id without a request is no error, and the object id is not
        // looked at.
        if (a.u(3) == periodNever) {
            c.session.requests.erase(a.u(0));
            return;
        }
        const SimObject *object = c.server.findObject(a.u(2));
        if (object == nullptr) return c.fail(excUnrecognizedId, 3);
        // Starting from a fresh DataRequest resets the period count, the sent count and the last
        // record when a client reuses a request id.
        auto &stored = c.session.requests[a.u(0)] = DataRequest{};
        stored.requestId = a.u(0);
        stored.defineId = a.u(1);
        stored.objectId = object->id;
        stored.period = a.u(3);
        stored.flags = a.u(4);
        stored.origin = a.u(5);
        stored.interval = a.u(6);
        stored.limit = a.u(7);
        // These two periods get their first turn at once, which counts as period 0; other periods
        // wait for serveDataRequests. When tick() reports the end, erasing destroys stored, so it
        // must not be used afterwards.
        if (stored.period == periodOnce || stored.period == periodSecond) {
            if (tick(c.server, c.session, stored)) c.session.requests.erase(a.u(0));
        }
    }

    static void requestDataByType(const Call &c) {
        const auto &a = c.args;
        const auto definition = c.session.definitions.find(a.u(1));
        if (definition == c.session.definitions.end()) return c.fail(excUnrecognizedId, 2);
        if (a.u(2) > 200000) return c.fail(excOutOfBounds, 3);
        // Has to come before the cast, which would otherwise yield a kind outside the enumeration.
        if (a.u(3) > static_cast<std::uint32_t>(ObjectKind::Ground)) return c.fail(excInvalidEnum, 4);
        const auto type = static_cast<ObjectKind>(a.u(3));
        const SimObject &user = c.server.user_;
        std::vector<const SimObject *> found;
        // The user aircraft is listed first and regardless of the radius. With radius 0 no other
        // object is added, so type All then finds the user alone.
        if (type == ObjectKind::User || type == ObjectKind::All || type == user.kind) found.push_back(&user);
        if (type != ObjectKind::User && a.u(2) > 0) {
            for (const auto &[id, object] : c.server.objects_)
                if ((type == ObjectKind::All || type == object.kind) && lf_distanceM(user, object) <= a.u(2))
                    found.push_back(&object);
        }
        // One message for each object, numbered from 1 along with the total: three objects give 1
        // of 3, 2 of 3 and 3 of 3. If nothing was found, no message is sent.
        for (std::size_t k = 0; k < found.size(); ++k) {
            const auto record = gf_encodeRecord(definition->second, *found[k], c.server.zulu_, false);
            const DataHeader header{a.u(0),
                                    found[k]->id,
                                    a.u(1),
                                    0,
                                    static_cast<std::uint32_t>(k + 1),
                                    static_cast<std::uint32_t>(found.size()),
                                    static_cast<std::uint32_t>(definition->second.size())};
            c.server.sendTo(c.session, gf_dataMessage(recvSimObjectDataByType, header, record));
        }
    }

    static void setData(const Call &c) {
        const auto &a = c.args;
        const auto definition = c.session.definitions.find(a.u(0));
        if (definition == c.session.definitions.end()) return c.fail(excUnrecognizedId, 1);
        SimObject *object = c.server.findObject(a.u(1));
        if (object == nullptr) return c.fail(excUnrecognizedId, 2);
        if (a.u(2) != 0) return c.fail(excError, 3); // tagged sets are not served
        // A count of 0 is taken as 1. The data has to be exactly count times unit bytes: 3 records
        // of 24 bytes need 72.
        const std::size_t count = std::max<std::uint32_t>(a.u(3), 1);
        const std::size_t unit = a.u(4);
        const auto data = a.rest();
        if (unit == 0 || count * unit != data.size()) return c.fail(excInvalidDataSize, 5);
        // The records go into a copy that replaces the object only when all have fitted, so a bad
        // second record also undoes the first. They apply in turn, and the last value of a
        // variable remains.
        SimObject changed = *object;
        for (std::size_t k = 0; k < count; ++k)
            if (!gf_applyRecord(definition->second, data.substr(k * unit, unit), changed))
                return c.fail(excInvalidDataSize, 6);
        *object = std::move(changed);
        // Rises once for each accepted packet, whatever the number of records or the variables
        // set.
        ++object->positionSets;
    }

    static void subscribe(const Call &c) {
        const auto name = lf_upper(c.args.s(1));
        const auto known = std::find(std::begin(systemEventNames), std::end(systemEventNames), name);
        if (known == std::end(systemEventNames)) return c.fail(excNameUnrecognized, 2);
        const auto kind = static_cast<std::uint32_t>(known - std::begin(systemEventNames));
        // Subscriptions are keyed by the client's event id. One system event may thus be
        // subscribed under several ids, but an id serves only one subscription.
        if (!c.session.subscriptions.emplace(c.args.u(0), kind).second) return c.fail(excAlreadySubscribed, 1);
        // A client that subscribes while a flight is already running is told so at once.
        if (kind == sysSim && c.server.flightRunning_)
            c.server.sendTo(c.session, gf_eventMessage(systemGroup, c.args.u(0), 1));
    }

    static void unsubscribe(const Call &c) {
        if (c.session.subscriptions.erase(c.args.u(0)) == 0) c.fail(excUnrecognizedId, 1);
    }

    static void createAircraft(const Call &c) {
        const auto &a = c.args;
        auto &server = c.server;
        const auto &title = a.s(0);
        // Without a list of titles every title counts as installed; with one, the comparison
        // ignores case.
        const bool installed =
            !server.installedTitles_ ||
            std::any_of(server.installedTitles_->begin(), server.installedTitles_->end(),
                        [&](const std::string &known) { return lf_upper(known) == lf_upper(title); });
        // The limits themselves are allowed. NaN fails both comparisons and so is refused too.
        const bool placeable = std::abs(a.d(2)) <= 90 && std::abs(a.d(3)) <= 180;
        if (server.refusals_ > 0 || title.empty() || !installed || !placeable) {
            // Each refused creation uses up one pending refusal, even if the title or the position
            // would have been refused anyway.
            if (server.refusals_ > 0) --server.refusals_;
            return c.fail(excCreateObjectFailed, 1);
        }
        SimObject object;
        // Taken only after all checks, so a refused creation uses up no id.
        object.id = server.nextObjectId_++;
        object.title = title;
        object.atcId = a.s(1);
        object.latitudeDeg = a.d(2);
        object.longitudeDeg = a.d(3);
        object.altitudeFt = a.d(4);
        object.pitchDeg = a.d(5);
        object.bankDeg = a.d(6);
        object.headingDeg = a.d(7);
        object.groundAltitudeFt = server.user_.groundAltitudeFt;
        object.staticCgFt = server.options_.aiStaticCgFt;
        object.staticPitchDeg = server.options_.aiStaticPitchDeg;
        // On the ground the packet's altitude is replaced: ground at 1000 ft and a static CG
        // height of 5 ft give 1005 ft.
        if (a.u(8) != 0) object.altitudeFt = object.groundAltitudeFt + object.staticCgFt;
        // The value -1 stands for 250 knots; other negative speeds become 0.
        object.airspeedKt = a.i(9) == -1 ? 250 : std::max(0, a.i(9));
        object.createdBy = c.session.index;
        const auto &created = server.objects_.emplace(object.id, std::move(object)).first->second;
        // The creator is sent its new id before the added event goes out, so it can recognise the
        // object in that event.
        server.sendTo(c.session, gf_assignedIdMessage(a.u(10), created.id));
        server.sendObjectAddRemove(sysObjectAdded, created);
    }

    // The AI object an AI operation names, or an exception for the user aircraft and unknown ids.
    static SimObject *aiObject(const Call &c, std::uint32_t id) {
        // On null the exception has already been sent, so callers just return; a second fail()
        // would answer the packet twice.
        SimObject *object = c.server.findObject(id);
        if (object == nullptr)
            c.fail(excUnrecognizedId, 1);
        else if (object == &c.server.user_)
            c.fail(excOperationInvalidForObjectType, 1);
        return object == &c.server.user_ ? nullptr : object;
    }

    static void releaseControl(const Call &c) {
        if (SimObject *object = aiObject(c, c.args.u(0))) object->released = true;
    }

    static void removeObject(const Call &c) {
        if (const SimObject *object = aiObject(c, c.args.u(0))) c.server.eraseObject(object->id);
    }

    static void setFlightPlan(const Call &c) {
        SimObject *object = aiObject(c, c.args.u(0));
        if (object == nullptr) return;
        // A missing plan leaves the earlier path in place. The path is stored as the client wrote
        // it, not in its local form.
        if (!lf_flightPlanExists(c.args.s(1))) return c.fail(excLoadFlightplanFailed, 2);
        object->flightPlanPath = c.args.s(1);
    }

    // One period of a data request: sends its record when due; true when the request is finished.
    static bool tick(SimServer &server, Session &session, DataRequest &request) {
        const SimObject *object = server.findObject(request.objectId);
        const auto definition = session.definitions.find(request.defineId);
        // A request whose object or definition has gone ends without an exception.
        if (object == nullptr || definition == session.definitions.end()) return true;
        // Counts every period, including those skipped below, because origin and interval are
        // measured in periods.
        const std::uint32_t seen = request.periodsSeen++;
        // Skips the first origin periods and then serves one in interval + 1: origin 2 with
        // interval 3 sends at periods 2, 6 and 10. The 64-bit sum keeps the largest interval from
        // wrapping to 0, which would divide by zero. A one-time request ignores both values.
        if (request.period != periodOnce &&
            (seen < request.origin || (seen - request.origin) % (std::uint64_t{request.interval} + 1) != 0))
            return false;
        auto record = gf_encodeRecord(definition->second, *object, server.zulu_, request.flags & dataFlagTagged);
        // With the changed flag, the first record always goes out and later ones only if their
        // bytes differ. A change that is lost in encoding, such as a fraction in an integer item,
        // does not count.
        if (!(request.flags & dataFlagChanged) || request.sent == 0 || record != request.lastRecord) {
            const DataHeader header{request.requestId,
                                    object->id,
                                    request.defineId,
                                    request.flags,
                                    1,
                                    1,
                                    static_cast<std::uint32_t>(definition->second.size())};
            server.sendTo(session, gf_dataMessage(recvSimObjectData, header, record));
            ++request.sent;
            request.lastRecord = std::move(record);
        }
        // The limit counts records sent, not periods, so unchanged periods do not use it up; 0
        // means no limit.
        return request.period == periodOnce || (request.limit != 0 && request.sent >= request.limit);
    }
};

// Ties each function to its layout and handler. The handlers address fields by position in these
// strings, so a change to a layout must be matched by the indices in its handler. An unknown
// function gives null.
const Handlers::Entry *Handlers::find(std::uint32_t function) {
    static const Entry table[] = {
        {Fn::Open, "s256uuuuuu", open},
        {Fn::MapClientEventToSimEvent, "us256", mapEvent},
        {Fn::TransmitClientEvent, "uuiuu", transmitEvent},
        {Fn::AddClientEventToNotificationGroup, "uuu", addToGroup},
        {Fn::RemoveClientEvent, "uu", removeFromGroup},
        {Fn::SetNotificationGroupPriority, "uu", setGroupPriority},
        {Fn::ClearNotificationGroup, "u", clearGroup},
        {Fn::AddToDataDefinition, "us256s256ufu", addToDefinition},
        {Fn::ClearDataDefinition, "u", clearDefinition},
        {Fn::RequestDataOnSimObject, "uuuuuuuu", requestData},
        {Fn::RequestDataOnSimObjectType, "uuuu", requestDataByType},
        {Fn::SetDataOnSimObject, "uuuuub", setData},
        {Fn::SubscribeToSystemEvent, "us256", subscribe},
        {Fn::UnsubscribeFromSystemEvent, "u", unsubscribe},
        {Fn::AICreateNonATCAircraft, "s256s12dddddduiu", createAircraft},
        {Fn::AIReleaseControl, "uu", releaseControl},
        {Fn::AIRemoveObject, "uu", removeObject},
        {Fn::AISetAircraftFlightPlan, "us260u", setFlightPlan},
    };
    for (const auto &entry : table)
        if (static_cast<std::uint32_t>(entry.function) == function) return &entry;
    return nullptr;
}

// Needs at least the first 16 bytes of the header, as it reads fields at offsets 4, 8 and 12. The
// checks run in a fixed order: known function, size, opened session, prepared failure, and the
// first that fails sends the only reply.
void SimServer::handlePacket(Session &session, std::string_view packet) {
    const PacketReader reader(packet);
    const std::uint32_t type = reader.u32(8);
    const std::uint32_t packetId = reader.u32(12);
    // A client packet has the top four bits of its type set: 0xF0000004 is function 4. A type
    // without them is looked up as function 0.
    const std::uint32_t function = (type & 0xF0000000) == 0xF0000000 ? type & 0x0FFFFFFF : 0;
    const Handlers::Entry *entry = Handlers::find(function);
    Args args;
    const bool fits = entry != nullptr && args.parse(entry->layout, reader);
    // Logged before the checks, so refused packets appear as well, with their size in place of
    // fields that could not be decoded.
    logCall(session, packetId, functionName(function), fits ? args.text() : fmt::format("[{} bytes]", packet.size()));
    const auto fail = [&](std::uint32_t code) { sendTo(session, gf_exceptionMessage(code, packetId, unusedId)); };
    if (entry == nullptr) return fail(excError);
    if (!fits) return fail(excSizeMismatch);
    if (!session.opened && entry->function != Fn::Open) return fail(excUnopened);
    // A prepared failure holds an exception code and the number of times left. It comes after the
    // other checks, so a malformed or early packet does not use one up; at zero the entry stays
    // without effect.
    const auto failure = failures_.find(function);
    if (failure != failures_.end() && failure->second.second > 0) {
        --failure->second.second;
        return fail(failure->second.first);
    }
    entry->handler(Handlers::Call{*this, session, args, packetId, reader.u32(4)});
}

void SimServer::serveDataRequests(std::uint32_t period) {
    for (const auto &session : sessions_) {
        auto &requests = session->requests;
        for (auto request = requests.begin(); request != requests.end();) {
            // The period is compared first, so tick() neither counts nor sends for requests of
            // another period.
            const bool finished = request->second.period == period && Handlers::tick(*this, *session, request->second);
            // erase returns the next entry; advancing the erased iterator instead would be
            // undefined.
            request = finished ? requests.erase(request) : std::next(request);
        }
    }
}

} // namespace ozk::simstandin
