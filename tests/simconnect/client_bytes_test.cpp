// The client's packets as a server written from the protocol receives them: every field at its offset,
// every packet of its size, packet ids counting from 1.
#include "platform/simconnect/simconnect.h"
#include "tests/simconnect/raw_socket.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace ozk::test {
namespace {

// Little-endian fields, written here from the protocol's tables and nothing else.
struct Le {
    // Grows at its end with each call; the methods return the object itself, so a payload is
    // chained in the order of its fields.
    std::string bytes;
    Le &u32(std::uint32_t value) {
        // Lowest byte first, the cast keeping 8 bits each time: 47040 is 0xB7C0 and goes out as C0
        // B7 00 00.
        for (int shift = 0; shift < 32; shift += 8)
            bytes += static_cast<char>(value >> shift);
        return *this;
    }
    Le &f32(float value) {
        std::uint32_t bits;
        // Copies the bit pattern; a cast to an integer would convert the value and turn 0.5 into
        // 0.
        std::memcpy(&bits, &value, 4);
        return u32(bits);
    }
    Le &f64(double value) {
        std::uint64_t bits;
        std::memcpy(&bits, &value, 8);
        // Low half first, so the two 4-byte fields together form one 8-byte little-endian number.
        return u32(static_cast<std::uint32_t>(bits)).u32(static_cast<std::uint32_t>(bits >> 32));
    }
    Le &text(std::string_view value, std::size_t field) {
        bytes += value;
        // The text must not be longer than its field, or the subtraction wraps round and append
        // throws. "ATC ID" in a field of 256 gets 250 zero bytes.
        bytes.append(field - value.size(), '\0');
        return *this;
    }
};

// Puts the 16-byte header before the payload: total size, the constant 4, the function number with
// its top four bits set, and the packet id. Function 0x18 with one 4-byte field gives size 20 and
// 0xF0000018.
std::string lf_clientPacket(std::uint32_t function, std::uint32_t packetId, const Le &payload) {
    return Le{}.u32(static_cast<std::uint32_t>(16 + payload.bytes.size()))
               .u32(4)
               .u32(0xF0000000 | function)
               .u32(packetId)
               .bytes +
           payload.bytes;
}

TEST(SimConnectClientBytes, EveryOperationLeavesInTheProtocolsLayout) {
    TempFolder folder;
    CurrentFolder current(folder.path());
    RawServer server;
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // client starts. It lands in the temporary folder because CurrentFolder was set up first.
    std::ofstream("SimConnect.cfg") << "[SimConnect]\nProtocol=IPv4\nAddress=127.0.0.1\nPort=" << server.port() << "\n";

    HANDLE handle = nullptr;
    HRESULT opened = E_FAIL;
    // Opening waits for the server's reply, which this thread sends further down, so it needs a
    // thread of its own. The handle and the result may be read only after the join.
    std::thread opener([&] { opened = SimConnect_Open(&handle, "VLMR_P3D", nullptr, 0, nullptr, 0); });
    server.accept();
    // 296 is the 16-byte header, the name field of 256 and six numbers of 4 bytes.
    const std::string open = server.receive(296);
    Le openPayload;
    openPayload.text("VLMR_P3D", 256).u32(0).u32(0x46535800).u32(10).u32(0).u32(61259).u32(0);
    EXPECT_EQ(open, lf_clientPacket(0x01, 1, openPayload));
    Le reply;
    // The reply's header has three numbers and no packet id: 12 + 256 + ten numbers of 4 bytes =
    // 308.
    reply.u32(308).u32(4).u32(2).text("Lockheed Martin\xAE Prepar3D\xAE v5", 256);
    for (const std::uint32_t number : {5u, 3u, 17u, 28160u, 5u, 3u, 0u, 0u, 0u, 0u})
        reply.u32(number);
    server.send(reply.bytes);
    opener.join();
    ASSERT_EQ(opened, S_OK);

    const double record[8] = {50.5, 8.5, 0.01, -0.02, 1.5, 1200, -3.5, 140};
    const SIMCONNECT_DATA_INITPOSITION initPos{50.03, 8.57, 364, 1, -2, 90, 1, 0};
    struct Case {
        std::uint32_t function;
        Le payload;
        HRESULT result;
    };
    // The calls run while this table is being filled. A braced list is evaluated from first to
    // last, so the packets leave in table order and the loop below can read them back one by one.
    // Some fields show what the client fills in: a null unit becomes an empty text, and an omitted
    // datum id goes out as 0xFFFFFFFF.
    const Case cases[] = {
        {0x17, Le{}.u32(201).text("Sim", 256), SimConnect_SubscribeToSystemEvent(handle, 201, "Sim")},
        {0x18, Le{}.u32(201), SimConnect_UnsubscribeFromSystemEvent(handle, 201)},
        {0x0C, Le{}.u32(10).text("PLANE LATITUDE", 256).text("degrees", 256).u32(4).f32(0.5f).u32(0xFFFFFFFF),
         SimConnect_AddToDataDefinition(handle, 10, "PLANE LATITUDE", "degrees", SIMCONNECT_DATATYPE_FLOAT64, 0.5f)},
        {0x0C, Le{}.u32(11).text("ATC ID", 256).text("", 256).u32(6).f32(0).u32(0xFFFFFFFF),
         SimConnect_AddToDataDefinition(handle, 11, "ATC ID", nullptr, SIMCONNECT_DATATYPE_STRING32)},
        {0x0D, Le{}.u32(10), SimConnect_ClearDataDefinition(handle, 10)},
        {0x04, Le{}.u32(207).text("BEACON_LIGHTS_SET", 256),
         SimConnect_MapClientEventToSimEvent(handle, 207, "BEACON_LIGHTS_SET")},
        {0x07, Le{}.u32(301).u32(207).u32(1), SimConnect_AddClientEventToNotificationGroup(handle, 301, 207, 1)},
        {0x09, Le{}.u32(301).u32(1), SimConnect_SetNotificationGroupPriority(handle, 301, 1)},
        {0x0E, Le{}.u32(20).u32(10).u32(0).u32(4).u32(0).u32(0).u32(0).u32(0),
         SimConnect_RequestDataOnSimObject(handle, 20, 10, 0, SIMCONNECT_PERIOD_SECOND)},
        {0x0F, Le{}.u32(101).u32(404).u32(47040).u32(2),
         SimConnect_RequestDataOnSimObjectType(handle, 101, 404, 47040, SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT)},
        {0x10,
         [&] {
             Le data;
             // The call passes a count of 0, but 1 is sent; 64 is the size of the eight doubles
             // that follow.
             data.u32(402).u32(12).u32(0).u32(1).u32(64);
             for (const double value : record)
                 data.f64(value);
             return data;
         }(),
         SimConnect_SetDataOnSimObject(handle, 402, 12, 0, 0, 64, const_cast<double *>(record))},
        {0x05, Le{}.u32(12).u32(218).u32(0xFFFFFFFF).u32(301).u32(0),
         SimConnect_TransmitClientEvent(handle, 12, 218, static_cast<DWORD>(-1), 301, 0)},
        {0x29,
         Le{}.text("Airbus A320 Lufthansa", 256)
             .text("DLH4AB", 12)
             .f64(50.03)
             .f64(8.57)
             .f64(364)
             .f64(1)
             .f64(-2)
             .f64(90)
             .u32(1)
             .u32(0)
             .u32(104),
         SimConnect_AICreateNonATCAircraft(handle, "Airbus A320 Lufthansa", "DLH4AB", initPos, 104)},
        {0x2B, Le{}.u32(12).u32(103), SimConnect_AIReleaseControl(handle, 12, 103)},
        {0x2C, Le{}.u32(12).u32(105), SimConnect_AIRemoveObject(handle, 12, 105)},
        {0x2D, Le{}.u32(12).text("C:\\orig_dest\\12.pln", 260).u32(110),
         SimConnect_AISetAircraftFlightPlan(handle, 12, "C:\\orig_dest\\12.pln", 110)},
    };
    // Open was packet 1, so the increment before use gives the first case 2 and the sixteenth 17.
    std::uint32_t packetId = 1;
    for (const auto &c : cases) {
        EXPECT_EQ(c.result, S_OK);
        const std::string expected = lf_clientPacket(c.function, ++packetId, c.payload);
        // Reads exactly the expected length; a packet with extra bytes would shift every later
        // comparison and fail there.
        EXPECT_EQ(server.receive(expected.size()), expected) << std::hex << c.function;
    }
    DWORD last = 0;
    EXPECT_EQ(SimConnect_GetLastSentPacketID(handle, &last), S_OK);
    EXPECT_EQ(last, packetId);
    // Close is no packet: the socket just closes.
    EXPECT_EQ(SimConnect_Close(handle), S_OK);
    // An empty result for one requested byte means the stream has ended, with nothing left over
    // from the packets before.
    EXPECT_EQ(server.receive(1), "");
}

} // namespace
} // namespace ozk::test
