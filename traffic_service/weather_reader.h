// The weather client: nearest METAR station and QNH around the user, over and over until stopped, and
// the two reader lights of the top panel.
#pragma once

#include "traffic_service/rt_client.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace ozk {

class WeatherReader : public RtApiClient {
public:
    ~WeatherReader() override;

    bool receiving = true;              // the weather light was last set to receiving (as the reader thread starts it)
    std::string metarIcao;              // nearest METAR station, form field "airports"
    std::int32_t qnh = 1013;            // last accepted QNH in hPa
    std::atomic<bool> weatherOk{false}; // the last weather exchange succeeded
};

} // namespace ozk

extern ozk::WeatherReader weatherReader;

// Body of the detached thread "Weather Reader", started with gf_startCountedThread for the run numbered run.
void gf_weatherReaderThread(std::uint32_t run);
// Sets the weather and traffic lights from what the readers received; main loop, every 5 rounds.
void gf_updateReaderLights();
// Weather client's restart reset: session state, QNH 1013, weather-ok cleared, receiving set, no station.
void gf_resetWeatherReader();
