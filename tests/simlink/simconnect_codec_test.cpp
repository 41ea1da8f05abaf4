// The SimConnect client's wire codec and configuration, without a server.
#include "platform/simconnect/config.h"
#include "platform/simconnect/protocol.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

// Writes two upper-case digits and a space for each byte, so expected texts end in a space too.
// The loop variable is unsigned because a byte such as F0 would be negative in a signed char and
// index outside the digits.
std::string hex(std::string_view bytes) {
    std::string text;
    for (const unsigned char c : bytes)
        text += "0123456789ABCDEF"[c >> 4], text += "0123456789ABCDEF"[c & 15], text += ' ';
    return text;
}

// Takes the bytes as they lie in memory, which on a little-endian machine is the order on the
// wire: 12 becomes 0C 00 00 00.
std::string u32(DWORD value) {
    return std::string(reinterpret_cast<const char *>(&value), 4);
}

// A server message: the 12-byte header, then the payload.
std::string message(DWORD id, std::string_view payload) {
    // The size field counts the header as well: an empty payload gives 12, a payload of 12 bytes
    // gives 24.
    return u32(static_cast<DWORD>(12 + payload.size())) + u32(4) + u32(id) + std::string(payload);
}

// Seven 32-bit fields stand between the header and the record, the third being the definition id.
// The record therefore starts at offset 12 + 28 = 40, which the record tests below rely on.
std::string dataMessage(DWORD definition, std::string_view record) {
    return message(SIMCONNECT_RECV_ID_SIMOBJECT_DATA,
                   u32(20) + u32(1) + u32(definition) + u32(0) + u32(1) + u32(1) + u32(2) + std::string(record));
}

ozk::ScDataItem item(SIMCONNECT_DATATYPE type) {
    return {type, 0, ""};
}

// Works on the string's own buffer, so a NUL forced into a text field shows up in the caller's
// string. With no definitions given, every data message is refused for its unknown definition.
bool prepare(std::string &bytes, const ozk::ScDefinitions &definitions = {}) {
    return ozk::gf_prepareServerMessage(bytes.data(), static_cast<DWORD>(bytes.size()), definitions);
}

TEST(SimConnectCodec, OpenPacketMatchesTheProtocolBytes) {
    std::string packet;
    ozk::gf_appendOpenPacket(packet, "VLMR_P3D", 1);
    // 16 bytes of header, 256 for the name and 24 after it make 296, or 0x128, which is the 28 01
    // 00 00 at the start of the packet.
    ASSERT_EQ(packet.size(), 296u);
    EXPECT_EQ(hex(packet.substr(0, 32)), "28 01 00 00 04 00 00 00 01 00 00 F0 01 00 00 00 "
                                         "56 4C 4D 52 5F 50 33 44 00 00 00 00 00 00 00 00 ");
    // The name field runs from offset 16 to 272. Its eight letters lie in the first 32 bytes
    // checked above, and the rest must be zeros, not leftover memory.
    EXPECT_EQ(packet.substr(32, 240), std::string(240, '\0'));
    EXPECT_EQ(hex(packet.substr(272)), "00 00 00 00 00 58 53 46 0A 00 00 00 00 00 00 00 "
                                       "4B EF 00 00 00 00 00 00 ");
}

TEST(SimConnectCodec, TextFieldsAreCutToKeepANul) {
    std::string packet;
    // The 16 letters go into a field of 12, so 11 of them and a NUL remain. A null pointer and an
    // empty text both fill their field with zeros, which keeps the offsets of later fields fixed.
    ozk::ScPacketBuilder(packet, ozk::ScFunction::AICreateNonATCAircraft, 7)
        .text("ABCDEFGHIJKLMNOP", 12)
        .text(nullptr, 4)
        .text("", 4)
        .u32(0x01020304)
        .finish();
    ASSERT_EQ(packet.size(), 16u + 12 + 4 + 4 + 4);
    // The first field is the finished size, 16 + 12 + 4 + 4 + 4 = 40 or 0x28, and the last is the
    // 7 given to the builder.
    EXPECT_EQ(hex(packet.substr(0, 16)), "28 00 00 00 04 00 00 00 29 00 00 F0 07 00 00 00 ");
    EXPECT_EQ(packet.substr(16, 12), std::string("ABCDEFGHIJK\0", 12));
    EXPECT_EQ(packet.substr(28, 8), std::string(8, '\0'));
    EXPECT_EQ(hex(packet.substr(36)), "04 03 02 01 ");
}

TEST(SimConnectCodec, SplitsAStreamCutAnywhere) {
    const std::string two =
        message(SIMCONNECT_RECV_ID_QUIT, "") + message(SIMCONNECT_RECV_ID_EVENT, std::string(12, 'x'));
    DWORD size = 0;
    // Cuts of 0 to 11 bytes never hold the whole 12-byte message, so the caller has to read on,
    // even when the size field is already complete.
    for (std::size_t cut = 0; cut < 12; ++cut)
        EXPECT_EQ(ozk::gf_nextServerPacket(std::string_view(two).substr(0, cut), size), ozk::ScFrame::NeedMore) << cut;
    EXPECT_EQ(ozk::gf_nextServerPacket(two, size), ozk::ScFrame::Packet);
    // The buffer holds 36 bytes, but the size returned is that of the first message, which is how
    // far the caller moves on to reach the second.
    EXPECT_EQ(size, 12u);
    // One byte short of the second message's 24.
    EXPECT_EQ(ozk::gf_nextServerPacket(std::string_view(two).substr(12, 23), size), ozk::ScFrame::NeedMore);
    EXPECT_EQ(ozk::gf_nextServerPacket(std::string_view(two).substr(12), size), ozk::ScFrame::Packet);
    EXPECT_EQ(size, 24u);

    // Four bytes are enough to judge the size: below the 12 of the header or above the maximum,
    // the stream cannot be split further. The maximum itself is allowed and merely asks for more
    // bytes.
    for (const DWORD bad : {0u, 11u, SIMCONNECT_MAX_PACKET_SIZE + 1, 0xFFFFFFFFu})
        EXPECT_EQ(ozk::gf_nextServerPacket(u32(bad), size), ozk::ScFrame::Broken) << bad;
    EXPECT_EQ(ozk::gf_nextServerPacket(u32(SIMCONNECT_MAX_PACKET_SIZE), size), ozk::ScFrame::NeedMore);
}

TEST(SimConnectCodec, MessagesShorterThanTheirKindAreRefused) {
    const struct {
        DWORD id;
        std::size_t payload; // the structure's payload size after the header
    } kinds[] = {{SIMCONNECT_RECV_ID_EXCEPTION, 12},
                 {SIMCONNECT_RECV_ID_OPEN, 296},
                 {SIMCONNECT_RECV_ID_EVENT, 12},
                 {SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE, 16},
                 {SIMCONNECT_RECV_ID_EVENT_FILENAME, 276},
                 {SIMCONNECT_RECV_ID_EVENT_FRAME, 20},
                 {SIMCONNECT_RECV_ID_ASSIGNED_OBJECT_ID, 8},
                 {SIMCONNECT_RECV_ID_SIMOBJECT_DATA, 28},
                 {SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE, 28}};
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.id);
        std::string shorter = message(kind.id, std::string(kind.payload - 1, '\0'));
        EXPECT_FALSE(prepare(shorter));
        // Data messages are left out because zeros name definition 0, which is unknown here, so
        // they would be refused at their exact length too.
        if (kind.id != SIMCONNECT_RECV_ID_SIMOBJECT_DATA && kind.id != SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE) {
            std::string exact = message(kind.id, std::string(kind.payload, '\0'));
            EXPECT_TRUE(prepare(exact));
        }
    }
    // Kinds without a structure pass with the header alone, so the program can log them.
    for (const DWORD id : {0u, 3u, 16u, 99u}) {
        std::string bare = message(id, "");
        EXPECT_TRUE(prepare(bare)) << id;
    }
}

TEST(SimConnectCodec, TextFieldsOfMessagesEndInANul) {
    // The name field is 256 bytes full of letters. Its last byte is overwritten with a NUL, which
    // leaves 255 letters.
    std::string open = message(SIMCONNECT_RECV_ID_OPEN, std::string(296, 'A'));
    ASSERT_TRUE(prepare(open));
    EXPECT_EQ(std::strlen(reinterpret_cast<const SIMCONNECT_RECV_OPEN *>(open.data())->szApplicationName), 255u);
    EXPECT_EQ(open[12 + 256], 'A'); // the numbers after the name are left alone

    // After 12 bytes of numbers, the 264 letters cover the 260-byte file name and the 4 bytes
    // behind it; the forced NUL leaves 259.
    std::string file = message(SIMCONNECT_RECV_ID_EVENT_FILENAME, std::string(12, '\0') + std::string(264, 'f'));
    ASSERT_TRUE(prepare(file));
    EXPECT_EQ(std::strlen(reinterpret_cast<const SIMCONNECT_RECV_EVENT_FILENAME *>(file.data())->szFileName), 259u);
}

TEST(SimConnectCodec, RecordsMustFitTheirDefinition) {
    // Definition 10 needs 8 + 8 = 16 bytes and definition 11 needs 8 + 32 = 40. For 12 and 13 the
    // length depends on the text, so it has to be measured from the record itself.
    const ozk::ScDefinitions definitions{
        {10, {item(SIMCONNECT_DATATYPE_FLOAT64), item(SIMCONNECT_DATATYPE_INT64)}},
        {11, {item(SIMCONNECT_DATATYPE_FLOAT64), item(SIMCONNECT_DATATYPE_STRING32)}},
        {12, {item(SIMCONNECT_DATATYPE_STRINGV)}},
        {13, {item(SIMCONNECT_DATATYPE_STRINGV), item(SIMCONNECT_DATATYPE_INT32)}},
    };
    // The protocol's worked example: FLOAT64 51.5 and INT64 -2.
    std::string example = dataMessage(10, std::string("\0\0\0\0\0\xC0\x49\x40\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 16));
    ASSERT_EQ(example.size(), 56u);
    ASSERT_TRUE(prepare(example, definitions));
    double value;
    std::int64_t whole;
    // Copied out with memcpy because the buffer of a string promises no alignment for a double.
    // The record starts at 40, so its second item is at 48.
    std::memcpy(&value, example.data() + 40, 8);
    std::memcpy(&whole, example.data() + 48, 8);
    EXPECT_EQ(value, 51.5);
    EXPECT_EQ(whole, -2);

    // "TITLE" with its NUL takes 6 bytes and is rounded up to 8. "AB" fits into 4, so the INT32
    // behind it starts at byte 4 and needs the record to reach byte 8.
    const struct {
        DWORD definition;
        std::string record;
        bool delivered;
    } cases[] = {
        {10, std::string(15, '\0'), false},                       // a byte short
        {10, std::string(24, '\0'), true},                        // longer than needed is fine
        {99, std::string(16, '\0'), false},                       // no such definition here
        {11, std::string(8, '\0') + std::string(31, 'A'), false}, // text cut short
        {11, std::string(8, '\0') + std::string(32, 'A'), true},  // NUL forced into the field
        {12, "TITLE", false},                                     // no NUL
        {12, std::string("TITLE\0\0\0", 8), true},                // padded to 4
        {13, std::string("AB\0\0\x05\0\0\0", 8), true},           // item after the padded text
        {13, std::string("AB\0\0\x05\0\0", 7), false},            // ... cut short
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.record.size());
        std::string bytes = dataMessage(c.definition, c.record);
        EXPECT_EQ(prepare(bytes, definitions), c.delivered);
        if (c.definition == 11 && c.delivered) {
            // Offset 48 is the text field, behind the header, the seven fields and the FLOAT64. Of
            // the 32 letters the last became the NUL.
            EXPECT_EQ(std::strlen(bytes.data() + 48), 31u);
        }
    }
}

TEST(SimConnectCfg, ServerFromTheConfigurationFile) {
    ozk::test::TempFolder folder;
    const auto file = folder.path() / "SimConnect.cfg";
    // The temporary stream is closed at the end of its statement, so the reader finds the whole
    // text. Each call replaces the file's former content.
    const auto read = [&](const std::string &text, DWORD index) {
        std::ofstream(file, std::ios::binary) << text;
        return ozk::gf_readSimConnectCfg(file, index);
    };
    // A missing file is no error: the result holds the local address and the default port.
    const auto missing = ozk::gf_readSimConnectCfg(folder.path() / "none.cfg", 0);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->address, "127.0.0.1");
    EXPECT_EQ(missing->port, SIMCONNECT_DEFAULT_PORT);

    // Index 0 reads [SimConnect] and index 1 reads [SimConnect.1]. The text also covers comment
    // lines, a comment behind a value, keys in any case and spaces around the equals sign.
    const std::string two = "; local\r\n[SimConnect]\r\nProtocol=IPv4\r\nAddress=localhost\r\nPort=5001 ; main\r\n"
                            "[SimConnect.1]\r\nprotocol = ipv4\r\nADDRESS = 127.0.0.2\r\nport=6001\r\n";
    const auto first = read(two, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->address, "localhost");
    EXPECT_EQ(first->port, 5001);
    const auto second = read(two, 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->address, "127.0.0.2");
    EXPECT_EQ(second->port, 6001);
    const auto absent = read(two, 2); // no such section: the defaults
    ASSERT_TRUE(absent);
    EXPECT_EQ(absent->port, SIMCONNECT_DEFAULT_PORT);

    // A section that is there but cannot be used gives no result, instead of quietly falling back
    // to the defaults. Port 0, a port above 65535 and a number with letters behind it all count as
    // unusable.
    for (const char *bad : {"[SimConnect]\nProtocol=IPv6\n", "[SimConnect]\nProtocol=Pipe\nPort=Custom/SimConnect\n",
                            "[SimConnect]\nPort=0\n", "[SimConnect]\nPort=70000\n", "[SimConnect]\nPort=50x\n"})
        EXPECT_FALSE(read(bad, 0)) << bad;
}

} // namespace
