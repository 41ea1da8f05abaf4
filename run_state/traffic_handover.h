// The traffic hand-over between the traffic reader and the engine: the engine's tick count, the batches the
// reader hands in under trafficBufferMutex, and the engine values the traffic client writes.
#pragma once

#include "run_state/traffic_records.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Ticks of 10 ms since the program started: the time base of every dueTick. Written by the main loop only.
extern std::atomic<std::int32_t> engineTickCount;

// Guards trafficBuffer, trafficIntakeQueue, the feed counters and readerFlightRunning.
extern std::mutex trafficBufferMutex;
// A batch of delay 0 waiting to be fed into the engine, one record per tick (two above 150).
extern std::vector<ozk::TrafficRecord> trafficBuffer;
// Records of batches with a positive delay, waiting for the engine's next buffer feed.
extern std::vector<ozk::TrafficRecord> trafficIntakeQueue;
// Ticks since the feed of the last batch began.
extern std::int64_t trafficFeedTicks;
// Records of the current batch still to feed.
extern std::int64_t trafficFeedRemaining;
// The current batch held more than 150 records: two are fed per tick.
extern bool trafficFeedDouble;
// The flight runs; a batch of delay 0 is taken only while it is set.
extern bool readerFlightRunning;
// readerFlightRunning := running, under trafficBufferMutex.
void gf_setReaderFlightRunning(bool running);

// QNH in hPa for the engine's altitudes; written by the weather reader.
extern std::atomic<std::int32_t> qnhHpa;

// Callsigns and hex ids seen in the live traffic since the reader last started recording; filled by
// gf_takeSeenTraffic, read by the static parking on the main loop.
extern std::set<std::string> seenLiveCallsigns;
extern std::set<std::uint32_t> seenLiveKeys;

// A "dataepoch" is the service's time in whole seconds: a stamp up to this far past it is sound.
inline constexpr double dataEpochStepSeconds = 1;

// On the traffic reader's thread: gives every record of the batch its due tick, 100 x delay ticks after
// now, spread by its time stamp's offset from the median (on a replay clock that each reply's median moves
// only a little of the way, so that the mix of ages in the replies leaves the spacing of an aircraft's due
// ticks as its stamps have it), and hands the batch to the engine. Stamps are
// judged against serviceTime, the service's time of the reply less the requests' time offset
// (gf_replyServiceTime): records whose stamp reads 0, lies more than dataEpochStepSeconds past it or far
// behind it stay out of the median and are not handed over, nor are records whose due tick lies outside the
// tick range. Returns how many records were taken (a batch of delay 0 that finds the buffer busy counts its
// own). latestTrafficEpoch becomes the stamp of the last record taken; an empty batch sets it to 0 and sets the
// replay clock afresh with the next reply. The
// batch is empty afterwards.
std::size_t gf_intakeTrafficBatch(std::vector<ozk::TrafficRecord> &batch, int delaySeconds, double serviceTime);
