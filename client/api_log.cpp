// The API log line writer, through the driver's one log-file opener. Line
// breaks inside the texts are escaped so a service text cannot forge lines;
// the opener masks any credential that might still appear.
#include "client/api_log.h"

#include "base/log_file.h"

void apiLogLine(const std::string& line, const std::vector<std::string>& secrets) {
    std::string text;
    text.reserve(line.size() + 1);
    for (char ch : line) {
        if (ch == '\n') text += "\\n";
        else if (ch == '\r')
            text += "\\r";
        else
            text += ch;
    }
    text += '\n';
    appendToLog(text, secrets);
}
