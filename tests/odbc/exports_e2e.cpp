// The built driver exports exactly the 73 ODBC entry points of odbc/exports.map
// and nothing else (read from its dynamic symbol table).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::set<std::string> exportedNames(const std::string& library) {
    std::set<std::string> names;
    std::string command = "nm -D --defined-only '" + library + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream fields(line);
        std::string address, kind, name;
        if (fields >> address >> kind >> name) names.insert(name);
    }
    pclose(pipe);
    return names;
}

TEST(Exports, ExactlyTheEntryPointsOfTheMap) {
    const char* driver = std::getenv("TOLVEX_DRIVER");
    const char* source = std::getenv("TOLVEX_SOURCE_DIR");
    ASSERT_NE(nullptr, driver);
    ASSERT_NE(nullptr, source);

    std::ifstream map(std::string(source) + "/odbc/exports.map");
    std::stringstream text;
    text << map.rdbuf();
    std::set<std::string> expected;
    std::string body = text.str();
    std::regex name("\\bSQL[A-Za-z]+\\b");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), name); it != std::sregex_iterator(); ++it)
        expected.insert(it->str());
    ASSERT_EQ(73u, expected.size());

    EXPECT_EQ(expected, exportedNames(driver));
}

}  // namespace
