// Form scraping and encoders: the fields of an XHTML form, URL encoding of
// texts and name/value pairs, base64, hexadecimal and lower-casing helpers.
#include "client/form_helpers.h"

#include <cstring>

#include "base/hex_text.h"
#include "base/text_case.h"
#include "client/client_util.h"
#include "client/quickbase_client.h"

void startElementxHTMLForm(void* userData, const char* name, const char** atts) {
    auto* info = static_cast<xHTMLFormExpatUserInfo*>(userData);
    info->elementName = name;
    for (int i = 0; atts && atts[i] && atts[i + 1]; i += 2) info->attributes[atts[i]] = atts[i + 1];
    if (std::strcmp(name, "form") == 0) {
        auto it = info->attributes.find("action");
        info->formAction = it == info->attributes.end() ? std::string() : it->second;
    }
    info->text.clear();
}

void characterHandlerxHTMLForm(void* userData, const char* s, int len) {
    auto* info = static_cast<xHTMLFormExpatUserInfo*>(userData);
    if (!info->elementName.empty()) info->text.append(s, static_cast<size_t>(len));
}

void endElementxHTMLForm(void* userData, const char* name) {
    auto* info = static_cast<xHTMLFormExpatUserInfo*>(userData);
    info->elementName = name;
    auto get = [&](const char* key) {
        auto it = info->attributes.find(key);
        return it == info->attributes.end() ? std::string() : it->second;
    };
    if (std::strcmp(name, "input") == 0 && info->attributes.count("name")) {
        const std::string field = get("name");
        const std::string type = get("type");
        if (type == "hidden") {
            info->hiddenInputs[field] = get("value");
        } else if (type.empty() || type == "text" || type == "password") {
            info->textInputs[field] = get("value");
        } else if (type == "image") {
            info->hiddenInputs[field + ".x"] = "1";
            info->hiddenInputs[field + ".y"] = "1";
        }
    }
    info->attributes.clear();
    info->text.clear();
    info->elementName.clear();
}

std::string QuickBaseClient::char2hex(char byte) {
    std::string out;
    appendHexByte(out, static_cast<unsigned char>(byte));
    return out;
}

int QuickBaseClient::IntFromHex(const char* two) {
    auto value = [](char ch) -> int {
        const int digit = hexDigitValue(ch);
        return digit >= 0 ? digit : static_cast<unsigned char>(ch);
    };
    return 16 * value(two[0]) + value(two[1]);
}

std::string QuickBaseClient::urlencode(const std::string& text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            (ch != '\0' && std::strchr("~!*()'_", ch))) {
            out += ch;
        } else if (ch == ' ') {
            out += '+';
        } else {
            out += '%';
            out += char2hex(ch);
        }
    }
    return out;
}

void QuickBaseClient::buildURLEncodedNameValuePairs(std::string& output,
                                                    std::map<std::string, std::string> pairs, bool fill) {
    bool first = true;
    for (const auto& [name, value] : pairs) {
        std::string filled = value;
        if (fill) {
            const std::string lower = crushToLower(name);
            if (lower.find("user") != std::string::npos || lower.find("login") != std::string::npos)
                filled = qbc::settingOf(settings, keys::UID);
            else if (lower.find("password") != std::string::npos)
                filled = qbc::settingOf(settings, keys::PWD);
        }
        if (!first) output += '&';
        first = false;
        output += urlencode(name) + "=" + urlencode(filled);
    }
}

// The client's case helper is the shared ASCII-only one.
void QuickBaseClient::crushToLower(const std::string& text, std::string& output) {
    ::crushToLower(text, output);
}

std::string QuickBaseClient::crushToLower(const std::string& text) {
    return ::crushToLower(text);
}

bool base64Encode(std::string input, std::string& output) {
    output.reserve(output.size() + input.size() + input.size() * 4 / 10);
    size_t i = 0;
    for (; i + 2 < input.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(input[i]) << 16) |
                           (static_cast<unsigned char>(input[i + 1]) << 8) |
                           static_cast<unsigned char>(input[i + 2]);
        output += base64_chars[(v >> 18) & 63];
        output += base64_chars[(v >> 12) & 63];
        output += base64_chars[(v >> 6) & 63];
        output += base64_chars[v & 63];
    }
    const size_t rest = input.size() - i;
    if (rest > 0) {
        unsigned v = static_cast<unsigned char>(input[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(input[i + 1]) << 8;
        output += base64_chars[(v >> 18) & 63];
        output += base64_chars[(v >> 12) & 63];
        output += rest == 2 ? base64_chars[(v >> 6) & 63] : '=';
        output += '=';
    }
    return true;
}
