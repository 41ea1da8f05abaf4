#include "simlink/sim_client.h"

std::atomic<float> simFrameRate{0};
