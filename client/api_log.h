// The API log of LOGAPI: one line per QuickBase request, through the driver's
// one log-file opener. Texts are written with line breaks escaped.
#pragma once

#include <string>

void apiLogLine(const std::string& line);
