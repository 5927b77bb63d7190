// The base of every reply-handler record (`expatUserInfo`) and the
// single-result family, with which most operations take one value or only the
// error elements from a reply. The other families live in their own files.
#pragma once

#include <map>
#include <string>

struct expatUserInfo {
    std::string* errcode = nullptr;
    std::string* errtext = nullptr;
    std::string* errdetail = nullptr;
    std::string* ticket = nullptr;
    std::string text;
    std::string elementName;

    expatUserInfo() = default;
    ~expatUserInfo() = default;

    // Copies `text` into the error or ticket string named `name`; false when the
    // name is none of them. The ticket is taken only when `withTicket`.
    bool storeShared(const char* name, bool withTicket = true);
};

struct singleResultExpatUserInfo : expatUserInfo {
    std::string targetElement;
    std::string result;
    std::map<std::string, std::string> attributes;

    singleResultExpatUserInfo() = default;
    ~singleResultExpatUserInfo() = default;
};

void startElementSingleResult(void* userData, const char* name, const char** atts);
void endElementSingleResult(void* userData, const char* name);
void characterHandlerSingleResult(void* userData, const char* s, int len);

// Points a record's error pointers at a request state and its ticket at `ticket`.
struct requestState;
void bindReplyRecord(expatUserInfo& record, requestState& state, std::string& ticket);
