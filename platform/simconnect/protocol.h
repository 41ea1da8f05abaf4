// SimConnect's wire format, protocol version 4: the client's packets, the splitting of a byte stream
// into packets, and the checks that make a server message safe to hand to the program.
#pragma once

#include "platform/simconnect/simconnect.h"

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ozk {

inline constexpr DWORD simConnectProtocolVersion = 4;
inline constexpr DWORD clientHeaderSize = 16;
inline constexpr DWORD serverHeaderSize = 12;

// Function numbers of the client's packets (the packet type is 0xF0000000 | number).
enum class ScFunction : DWORD {
    Open = 0x01,
    MapClientEventToSimEvent = 0x04,
    TransmitClientEvent = 0x05,
    AddClientEventToNotificationGroup = 0x07,
    SetNotificationGroupPriority = 0x09,
    AddToDataDefinition = 0x0C,
    ClearDataDefinition = 0x0D,
    RequestDataOnSimObject = 0x0E,
    RequestDataOnSimObjectType = 0x0F,
    SetDataOnSimObject = 0x10,
    SubscribeToSystemEvent = 0x17,
    UnsubscribeFromSystemEvent = 0x18,
    AICreateNonATCAircraft = 0x29,
    AIReleaseControl = 0x2B,
    AIRemoveObject = 0x2C,
    AISetAircraftFlightPlan = 0x2D,
};

// Appends one client packet to a byte string: the header first, then the fields in call order;
// finish() writes the total size into the header.
class ScPacketBuilder {
public:
    ScPacketBuilder(std::string &out, ScFunction function, DWORD packetId);
    ScPacketBuilder &u32(DWORD value);
    ScPacketBuilder &f32(float value);
    ScPacketBuilder &f64(double value);
    // A fixed text field: the bytes cut to field - 1, then zeros up to the field's size.
    ScPacketBuilder &text(const char *value, std::size_t field);
    ScPacketBuilder &bytes(const void *data, std::size_t size);
    void finish();

private:
    std::string &out_;
    std::size_t start_;
};

// The Open packet (296 bytes) announcing protocol 4 and SimConnect 10.0.61259.0.
void gf_appendOpenPacket(std::string &out, const char *name, DWORD packetId);

// Bytes an item of the type takes in a record; 0 for STRINGV (variable) and for invalid types.
std::size_t gf_dataTypeSize(SIMCONNECT_DATATYPE type);
bool gf_isValidDataType(DWORD type);

// One item of a data definition as the client added it: its type, and the packet that added it, by
// which a refusal of the server names it.
struct ScDataItem {
    SIMCONNECT_DATATYPE type = SIMCONNECT_DATATYPE_INVALID;
    DWORD packetId = 0;
    std::string datum;
};
// The items of each data definition made on a connection, in the order they were added.
using ScDefinitions = std::map<SIMCONNECT_DATA_DEFINITION_ID, std::vector<ScDataItem>>;

// The server leaves an item it refused out of the definition's records; so does the client: for an
// EXCEPTION message (checked by gf_prepareServerMessage) whose send id is the packet of an item, that
// item is removed. Returns the log line for it; empty for any other message.
std::string gf_dropRefusedItem(const char *message, ScDefinitions &definitions);

enum class ScFrame { NeedMore, Packet, Broken };
// Looks at the start of a server byte stream: a complete packet (its size in packetSize), too few
// bytes yet, or a size field outside [12, SIMCONNECT_MAX_PACKET_SIZE].
ScFrame gf_nextServerPacket(std::string_view stream, DWORD &packetSize);

// Checks one complete server message (header included) and makes its text fields end in a NUL.
// False: the message is too short for its kind, or a data record does not fit its definition; it
// must not be delivered. Messages of kinds without a structure here pass unchanged.
bool gf_prepareServerMessage(char *message, DWORD size, const ScDefinitions &definitions);

} // namespace ozk
