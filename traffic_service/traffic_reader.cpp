#include "traffic_service/traffic_reader.h"

ozk::TrafficReader::~TrafficReader() = default;

ozk::TrafficReader trafficReader;
