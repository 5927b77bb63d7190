// ASCII case copies and trimmers (see text_case.h). Byte tests only: bytes of
// 0x80 and above never change, whatever locale the host program has set.
#include "base/text_case.h"

namespace {

bool isAsciiWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

void crushToLower(const std::string& source, std::string& destination) {
    // Clearing first is why the two texts must be distinct: a shared object would lose its source
    // here.
    destination.clear();
    destination.reserve(source.size());
    for (char c : source) destination.push_back(asciiLower(c));
}

std::string crushToLower(const std::string& source) {
    std::string result;
    crushToLower(source, result);
    return result;
}

std::string raiseToUpper(const std::string& source) {
    std::string result;
    result.reserve(source.size());
    for (char c : source) result.push_back(asciiUpper(c));
    return result;
}

void trim(std::string& text) {
    size_t first = text.find_first_not_of(' ');
    // Empty or all-blank text stops here; passing npos to substr as the start would throw
    // std::out_of_range.
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    size_t last = text.find_last_not_of(' ');
    // A non-space exists by now, so `last` is at least `first`: "  ab " gives 2 and 3, hence
    // length 2.
    text = text.substr(first, last - first + 1);
}

void stripLeadingTrailingWhiteSpace(std::string& text) {
    size_t begin = 0;
    while (begin < text.size() && isAsciiWhiteSpace(text[begin])) ++begin;
    // The backward scan stops at `begin`, so all-white text ends with begin == end and becomes
    // empty.
    size_t end = text.size();
    while (end > begin && isAsciiWhiteSpace(text[end - 1])) --end;
    if (begin != 0 || end != text.size()) text = text.substr(begin, end - begin);
}
