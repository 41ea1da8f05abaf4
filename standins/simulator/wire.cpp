/*
 * Converts between values and the bytes of SimConnect packets one field at a time, so the layout
 * depends neither on the host's byte order nor on struct padding. Numbers go least significant
 * byte first; texts travel as Latin-1 in zero-filled fields of fixed size, while callers hold
 * UTF-8. Each message builder fills a ByteWriter with its payload in wire order and hands it to
 * gf_serverMessage, which puts the header in front. PacketReader goes the other way, at offsets
 * its caller supplies.
 */
#include "standins/simulator/wire.h"

#include <fmt/format.h>

#include <bit>

namespace ozk::simstandin {

std::string functionName(std::uint32_t number) {
    switch (static_cast<Fn>(number)) {
    case Fn::Open:
        return "Open";
    case Fn::MapClientEventToSimEvent:
        return "MapClientEventToSimEvent";
    case Fn::TransmitClientEvent:
        return "TransmitClientEvent";
    case Fn::AddClientEventToNotificationGroup:
        return "AddClientEventToNotificationGroup";
    case Fn::RemoveClientEvent:
        return "RemoveClientEvent";
    case Fn::SetNotificationGroupPriority:
        return "SetNotificationGroupPriority";
    case Fn::ClearNotificationGroup:
        return "ClearNotificationGroup";
    case Fn::AddToDataDefinition:
        return "AddToDataDefinition";
    case Fn::ClearDataDefinition:
        return "ClearDataDefinition";
    case Fn::RequestDataOnSimObject:
        return "RequestDataOnSimObject";
    case Fn::RequestDataOnSimObjectType:
        return "RequestDataOnSimObjectType";
    case Fn::SetDataOnSimObject:
        return "SetDataOnSimObject";
    case Fn::SubscribeToSystemEvent:
        return "SubscribeToSystemEvent";
    case Fn::UnsubscribeFromSystemEvent:
        return "UnsubscribeFromSystemEvent";
    case Fn::AICreateNonATCAircraft:
        return "AICreateNonATCAircraft";
    case Fn::AIReleaseControl:
        return "AIReleaseControl";
    case Fn::AIRemoveObject:
        return "AIRemoveObject";
    case Fn::AISetAircraftFlightPlan:
        return "AISetAircraftFlightPlan";
    }
    // Reached by a number without a case above: 300 reads 0x12C, and a single digit is padded with
    // a zero.
    return fmt::format("0x{:02X}", number);
}

// Each character becomes exactly one byte, so the result is never longer than the input. The bytes
// C2 AE give (2 << 6) | 0x2E = 0xAE, the registered sign.
std::string gf_utf8ToLatin1(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        std::uint32_t code = length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        // A stray continuation byte has length 1 and a sequence cut off by the end of the text
        // does not fit; both fail here, before any byte past the end is read.
        bool valid = length > 1 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // A well-formed character above 0xFF is skipped whole and leaves one question mark; a
        // malformed sequence advances by a single byte, so decoding picks up again at the next
        // possible lead byte.
        out += valid && code <= 0xFF ? static_cast<char>(code) : '?';
        i += valid ? length : 1;
    }
    return out;
}

std::string gf_latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            // Two bytes hold any value from 0x80 to 0xFF: 0xAE becomes C2 AE.
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

ByteWriter &ByteWriter::u32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        data_ += static_cast<char>((value >> shift) & 0xFF);
    return *this;
}

ByteWriter &ByteWriter::i64(std::int64_t value) {
    // The low half goes first, which keeps all eight bytes in little-endian order.
    const auto bits = static_cast<std::uint64_t>(value);
    return u32(static_cast<std::uint32_t>(bits)).u32(static_cast<std::uint32_t>(bits >> 32));
}

ByteWriter &ByteWriter::f32(float value) {
    return u32(std::bit_cast<std::uint32_t>(value));
}

ByteWriter &ByteWriter::f64(double value) {
    return i64(std::bit_cast<std::int64_t>(value));
}

// Appends exactly size bytes, so the fields behind the text keep their offsets. The size must be
// at least 1, as the last byte is always a zero: ABCD in a field of 4 is sent as ABC and a zero.
ByteWriter &ByteWriter::text(std::string_view utf8, std::size_t size) {
    std::string latin1 = gf_utf8ToLatin1(utf8);
    if (latin1.size() >= size) latin1.resize(size - 1);
    latin1.resize(size, '\0');
    data_ += latin1;
    return *this;
}

ByteWriter &ByteWriter::bytes(std::string_view raw) {
    data_ += raw;
    return *this;
}

// The caller must make sure that four bytes lie at the offset; no bounds are checked here. It
// starts at the highest byte: 10 01 00 00 gives 0x110.
std::uint32_t PacketReader::u32(std::size_t offset) const {
    std::uint32_t value = 0;
    for (int k = 3; k >= 0; --k)
        value = (value << 8) | static_cast<unsigned char>(packet_[offset + k]);
    return value;
}

float PacketReader::f32(std::size_t offset) const {
    return std::bit_cast<float>(u32(offset));
}

double PacketReader::f64(std::size_t offset) const {
    // The upper half is widened before the shift, since shifting a 32-bit value by 32 is
    // undefined.
    const std::uint64_t bits = u32(offset) | (static_cast<std::uint64_t>(u32(offset + 4)) << 32);
    return std::bit_cast<double>(bits);
}

std::string PacketReader::text(std::size_t offset, std::size_t size) const {
    const auto field = packet_.substr(offset, size);
    // Without a zero in the field, find returns npos and the whole field is taken.
    return gf_latin1ToUtf8(field.substr(0, field.find('\0')));
}

std::string gf_serverMessage(std::uint32_t recvId, std::string_view payload) {
    ByteWriter out;
    // The length counts the 12 header bytes too, so a message without payload, such as QUIT,
    // carries 12.
    out.u32(static_cast<std::uint32_t>(12 + payload.size())).u32(wireVersion).u32(recvId).bytes(payload);
    return std::move(out.data());
}

std::string gf_openMessage(std::string_view appName, const VersionQuad &appVersion,
                           const VersionQuad &simConnectVersion) {
    ByteWriter payload;
    payload.text(appName, 256);
    for (const auto number : appVersion)
        payload.u32(number);
    for (const auto number : simConnectVersion)
        payload.u32(number);
    // Two zero numbers close the payload; with four numbers in each version the message is 308
    // bytes long.
    payload.u32(0).u32(0);
    return gf_serverMessage(recvOpen, payload.data());
}

std::string gf_exceptionMessage(std::uint32_t code, std::uint32_t sendId, std::uint32_t index) {
    ByteWriter payload;
    payload.u32(code).u32(sendId).u32(index);
    return gf_serverMessage(recvException, payload.data());
}

std::string gf_quitMessage() {
    return gf_serverMessage(recvQuit, {});
}

std::string gf_eventMessage(std::uint32_t group, std::uint32_t eventId, std::uint32_t data) {
    ByteWriter payload;
    payload.u32(group).u32(eventId).u32(data);
    return gf_serverMessage(recvEvent, payload.data());
}

std::string gf_addRemoveMessage(std::uint32_t eventId, std::uint32_t objectId, std::uint32_t objectType) {
    ByteWriter payload;
    payload.u32(systemGroup).u32(eventId).u32(objectId).u32(objectType);
    return gf_serverMessage(recvEventObjectAddRemove, payload.data());
}

std::string gf_filenameMessage(std::uint32_t eventId, std::string_view fileName) {
    ByteWriter payload;
    // A name longer than 259 Latin-1 characters is cut, so the number after it stays in place.
    payload.u32(systemGroup).u32(eventId).u32(0).text(fileName, 260).u32(0);
    return gf_serverMessage(recvEventFilename, payload.data());
}

std::string gf_frameMessage(std::uint32_t eventId, float frameRate, float simSpeed) {
    ByteWriter payload;
    payload.u32(systemGroup).u32(eventId).u32(0).f32(frameRate).f32(simSpeed);
    return gf_serverMessage(recvEventFrame, payload.data());
}

std::string gf_assignedIdMessage(std::uint32_t requestId, std::uint32_t objectId) {
    ByteWriter payload;
    payload.u32(requestId).u32(objectId);
    return gf_serverMessage(recvAssignedObjectId, payload.data());
}

// The record must already be encoded, as it is appended unchanged behind 40 bytes: the 12 of the
// header and seven numbers.
std::string gf_dataMessage(std::uint32_t recvId, const DataHeader &header, std::string_view record) {
    ByteWriter payload;
    payload.u32(header.requestId)
        .u32(header.objectId)
        .u32(header.defineId)
        .u32(header.flags)
        .u32(header.entry)
        .u32(header.outOf)
        .u32(header.defineCount)
        .bytes(record);
    return gf_serverMessage(recvId, payload.data());
}

} // namespace ozk::simstandin
