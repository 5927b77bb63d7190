// The text a value node stands for in a service query; the planner writes it
// into push-down criteria, the executor into lists it compares.
#pragma once

#include <cstdint>
#include <string>

#include "sql/node.h"

// The service-query text of an evaluated node; a timestamp moved by the
// connection's TIMEZONEOFFSET minutes, as written values are.
std::string sqlValueNodeToString(SQLNODE* node, int32_t minuteOffset = 0);
