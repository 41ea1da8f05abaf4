// The bytes of SimConnect protocol version 4 as the server side sees them: numbers of the client's
// functions, the server's message builders and a reader for client packets.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ozk::simstandin {

inline constexpr std::uint32_t wireVersion = 4;
inline constexpr std::size_t clientHeaderSize = 16;
inline constexpr std::size_t maxPacketSize = 65536;
inline constexpr std::uint32_t unusedId = 0xFFFFFFFF;
inline constexpr std::uint32_t systemGroup = 0xFFFFFFFF;

// Function numbers of client packets (the low bits of the packet type word).
enum class Fn : std::uint32_t {
    Open = 0x01,
    MapClientEventToSimEvent = 0x04,
    TransmitClientEvent = 0x05,
    AddClientEventToNotificationGroup = 0x07,
    RemoveClientEvent = 0x08,
    SetNotificationGroupPriority = 0x09,
    ClearNotificationGroup = 0x0A,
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

// The function's name as the client library publishes it, or "0x.." for a function the stand-in does not serve.
std::string functionName(std::uint32_t number);

enum RecvId : std::uint32_t {
    recvException = 1,
    recvOpen = 2,
    recvQuit = 3,
    recvEvent = 4,
    recvEventObjectAddRemove = 5,
    recvEventFilename = 6,
    recvEventFrame = 7,
    recvSimObjectData = 8,
    recvSimObjectDataByType = 9,
    recvAssignedObjectId = 12,
};

enum ExceptionCode : std::uint32_t {
    excError = 1,
    excSizeMismatch = 2,
    excUnrecognizedId = 3,
    excUnopened = 4,
    excVersionMismatch = 5,
    excNameUnrecognized = 7,
    excEventIdDuplicate = 9,
    excInvalidDataType = 18,
    excInvalidDataSize = 19,
    excCreateObjectFailed = 22,
    excLoadFlightplanFailed = 23,
    excOperationInvalidForObjectType = 24,
    excIllegalOperation = 25,
    excAlreadySubscribed = 26,
    excInvalidEnum = 27,
    excOutOfBounds = 31,
};

enum DataType : std::uint32_t {
    typeInt32 = 1,
    typeInt64 = 2,
    typeFloat32 = 3,
    typeFloat64 = 4,
    typeString8 = 5,
    typeString32 = 6,
    typeString64 = 7,
    typeString128 = 8,
    typeString256 = 9,
    typeString260 = 10,
    typeStringV = 11,
};

// Wire strings are Latin-1; the stand-in keeps UTF-8. Characters outside Latin-1 become '?'.
std::string gf_utf8ToLatin1(std::string_view text);
std::string gf_latin1ToUtf8(std::string_view bytes);

// Appends little-endian fields to a byte string.
class ByteWriter {
public:
    ByteWriter &u32(std::uint32_t value);
    ByteWriter &i64(std::int64_t value);
    ByteWriter &f32(float value);
    ByteWriter &f64(double value);
    // A UTF-8 text as a zero-padded Latin-1 field of the given size, always with a terminator.
    ByteWriter &text(std::string_view utf8, std::size_t size);
    ByteWriter &bytes(std::string_view raw);
    std::string &data() { return data_; }

private:
    std::string data_;
};

// Reads fields of one client packet at absolute offsets; the caller has checked the size.
class PacketReader {
public:
    explicit PacketReader(std::string_view packet) : packet_(packet) {}
    std::uint32_t u32(std::size_t offset) const;
    std::int32_t i32(std::size_t offset) const { return static_cast<std::int32_t>(u32(offset)); }
    float f32(std::size_t offset) const;
    double f64(std::size_t offset) const;
    // A fixed text field up to its first zero byte, as UTF-8.
    std::string text(std::size_t offset, std::size_t size) const;
    std::size_t size() const { return packet_.size(); }
    std::string_view raw() const { return packet_; }

private:
    std::string_view packet_;
};

using VersionQuad = std::array<std::uint32_t, 4>;

std::string gf_openMessage(std::string_view appName, const VersionQuad &appVersion,
                           const VersionQuad &simConnectVersion);
std::string gf_exceptionMessage(std::uint32_t code, std::uint32_t sendId, std::uint32_t index);
std::string gf_quitMessage();
std::string gf_eventMessage(std::uint32_t group, std::uint32_t eventId, std::uint32_t data);
std::string gf_addRemoveMessage(std::uint32_t eventId, std::uint32_t objectId, std::uint32_t objectType);
std::string gf_filenameMessage(std::uint32_t eventId, std::string_view fileName);
std::string gf_frameMessage(std::uint32_t eventId, float frameRate, float simSpeed);
std::string gf_assignedIdMessage(std::uint32_t requestId, std::uint32_t objectId);

struct DataHeader {
    std::uint32_t requestId = 0;
    std::uint32_t objectId = 0;
    std::uint32_t defineId = 0;
    std::uint32_t flags = 0;
    std::uint32_t entry = 1;
    std::uint32_t outOf = 1;
    std::uint32_t defineCount = 0;
};
// SIMOBJECT_DATA or SIMOBJECT_DATA_BYTYPE with an encoded record.
std::string gf_dataMessage(std::uint32_t recvId, const DataHeader &header, std::string_view record);
// Any message: a 12-byte header before the payload.
std::string gf_serverMessage(std::uint32_t recvId, std::string_view payload);

} // namespace ozk::simstandin
