#include "frame/startup.h"

std::atomic<std::int32_t> archiveWeek{0};
