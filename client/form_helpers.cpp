// Form scraping and encoders: the fields of an XHTML form, URL
// encoding of texts and name/value pairs, base64, hexadecimal and lower-casing
// helpers, over the shared hexadecimal and case helpers of base/. Nothing in
// the driver calls them; they are kept as a toolbox of the client.
#include "client/form_helpers.h"

#include <cstdint>
#include <cstring>

#include "base/constants.h"
#include "base/hex_text.h"
#include "base/text_case.h"
#include "client/client_util.h"
#include "client/quickbase_client.h"

namespace {

xHTMLFormExpatUserInfo& formOf(void* userData) { return *static_cast<xHTMLFormExpatUserInfo*>(userData); }

// An attribute gathered since the last end tag; missing reads as empty.
std::string gathered(const xHTMLFormExpatUserInfo& form, const char* name) {
    auto it = form.attributes.find(name);
    return it == form.attributes.end() ? std::string() : it->second;
}

// The bytes urlencode copies as they are: ASCII letters and digits, ~ ! * ( ) ' _.
bool keptAsIs(char ch) {
    const unsigned char c = static_cast<unsigned char>(ch);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (ch != '\0' && std::strchr("~!*()'_", ch) != nullptr);
}

}  // namespace

void startElementxHTMLForm(void* userData, const char* name, const char** atts) {
    xHTMLFormExpatUserInfo& form = formOf(userData);
    form.elementName = name;
    for (int i = 0; atts && atts[i] && atts[i + 1]; i += 2) form.attributes[atts[i]] = atts[i + 1];
    if (std::strcmp(name, "form") == 0) form.formAction = gathered(form, "action");
    form.text.clear();
}

void characterHandlerxHTMLForm(void* userData, const char* s, int len) {
    xHTMLFormExpatUserInfo& form = formOf(userData);
    if (!form.elementName.empty() && len > 0) form.text.append(s, static_cast<size_t>(len));
}

void endElementxHTMLForm(void* userData, const char* name) {
    xHTMLFormExpatUserInfo& form = formOf(userData);
    form.elementName = name;
    if (std::strcmp(name, "input") == 0 && form.attributes.count("name")) {
        const std::string field = gathered(form, "name");
        const std::string type = gathered(form, "type");
        if (type == "hidden") {
            form.hiddenInputs[field] = gathered(form, "value");
        } else if (type.empty() || type == "text" || type == "password") {
            form.textInputs[field] = gathered(form, "value");
        } else if (type == "image") {
            form.hiddenInputs[field + ".x"] = "1";
            form.hiddenInputs[field + ".y"] = "1";
        }
    }
    form.attributes.clear();
    form.text.clear();
    form.elementName.clear();
}

std::string QuickBaseClient::char2hex(char byte) {
    std::string digits;
    appendHexByte(digits, static_cast<unsigned char>(byte));
    return digits;
}

int QuickBaseClient::IntFromHex(const char* twoChars) {
    // A character that is no hexadecimal digit counts as its own code.
    auto value = [](char ch) {
        const int digit = hexDigitValue(ch);
        return digit >= 0 ? digit : static_cast<int>(static_cast<unsigned char>(ch));
    };
    return 16 * value(twoChars[0]) + value(twoChars[1]);
}

std::string QuickBaseClient::urlencode(const std::string& text) {
    std::string encoded;
    encoded.reserve(text.size() * 3);
    for (char ch : text) {
        if (keptAsIs(ch)) encoded += ch;
        else if (ch == ' ')
            encoded += '+';
        else
            encoded += '%' + char2hex(ch);
    }
    return encoded;
}

void QuickBaseClient::buildURLEncodedNameValuePairs(std::string& output, std::map<std::string, std::string> pairs,
                                                    bool fill) {
    bool first = true;
    for (const auto& [name, value] : pairs) {
        std::string sent = value;
        if (fill) {
            // "user" or "login" first, then "password", anywhere in the name, any case.
            const std::string lowered = crushToLower(name);
            if (lowered.find("user") != std::string::npos || lowered.find("login") != std::string::npos)
                sent = qbc::settingOf(settings, keys::UID);
            else if (lowered.find("password") != std::string::npos)
                sent = qbc::settingOf(settings, keys::PWD);
        }
        if (!first) output += '&';
        first = false;
        output += urlencode(name) + "=" + urlencode(sent);
    }
}

// The client's lower-casing is the shared ASCII-only one of base/text_case.h.
void QuickBaseClient::crushToLower(const std::string& text, std::string& output) { ::crushToLower(text, output); }

std::string QuickBaseClient::crushToLower(const std::string& text) { return ::crushToLower(text); }

bool base64Encode(std::string input, std::string& output) {
    output.reserve(output.size() + input.size() + input.size() * 4 / 10);
    const size_t n = input.size();
    for (size_t i = 0; i < n; i += 3) {
        // Up to three bytes as 24 bits; the missing ones count 0 and become "=".
        const size_t have = n - i < 3 ? n - i : 3;
        uint32_t bits = 0;
        for (size_t k = 0; k < 3; ++k)
            bits = bits << 8 | (k < have ? static_cast<unsigned char>(input[i + k]) : 0u);
        for (size_t k = 0; k < 4; ++k) output += k <= have ? base64_chars[bits >> (18 - 6 * k) & 63] : '=';
    }
    return true;
}
