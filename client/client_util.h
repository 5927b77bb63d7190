// Small helpers shared by the client's source files: attribute access that never
// reads past expat's list, error recording and setting look-up by key.
// Internal to client/; the shared constants come from base/constants.h.
#pragma once

#include <string>

#include "base/constants.h"
#include "base/helpers.h"
#include "base/settings_table.h"
#include "client/request_state.h"

namespace qbc {

// The value of the attribute at position `index` (0-based) of an expat list, or null.
inline const char* attributeAt(const char** atts, int index) {
    if (!atts) return nullptr;
    for (int i = 0; i <= index; ++i) {
        if (!atts[2 * i] || !atts[2 * i + 1]) return nullptr;
    }
    return atts[2 * index + 1];
}

// The id of a tag: the attribute called `name` when the tag has one (the
// service does not promise an attribute order), else the one at `position`.
inline const char* idAttribute(const char** atts, const char* name, int position) {
    for (int i = 0; atts && atts[i] && atts[i + 1]; i += 2) {
        if (std::string(atts[i]) == name) return atts[i + 1];
    }
    return attributeAt(atts, position);
}

// A letter of the service's dbid alphabet: a-k, m, n, p-z, 2-9.
inline bool isDbidCharacter(char ch) {
    return (ch >= 'a' && ch <= 'z' && ch != 'l' && ch != 'o') || (ch >= '2' && ch <= '9');
}

// Text made only of dbid letters, at least one.
inline bool isDbidText(const std::string& text, size_t from = 0, size_t to = std::string::npos) {
    if (to > text.size()) to = text.size();
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i) {
        if (!isDbidCharacter(text[i])) return false;
    }
    return true;
}

inline void setError(requestState& state, const std::string& code, const std::string& text,
                     const std::string& detail) {
    state.errcode = code;
    state.errtext = text;
    state.errdetail = detail;
}

// A setting of a settings map, by its name in csKeys; missing reads as empty.
inline std::string settingOf(const std::map<std::string, std::string>& settings, keys key) {
    auto it = settings.find(::settingName(key));
    return it == settings.end() ? std::string() : it->second;
}

}  // namespace qbc
