// The events a reader hands the reply handlers, written down as one text, so
// that the linear reader and expat can be compared on the same bytes: each
// start tag with its attributes, each end tag, and the text between tags
// joined (readers may hand out one text over any number of calls). And the
// record reply handlers bound to a cache of their own, to compare the cells.
#pragma once

#include <expat.h>

#include <map>
#include <string>
#include <string_view>

#include "client/record_reply.h"
#include "client/record_scanner.h"
#include "client/table_cache.h"

struct replyEvents {
    std::string log;
    std::string text;

    void flush() {
        if (text.empty()) return;
        log += "T[" + text + "]";
        text.clear();
    }
    static void start(void* data, const char* name, const char** atts) {
        auto* self = static_cast<replyEvents*>(data);
        self->flush();
        self->log += "S[" + std::string(name);
        for (int i = 0; atts && atts[i]; i += 2) self->log += " " + std::string(atts[i]) + "=" + atts[i + 1] + ";";
        self->log += "]";
    }
    static void end(void* data, const char* name) {
        auto* self = static_cast<replyEvents*>(data);
        self->flush();
        self->log += "E[" + std::string(name) + "]";
    }
    static void chars(void* data, const char* s, int len) {
        static_cast<replyEvents*>(data)->text.append(s, static_cast<size_t>(len));
    }
    scanHandlers handlers() { return scanHandlers{this, start, end, chars}; }
};

// Expat's events for the whole document; false when expat refuses it.
inline bool expatEvents(std::string_view document, replyEvents& events) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &events);
    XML_SetElementHandler(parser, replyEvents::start, replyEvents::end);
    XML_SetCharacterDataHandler(parser, replyEvents::chars);
    bool ok = XML_Parse(parser, document.data(), static_cast<int>(document.size()), 0) != XML_STATUS_ERROR &&
              XML_Parse(parser, "", 0, 1) != XML_STATUS_ERROR;
    XML_ParserFree(parser);
    events.flush();
    return ok;
}

// The linear reader's events; false when it declines.
inline bool scannerEvents(std::string_view document, replyEvents& events) {
    const bool ok = scanWholeReply(document, events.handlers());
    events.flush();
    return ok;
}

// The record reply handlers with their own cache, user names and error texts.
struct recordTarget {
    qdbTableCache cache;
    std::map<std::string, std::string> nameById, idByName;
    std::string errcode, errtext, errdetail, ticket;
    tableCacheExpatUserInfo info;

    recordTarget() {
        info.errcode = &errcode;
        info.errtext = &errtext;
        info.errdetail = &errdetail;
        info.ticket = &ticket;
        info.tableCache = &cache;
        info.userNameById = &nameById;
        info.userIdByName = &idByName;
    }
    recordTarget(const recordTarget&) = delete;
    recordTarget& operator=(const recordTarget&) = delete;

    // As the driver binds them: the reader fills the cells itself.
    scanHandlers handlers() {
        return scanHandlers{&info, startElementTableCache, endElementTableCache, characterHandlerTableCache,
                            &info};
    }
    // The cells by record id, once the load is committed.
    std::map<int, std::map<int, std::string>> cells() {
        cache.commitLoad();
        std::map<int, std::map<int, std::string>> out;
        for (int rid : cache.ids()) out[rid] = cache.fields(rid);
        return out;
    }
    std::string said() const {
        return errcode + "|" + errtext + "|" + errdetail + "|" + ticket + "|" + info.rejected;
    }
};
