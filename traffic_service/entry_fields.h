// Reading the elements of one reply entry (a JSON array) by position, by the decoders' rules: a text or
// a number of another kind, or beyond the end, reads as its empty value.
#pragma once

#include "traffic_service/rt_client.h"

#include <cstddef>
#include <string>

// A JSON text; empty otherwise.
std::string gf_entryText(const ozk::Json &entry, std::size_t index);
// A JSON integer or floating-point value; fallback otherwise.
double gf_entryNumber(const ozk::Json &entry, std::size_t index, double fallback = 0);
// A JSON floating-point value only; 0 otherwise, an integer included.
double gf_entryFloat(const ozk::Json &entry, std::size_t index);
bool gf_entryIsNumber(const ozk::Json &entry, std::size_t index);
// Drops the entry as a bad position (sys error 744) outside the globe or on the null island.
void gf_checkEntryPosition(double lat, double lon);
