// Small text, time and file helpers shared by every subsystem.
#pragma once

#include <string>

// The current UTC time as "Www Mmm dd hh:mm:ss yyyy".
std::string gf_utcTimeText();
