// The traffic client: the live, buffered and parked traffic around the user, the query boxes, the
// seen callsigns and hex ids for the static parking, and the decoding of every reply entry.
#pragma once

#include "core/geodesy.h"
#include "run_state/traffic_records.h"
#include "traffic_service/rt_client.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ozk {

// Latitudes top and bottom, longitudes left and right, in degrees.
struct QueryBox {
    double top = 0;
    double bottom = 0;
    double left = 0;
    double right = 0;
};

inline constexpr QueryBox initialQueryBox{52.44, 52.17, 4.54, 4.98};

// The delay in seconds that the batches of the normal traffic query are handed to the engine with: a record
// at the middle of its batch is due that long after the batch arrives.
inline constexpr int liveTrafficDelaySeconds = 30;

class TrafficReader : public RtApiClient {
public:
    TrafficReader();
    ~TrafficReader() override;

    // Decodes json (one live entry) into liveRecord and appends a copy to liveRecords when it passes
    // every filter. Never throws.
    void processLine();
    // Decodes parkedJson (one parked entry under the member name) into parkedRecord and appends a copy
    // to parkedRecords when it passes. Never throws.
    void processParkedLine(const std::string &name);
    // The parked-traffic query for parkedBox; fills parkedRecords. False without an answer; status
    // holds the failure status when the service gave one.
    bool requestParkedTraffic(std::int32_t &status);

    // Steps of the decoders, each on the entry being decoded.
    void readLiveRegistration();
    void readParkedRegistration();
    // The hex address of a text, as far as it has hexadecimal digits; throws std::out_of_range beyond
    // the range of a key.
    static std::uint32_t parseHexId(std::string_view text);
    void computeAltitude();
    bool checkCallsign();

    bool receiving = true; // the traffic light was last set to receiving (as the reader thread starts it)
    std::vector<ParkedTrafficRecord> parkedRecords;
    QueryBox liveBox = initialQueryBox;
    ParkedTrafficRecord parkedRecord;
    QueryBox parkedBox = initialQueryBox;
    Json parkedJson;
    TrafficRecord liveRecord;
    std::vector<TrafficRecord> liveRecords;
    std::set<std::string> seenCallsigns;
    std::set<std::uint32_t> seenHexIds;
    LatLon referencePosition;                    // centre of the lateral-range filter: the user position
    LatLon lastBoxCentre;                        // centre of the last liveBox computed
    double lastRange = -1;                       // lateral range of the last liveBox computed, nm
    std::atomic<std::int32_t> qnh{1013};         // hPa, for the altitude correction
    std::atomic<std::int64_t> batchCount{0};     // records the engine took of the last batch
    std::atomic<std::int64_t> refusedRecords{0}; // records of this run refused for their time stamps
    std::atomic<bool> recordSeen{false};         // collect seen callsigns and hex ids
    bool blockNoticeArmed = true;                // state of the blocked-callsign notice

    // Guards liveBox, lastBoxCentre, lastRange and referencePosition; held only to copy a value.
    mutable std::mutex mutex;
    // Guards seenCallsigns and seenHexIds.
    std::mutex seenMutex;
};

} // namespace ozk

extern ozk::TrafficReader trafficReader;

// A live traffic reply of status 200, asked with the time offset, to the engine: its request rate, the
// service's time its stamps are judged against (their own until a reply gave it), its records, and the
// key's days left once the service's time is known.
void gf_takeLiveReply(ozk::Json &reply, std::int32_t timeOffsetMin);
// Each member of a reply's "data" object (or of one buffer), moved out of it into trafficReader.json and
// decoded into trafficReader.liveRecords; null and empty values are skipped when asked. Throws
// std::invalid_argument when the data is not an object.
void gf_decodeTrafficData(ozk::Json &&data, bool skipEmpty);
// Recomputes trafficReader.liveBox around the user when the user moved or the range changed.
void gf_updateTrafficBox();
// Body of the detached thread "Traffic Reader", started with gf_startCountedThread for the run numbered run.
void gf_trafficReaderThread(std::uint32_t run);
// The parked traffic around the park airport into trafficReader.parkedRecords, with their ages, the
// age and duplicate filters applied. True when the list holds the new answer. Throws
// ozk::SysErrorException 400 and 403.
bool gf_refreshParkedTraffic();
// Hands the collected callsigns and hex ids to the engine's seenLiveCallsigns and seenLiveKeys.
void gf_takeSeenTraffic();
// Empties the traffic client's run state for a restart.
void gf_resetTrafficReader();
