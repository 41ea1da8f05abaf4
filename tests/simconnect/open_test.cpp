/*
 * Checks the opening handshake and the bytes on the wire, first through the client library and
 * then with a raw TCP client. The raw tests build each request as a 16-byte header with size,
 * version, function and packet id, followed by a payload of fixed-width fields. Replies have a
 * 12-byte header of size, version and kind, and are compared with byte strings built the same way.
 * The raw client has no library to number its packets, so each test picks the ids and looks for
 * them in the exceptions. A session must begin with Open, since other requests are refused before
 * it.
 */
#include "tests/simconnect/raw_socket.h"
#include "tests/simconnect/sim_fixture.h"

#include "standins/simulator/wire.h"

#include <array>
#include <fstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ozk::test {
namespace {

using simstandin::ByteWriter;

TEST_F(SimConnectTest, OpenReportsTheSimulatorsNameAndVersions) {
    start();
    const auto open = received_.at(0).as<SIMCONNECT_RECV_OPEN>();
    // A header of 12 bytes, a name field of 256 and ten 32-bit numbers: 12 + 256 + 40 = 308.
    EXPECT_EQ(open.dwSize, 308u);
    EXPECT_EQ(open.dwVersion, 4u);
    EXPECT_STREQ(open.szApplicationName, "Lockheed Martin\xAE Prepar3D\xAE v5");
    EXPECT_EQ((std::array{open.dwApplicationVersionMajor, open.dwApplicationVersionMinor, open.dwApplicationBuildMajor,
                          open.dwApplicationBuildMinor}),
              (std::array<DWORD, 4>{5, 3, 17, 28160}));
    EXPECT_EQ((std::array{open.dwSimConnectVersionMajor, open.dwSimConnectVersionMinor, open.dwSimConnectBuildMajor,
                          open.dwSimConnectBuildMinor, open.dwReserved1, open.dwReserved2}),
              (std::array<DWORD, 6>{5, 3, 0, 0, 0, 0}));

    const auto calls = server_->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].function, "Open");
    EXPECT_EQ(calls[0].packetId, 1u);
    // Name, reserved 0, the bytes 00 'X' 'S' 'F', SimConnect 10.0.61259.0.
    EXPECT_EQ(calls[0].arguments, "\"VLMR_P3D\", 0, 1179867136, 10, 0, 61259, 0");
    EXPECT_EQ(server_->clientCount(), 1u);
    EXPECT_EQ(lastPacketId(), 1u);
}

TEST_F(SimConnectTest, OpenFailsWithoutAServer) {
    std::ofstream(folder_.path() / "SimConnect.cfg") << "[SimConnect]\nProtocol=IPv4\nAddress=127.0.0.1\nPort=1\n";
    EXPECT_NE(SimConnect_Open(&handle_, "VLMR_P3D", nullptr, 0, nullptr, 0), S_OK);
    EXPECT_EQ(handle_, nullptr);
}

// A client of our own making, byte by byte, as any third-party client would speak to the stand-in.
class RawClient {
public:
    explicit RawClient(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A constructor cannot use the fatal ASSERT macros, so a failed connection only marks the
        // test as failed and the object still exists.
        EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    }
    ~RawClient() { ::close(fd_); }

    void send(const std::string &bytes) { sendRawBytes(fd_, bytes); }
    std::string receive(std::size_t n) { return receiveRawBytes(fd_, n); }
    // Any byte that still arrives makes this false, so expected replies have to be read before it
    // is called.
    bool closedByServer() { return receive(1).empty(); }
    // Ends the stream towards the server; replies can still be read.
    void endStream() { ::shutdown(fd_, SHUT_WR); }

private:
    int fd_;
};

// The size field counts the header too: a payload of 4 bytes gives a packet of 20. The top four
// bits of the function field are set in every request.
std::string lf_packet(std::uint32_t function, std::uint32_t packetId, std::string_view payload,
                      std::uint32_t version = 4) {
    ByteWriter out;
    out.u32(static_cast<std::uint32_t>(16 + payload.size())).u32(version).u32(0xF0000000 | function).u32(packetId);
    out.bytes(payload);
    return out.data();
}

// The version goes into the packet header and the major number into the payload, so a test can
// make either of them wrong alone. The four-byte string needs its explicit length because it
// starts with a zero byte, at which a plain literal would end.
std::string lf_openPacket(std::uint32_t version, std::uint32_t major) {
    ByteWriter payload;
    payload.text("raw", 256).u32(0).bytes(std::string("\0XSF", 4)).u32(major).u32(0).u32(61259).u32(0);
    return lf_packet(0x01, 1, payload.data(), version);
}

// An exception is 24 bytes: size, version, kind 1, code, the packet id of the refused request and
// the index of the parameter at fault. An index of 0xFFFFFFFF means no particular parameter.
std::string lf_exception(std::uint32_t code, std::uint32_t sendId, std::uint32_t index) {
    ByteWriter out;
    out.u32(24).u32(4).u32(1).u32(code).u32(sendId).u32(index);
    return out.data();
}

TEST(SimStandIn, ServesAClientWrittenFromTheProtocol) {
    simstandin::SimServer server;
    RawClient client(server.port());
    // Before Open every request is refused.
    ByteWriter unsubscribe;
    unsubscribe.u32(201);
    // The refusal repeats packet id 5 and leaves the connection usable: the same client opens
    // normally afterwards.
    client.send(lf_packet(0x18, 5, unsubscribe.data()));
    EXPECT_EQ(client.receive(24), lf_exception(4, 5, 0xFFFFFFFF));

    client.send(lf_openPacket(4, 10));
    const auto open = client.receive(308);
    ASSERT_EQ(open.size(), 308u);
    // Numbers are little-endian, so 308 = 0x134 is sent as 34 01 00 00. The lengths are given
    // because the strings contain zero bytes.
    EXPECT_EQ(open.substr(0, 12), std::string("\x34\x01\0\0\x04\0\0\0\x02\0\0\0", 12));
    EXPECT_EQ(open.substr(12, 30), std::string("Lockheed Martin\xAE Prepar3D\xAE v5\0", 30));

    // An unknown system event name, and a function the stand-in does not serve.
    ByteWriter subscribe;
    subscribe.u32(7).text("Crashed?", 256);
    // Both packets go out in one send, so the server must cut the stream by the size fields and
    // not by what one read returns. The two exceptions come back in the same order, 24 bytes each.
    client.send(lf_packet(0x17, 2, subscribe.data()) + lf_packet(0x35, 3, std::string(264, '\0')));
    EXPECT_EQ(client.receive(48), lf_exception(7, 2, 2) + lf_exception(1, 3, 0xFFFFFFFF));

    // A packet shorter than its header ends the connection.
    ByteWriter broken;
    // The declared size of 8 is less than the 16 bytes of the header, so no request can be read
    // from it and no exception is sent.
    broken.u32(8).u32(4);
    client.send(broken.data());
    EXPECT_TRUE(client.closedByServer());
}

TEST(SimStandIn, RefusesAnOpenOfAnotherProtocol) {
    simstandin::SimServer server;
    // Each pair differs from the accepted version 4 and major 10 in one number only, so both
    // checks are tested on their own.
    const std::pair<std::uint32_t, std::uint32_t> refused[] = {{9, 10}, {4, 11}, {2, 10}};
    for (const auto &[version, major] : refused) {
        RawClient client(server.port());
        client.send(lf_openPacket(version, major));
        EXPECT_EQ(client.receive(24), lf_exception(5, 1, 0xFFFFFFFF)) << version << " " << major;
    }
    EXPECT_EQ(server.clientCount(), 0u);
}

// A creation sent together with the client's end of stream is still served before the session closes; the
// aircraft then goes with the session.
TEST(SimStandIn, ServesThePacketsThatCameWithTheEndOfStream) {
    simstandin::SimServer server;
    server.setInstalledTitles(std::vector<std::string>{"Stand-in Airbus"});
    // The packet and the end of stream may reach the server together or apart, so the sequence is
    // run twenty times.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        RawClient client(server.port());
        client.send(lf_openPacket(4, 10));
        ASSERT_EQ(client.receive(308).size(), 308u);
        ByteWriter create;
        create.text("Stand-in Airbus", 256).text("EOS1", 12);
        for (const double value : {50.04, 8.57, 400.0, 0.0, 0.0, 90.0})
            create.f64(value);
        create.u32(1).u32(0).u32(104);
        client.send(lf_packet(0x29, 2, create.data()));
        client.endStream();
        ByteWriter assigned;
        assigned.u32(20).u32(4).u32(12).u32(104);
        // Only the first 16 of the 20 bytes are compared; the last four are the object id.
        EXPECT_EQ(client.receive(20).substr(0, 16), assigned.data()) << "ASSIGNED_OBJECT_ID";
        EXPECT_TRUE(client.closedByServer());
    }
    // The objects are looked at only after the last connection is gone, since each aircraft is
    // removed along with its session.
    EXPECT_TRUE(server.waitUntil([&] { return server.connectionCount() == 0; }));
    EXPECT_TRUE(server.objects().empty()) << "each client's aircraft went with its connection";
}

// A raw client subscribes, requests data and creates aircraft; every reply is checked field by field.
TEST(SimStandIn, AnswersAClientWrittenFromTheProtocolFieldByField) {
    simstandin::SimServer server;
    server.setInstalledTitles(std::vector<std::string>{"Stand-in Airbus"});
    RawClient client(server.port());
    client.send(lf_openPacket(4, 10));
    ASSERT_EQ(client.receive(308).size(), 308u);

    ByteWriter sim, added;
    sim.u32(201).text("Sim", 256);
    added.u32(202).text("ObjectAdded", 256);
    client.send(lf_packet(0x17, 2, sim.data()) + lf_packet(0x17, 3, added.data()));
    ByteWriter event;
    // Subscribing to "Sim" is answered at once with the current state, here 1. The "ObjectAdded"
    // subscription stays silent until an aircraft is created.
    event.u32(24).u32(4).u32(4).u32(0xFFFFFFFF).u32(201).u32(1);
    EXPECT_EQ(client.receive(24), event.data());

    ByteWriter latitude, atcId;
    // The fields after the units are the data type, 4 for a 64-bit float and 6 for a 32-byte
    // string, then the epsilon and the datum id. The record is therefore 8 + 32 = 40 bytes.
    latitude.u32(10).text("PLANE LATITUDE", 256).text("degrees", 256).u32(4).f32(0).u32(0xFFFFFFFF);
    atcId.u32(10).text("ATC ID", 256).text("", 256).u32(6).f32(0).u32(0xFFFFFFFF);
    // Once a second, with the largest interval: one record at once.
    ByteWriter request;
    // Object 0 stands for the user aircraft and period 4 for once a second.
    request.u32(20).u32(10).u32(0).u32(4).u32(0).u32(0).u32(0xFFFFFFFF).u32(0);
    client.send(lf_packet(0x0C, 4, latitude.data()) + lf_packet(0x0C, 5, atcId.data()) +
                lf_packet(0x0E, 6, request.data()));
    ByteWriter data;
    // The size is 40 bytes of header and 40 of data. The request named object 0, but the reply
    // gives the user aircraft's real id, 1.
    data.u32(80).u32(4).u32(8).u32(20).u32(1).u32(10).u32(0).u32(1).u32(1).u32(2).f64(50.0379).text("N737SI", 32);
    EXPECT_EQ(client.receive(80), data.data());

    const auto create = [](std::string_view title, std::string_view tail) {
        ByteWriter packet;
        packet.text(title, 256)
            .text(tail, 12)
            .f64(50.04)
            .f64(8.57)
            .f64(400)
            .f64(0)
            .f64(0)
            .f64(90)
            .u32(1)
            .u32(0)
            .u32(104);
        return packet.data();
    };
    client.send(lf_packet(0x29, 7, create("Stand-in Airbus", "RAW1")));
    ByteWriter assigned, objectAdded;
    assigned.u32(20).u32(4).u32(12).u32(104).u32(101);
    // The assignment, 20 bytes, must come before the added event, 28 bytes, so the creator knows
    // its id when the event arrives.
    objectAdded.u32(28).u32(4).u32(5).u32(0xFFFFFFFF).u32(202).u32(101).u32(2);
    EXPECT_EQ(client.receive(48), assigned.data() + objectAdded.data());
    client.send(lf_packet(0x29, 8, create("Not Installed", "RAW2")));
    EXPECT_EQ(client.receive(24), lf_exception(22, 8, 1));

    ByteWriter byType;
    // Request 30 reuses definition 10 for aircraft, type 2, within 10000 metres.
    byType.u32(30).u32(10).u32(10000).u32(2);
    client.send(lf_packet(0x0F, 9, byType.data()));
    ByteWriter inRange;
    // The two replies are numbered 1 of 2 and 2 of 2, the user aircraft first. The refused "RAW2"
    // is not among them.
    inRange.u32(80).u32(4).u32(9).u32(30).u32(1).u32(10).u32(0).u32(1).u32(2).u32(2).f64(50.0379).text("N737SI", 32);
    inRange.u32(80).u32(4).u32(9).u32(30).u32(101).u32(10).u32(0).u32(2).u32(2).u32(2).f64(50.04).text("RAW1", 32);
    EXPECT_EQ(client.receive(160), inRange.data());
}

} // namespace
} // namespace ozk::test
