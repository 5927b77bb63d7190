// The API log of LOGAPI: one line per QuickBase request, through the driver's
// one log-file opener. Texts are written with line breaks escaped.
#pragma once

#include <string>
#include <vector>

// `secrets`: the connection's own values, masked wherever they appear.
void apiLogLine(const std::string& line, const std::vector<std::string>& secrets = {});
