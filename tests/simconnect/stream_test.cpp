// The stream itself: the server leaving, messages cut anywhere or glued together, and garbage.
#include "tests/simconnect/sim_fixture.h"

#include "standins/simulator/wire.h"

#include <random>

namespace ozk::test {
namespace {

namespace sim = simstandin;

TEST_F(SimConnectTest, QuitEndsTheConnection) {
    start();
    server_->quit();
    ASSERT_TRUE(next(SIMCONNECT_RECV_ID_QUIT));
    EXPECT_TRUE(pumpUntil([&] { return lastDispatch_ == E_FAIL; }));
    EXPECT_EQ(SimConnect_RequestDataOnSimObjectType(handle_, 101, 404, 1000, SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT),
              E_FAIL);
    EXPECT_TRUE(server_->waitUntil([&] { return server_->clientCount() == 0; }));
}

TEST_F(SimConnectTest, AServerThatVanishesMidMessageFailsTheConnection) {
    start();
    const auto frame = sim::gf_frameMessage(204, 30, 1);
    server_->sendRaw(sim::gf_eventMessage(0xFFFFFFFF, 201, 1) + frame.substr(0, 10));
    server_->dropConnections();
    EXPECT_TRUE(pumpUntil([&] { return lastDispatch_ == E_FAIL; }));
    EXPECT_EQ(all(SIMCONNECT_RECV_ID_EVENT).size(), 1u);
    EXPECT_TRUE(all(SIMCONNECT_RECV_ID_EVENT_FRAME).empty());
    DWORD id = 0;
    EXPECT_EQ(SimConnect_GetLastSentPacketID(handle_, &id), E_FAIL);
}

TEST_F(SimConnectTest, AServerThatGoesAwayFailsTheConnection) {
    start();
    server_.reset();
    EXPECT_TRUE(pumpUntil([&] { return lastDispatch_ == E_FAIL; }));
    EXPECT_EQ(SimConnect_SubscribeToSystemEvent(handle_, 204, "Frame"), E_FAIL);
}

TEST_F(SimConnectTest, MessagesCutIntoSingleBytesOrGluedArriveWhole) {
    start();
    const std::vector<std::string> messages = {
        sim::gf_eventMessage(0xFFFFFFFF, 201, 1),
        sim::gf_frameMessage(204, 24.5f, 1),
        sim::gf_addRemoveMessage(202, 4711, 2),
        sim::gf_assignedIdMessage(104, 4711),
        sim::gf_filenameMessage(206, "C:\\flight.fxml"),
        sim::gf_exceptionMessage(22, 9, 1),
        sim::gf_serverMessage(0, {}),
    };
    const auto delivered = [&] { return received_.size() - 1; }; // after the OPEN
    std::size_t complete = 0;
    for (const auto &message : messages) {
        for (std::size_t k = 0; k < message.size(); ++k) {
            server_->sendRaw(message.substr(k, 1));
            dispatchOnce();
            ASSERT_LE(delivered(), complete + (k + 1 == message.size() ? 1 : 0));
        }
        ++complete;
        ASSERT_TRUE(pumpUntil([&] { return delivered() == complete; }));
    }
    std::string glued;
    for (int round = 0; round < 3; ++round)
        for (const auto &message : messages)
            glued += message;
    server_->sendRaw(glued);
    ASSERT_TRUE(pumpUntil([&] { return delivered() == 4 * messages.size(); }));
    for (std::size_t k = 0; k < 4 * messages.size(); ++k)
        EXPECT_EQ(received_[k + 1].bytes, messages[k % messages.size()]) << k;
    EXPECT_EQ(lastDispatch_, S_OK);
}

// A seeded stream of well-formed messages, unknown kinds, messages too short for their kind and data
// for definitions never made, sent in random pieces and ended by a broken size field. The client keeps
// in step, delivers exactly the well-formed and the unknown ones, and ends with a failed connection.
TEST_F(SimConnectTest, ARandomStreamEndsInAFailedConnectionNotACrash) {
    start();
    std::mt19937 random(20250611);
    const auto pick = [&](std::uint32_t low, std::uint32_t high) {
        return std::uniform_int_distribution<std::uint32_t>(low, high)(random);
    };
    const auto noise = [&](std::size_t n) {
        std::string bytes(n, '\0');
        for (auto &byte : bytes)
            byte = static_cast<char>(pick(0, 255));
        return bytes;
    };
    const std::pair<std::uint32_t, std::size_t> shapes[] = {{1, 12}, {4, 12}, {5, 16}, {7, 20}, {12, 8}, {6, 276}};
    std::string stream;
    std::vector<std::string> expected;
    for (int k = 0; k < 400; ++k) {
        const auto kind = pick(0, 3);
        const auto &[id, payload] = shapes[pick(0, std::size(shapes) - 1)];
        std::string message;
        if (kind == 0) { // well formed
            message = sim::gf_serverMessage(id, noise(payload));
            expected.push_back(message);
            if (id == SIMCONNECT_RECV_ID_EVENT_FILENAME) expected.back()[24 + 259] = '\0'; // the client ends the name
        } else if (kind == 1) { // a kind the client does not know
            message = sim::gf_serverMessage(pick(27, 5000), noise(pick(0, 300)));
            expected.push_back(message);
        } else if (kind == 2) { // too short for its kind
            message = sim::gf_serverMessage(id, noise(pick(0, static_cast<std::uint32_t>(payload) - 1)));
        } else { // data for a definition this client never made
            message = sim::gf_serverMessage(pick(8, 9), noise(28 + pick(0, 64)));
        }
        stream += message;
    }
    stream += std::string("\x05\0\0\0", 4) + noise(64);
    for (std::size_t at = 0; at < stream.size();) {
        const std::size_t piece = pick(1, 97);
        server_->sendRaw(stream.substr(at, piece));
        at += piece;
        if (pick(0, 3) == 0) dispatchOnce();
    }
    EXPECT_TRUE(pumpUntil([&] { return lastDispatch_ == E_FAIL; }));
    ASSERT_EQ(received_.size(), expected.size() + 1);
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(received_[k + 1].bytes, expected[k]) << k;
    EXPECT_EQ(SimConnect_TransmitClientEvent(handle_, 0, 207, 0, 301, 0), E_FAIL);
}

} // namespace
} // namespace ozk::test
