/*
 * Builds the client's packets and vets what the server sends back. Outgoing fields are appended to
 * a caller's byte string, with the size patched in last. Incoming bytes are framed by
 * gf_nextServerPacket, and the whole message then goes through gf_prepareServerMessage before its
 * fields are read. The definitions map describes the layout of data records, so gf_dropRefusedItem
 * has to remove a refused item before later records are checked against it.
 */
#include "platform/simconnect/protocol.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace ozk {

namespace {

// Field offsets in server messages.
constexpr std::size_t idOffset = 8;
constexpr std::size_t applicationNameOffset = 12;
constexpr std::size_t fileNameOffset = 24;
// The 12-byte header, then the request id and the object id.
constexpr std::size_t defineIdOffset = 20;
constexpr std::size_t exceptionCodeOffset = 12;
constexpr std::size_t sendIdOffset = 16;

DWORD lf_readU32(const char *at) {
    DWORD value;
    // Copied rather than cast, since the bytes may lie at any alignment.
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Minimum size of each message kind with a structure of its own.
DWORD lf_minimumSize(DWORD id) {
    switch (id) {
    case SIMCONNECT_RECV_ID_EXCEPTION:
        return sizeof(SIMCONNECT_RECV_EXCEPTION);
    case SIMCONNECT_RECV_ID_OPEN:
        return sizeof(SIMCONNECT_RECV_OPEN);
    case SIMCONNECT_RECV_ID_EVENT:
        return sizeof(SIMCONNECT_RECV_EVENT);
    case SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE:
        return sizeof(SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE);
    case SIMCONNECT_RECV_ID_EVENT_FILENAME:
        return sizeof(SIMCONNECT_RECV_EVENT_FILENAME);
    case SIMCONNECT_RECV_ID_EVENT_FRAME:
        return sizeof(SIMCONNECT_RECV_EVENT_FRAME);
    case SIMCONNECT_RECV_ID_SIMOBJECT_DATA:
    case SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE:
        // Not sizeof, which is 44: the structure's last field, dwData, already overlays the first
        // 4 bytes of the record.
        return SIMCONNECT_SIMOBJECT_DATA_HEADER_SIZE;
    case SIMCONNECT_RECV_ID_ASSIGNED_OBJECT_ID:
        return sizeof(SIMCONNECT_RECV_ASSIGNED_OBJECT_ID);
    default:
        return serverHeaderSize;
    }
}

// Walks a record along its definition: every item must fit, every fixed text gets its final NUL,
// and a STRINGV item must hold a NUL (its zero padding up to a multiple of 4 is skipped).
bool lf_prepareRecord(char *record, std::size_t size, const std::vector<ScDataItem> &items) {
    // Never exceeds size, so size - at cannot wrap below zero.
    std::size_t at = 0;
    for (const auto &item : items) {
        const SIMCONNECT_DATATYPE type = item.type;
        if (type == SIMCONNECT_DATATYPE_STRINGV) {
            const void *nul = std::memchr(record + at, '\0', size - at);
            if (!nul) return false;
            at = static_cast<const char *>(nul) - record + 1;
            // Alignment counts from the record's start. With "abcd" at offset 0 the NUL is at 4,
            // at becomes 5, and zeros are skipped up to 8. A non-zero byte ends the skip early and
            // is taken as the next item's start.
            while (at % 4 != 0 && at < size && record[at] == '\0')
                ++at;
            continue;
        }
        const std::size_t length = gf_dataTypeSize(type);
        if (length > size - at) return false;
        // Relies on the fixed text types being consecutive in the enum, with STRINGV outside the
        // range.
        if (type >= SIMCONNECT_DATATYPE_STRING8 && type <= SIMCONNECT_DATATYPE_STRING260)
            record[at + length - 1] = '\0';
        at += length;
    }
    // Bytes left over after the last item are accepted.
    return true;
}

} // namespace

// The string may already hold earlier packets, so the start of this one is remembered as an
// offset, which stays valid when appending reallocates the string. The size goes in as 0 until
// finish() replaces it.
ScPacketBuilder::ScPacketBuilder(std::string &out, ScFunction function, DWORD packetId)
    : out_(out), start_(out.size()) {
    u32(0).u32(simConnectProtocolVersion).u32(0xF0000000u | static_cast<DWORD>(function)).u32(packetId);
}

ScPacketBuilder &ScPacketBuilder::u32(DWORD value) {
    return bytes(&value, sizeof value);
}
ScPacketBuilder &ScPacketBuilder::f32(float value) {
    return bytes(&value, sizeof value);
}
ScPacketBuilder &ScPacketBuilder::f64(double value) {
    return bytes(&value, sizeof value);
}

// With a field of 4, "abcdef" becomes "abc" and one zero. The field must be at least 1, or field -
// 1 wraps around.
ScPacketBuilder &ScPacketBuilder::text(const char *value, std::size_t field) {
    const std::size_t length = value ? strnlen(value, field - 1) : 0;
    out_.append(value ? value : "", length);
    out_.append(field - length, '\0');
    return *this;
}

ScPacketBuilder &ScPacketBuilder::bytes(const void *data, std::size_t size) {
    if (size > 0) out_.append(static_cast<const char *>(data), size);
    return *this;
}

// Call it after the last field: the size counts everything from this packet's start to the
// string's current end.
void ScPacketBuilder::finish() {
    const DWORD size = static_cast<DWORD>(out_.size() - start_);
    std::memcpy(out_.data() + start_, &size, sizeof size);
}

void gf_appendOpenPacket(std::string &out, const char *name, DWORD packetId) {
    // Sent through bytes(), because text() would stop at the leading zero.
    static constexpr char simulatorTag[4] = {0, 'X', 'S', 'F'};
    ScPacketBuilder(out, ScFunction::Open, packetId)
        .text(name, 256)
        .u32(0)
        .bytes(simulatorTag, sizeof simulatorTag)
        .u32(10)
        .u32(0)
        .u32(61259)
        .u32(0)
        .finish();
}

// Takes a plain DWORD, so a raw number can be checked before it is treated as the enum. Both end
// markers are excluded.
bool gf_isValidDataType(DWORD type) {
    return type > SIMCONNECT_DATATYPE_INVALID && type < SIMCONNECT_DATATYPE_MAX;
}

std::size_t gf_dataTypeSize(SIMCONNECT_DATATYPE type) {
    switch (type) {
    case SIMCONNECT_DATATYPE_INT32:
    case SIMCONNECT_DATATYPE_FLOAT32:
        return 4;
    case SIMCONNECT_DATATYPE_INT64:
    case SIMCONNECT_DATATYPE_FLOAT64:
    case SIMCONNECT_DATATYPE_STRING8:
        return 8;
    case SIMCONNECT_DATATYPE_STRING32:
        return 32;
    case SIMCONNECT_DATATYPE_STRING64:
        return 64;
    case SIMCONNECT_DATATYPE_STRING128:
        return 128;
    case SIMCONNECT_DATATYPE_STRING256:
        return 256;
    case SIMCONNECT_DATATYPE_STRING260:
        return 260;
    case SIMCONNECT_DATATYPE_INITPOSITION:
        return 56;
    case SIMCONNECT_DATATYPE_MARKERSTATE:
        return 68;
    case SIMCONNECT_DATATYPE_WAYPOINT:
        return 48;
    case SIMCONNECT_DATATYPE_LATLONALT:
    case SIMCONNECT_DATATYPE_XYZ:
        return 24;
    default:
        return 0;
    }
}

// A bad size is reported from the first 4 bytes, without waiting for the body: a size of 8 is
// Broken at once, while 24 with only 10 bytes present is NeedMore. With fewer than 4 bytes
// packetSize is left untouched.
ScFrame gf_nextServerPacket(std::string_view stream, DWORD &packetSize) {
    if (stream.size() < sizeof(DWORD)) return ScFrame::NeedMore;
    packetSize = lf_readU32(stream.data());
    if (packetSize < serverHeaderSize || packetSize > SIMCONNECT_MAX_PACKET_SIZE) return ScFrame::Broken;
    return stream.size() < packetSize ? ScFrame::NeedMore : ScFrame::Packet;
}

bool gf_prepareServerMessage(char *message, DWORD size, const ScDefinitions &definitions) {
    // Read before any size check, so the message must hold at least the 12-byte header, as a
    // packet framed by gf_nextServerPacket does.
    const DWORD id = lf_readU32(message + idOffset);
    if (size < lf_minimumSize(id)) return false;
    switch (id) {
    case SIMCONNECT_RECV_ID_OPEN:
        message[applicationNameOffset + 255] = '\0';
        return true;
    case SIMCONNECT_RECV_ID_EVENT_FILENAME:
        message[fileNameOffset + 259] = '\0';
        return true;
    case SIMCONNECT_RECV_ID_SIMOBJECT_DATA:
    case SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE: {
        const auto found = definitions.find(lf_readU32(message + defineIdOffset));
        // Without a definition the record's layout is unknown and cannot be checked.
        if (found == definitions.end()) return false;
        return lf_prepareRecord(message + SIMCONNECT_SIMOBJECT_DATA_HEADER_SIZE,
                                size - SIMCONNECT_SIMOBJECT_DATA_HEADER_SIZE, found->second);
    }
    default:
        return true;
    }
}

std::string gf_dropRefusedItem(const char *message, ScDefinitions &definitions) {
    if (lf_readU32(message + idOffset) != SIMCONNECT_RECV_ID_EXCEPTION) return {};
    const DWORD code = lf_readU32(message + exceptionCodeOffset);
    const DWORD sendId = lf_readU32(message + sendIdOffset);
    // Zero means the failed request is unknown, and it is also the default packetId of an item, so
    // it must not be searched for.
    if (sendId == 0) return {};
    for (auto &[defineId, items] : definitions) {
        const auto refused =
            std::find_if(items.begin(), items.end(), [&](const ScDataItem &item) { return item.packetId == sendId; });
        if (refused == items.end()) continue;
        // The text is built before the erase, which invalidates the iterator it reads from.
        std::string line = fmt::format("SimConnect exception {}: item \"{}\" of data definition {} refused, its "
                                       "records come without it",
                                       code, refused->datum, defineId);
        items.erase(refused);
        return line;
    }
    return {};
}

} // namespace ozk
