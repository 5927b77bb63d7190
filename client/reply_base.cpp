// Conventions shared by the reply-handler families (error elements, the
// ticket, "BR" joining text) and the single-result family.
#include "client/reply_base.h"

#include <cstring>

#include "client/request_state.h"

// Gathers the text between tags and files it at each end tag: the target element's text goes to
// the record's result, error elements and the ticket go through the record's pointers.
// bindReplyRecord must set those pointers before parsing if the outcome is to reach the request
// state.
bool expatUserInfo::storeShared(const char* name, bool withTicket) {
    std::string* target = nullptr;
    if (std::strcmp(name, "errcode") == 0) target = errcode;
    else if (std::strcmp(name, "errtext") == 0)
        target = errtext;
    else if (std::strcmp(name, "errdetail") == 0)
        target = errdetail;
    else if (withTicket && std::strcmp(name, "ticket") == 0)
        target = ticket;
    else
        return false;
    // A known name with an unset pointer still returns true, so the caller treats the element as
    // handled.
    if (target) *target = text;
    return true;
}

// The record keeps addresses, not copies, so the state and the ticket must outlive it.
void bindReplyRecord(expatUserInfo& record, requestState& state, std::string& ticket) {
    record.errcode = &state.errcode;
    record.errtext = &state.errtext;
    record.errdetail = &state.errdetail;
    record.ticket = &ticket;
}

void startElementSingleResult(void* userData, const char* name, const char** atts) {
    auto* info = static_cast<singleResultExpatUserInfo*>(userData);
    // One map serves all elements of the reply; a later attribute of the same name replaces the
    // earlier one.
    for (int i = 0; atts && atts[i] && atts[i + 1]; i += 2) info->attributes[atts[i]] = atts[i + 1];
    if (std::strcmp(name, "BR") != 0) info->text.clear();
}

void endElementSingleResult(void* userData, const char* name) {
    auto* info = static_cast<singleResultExpatUserInfo*>(userData);
    // The target is tested first, so a target that is also a shared name fills only the result.
    if (!info->targetElement.empty() && info->targetElement == name) {
        info->result = info->text;
    } else if (info->storeShared(name)) {
        // error element or ticket copied
    } else if (std::strcmp(name, "BR") == 0) {
        // Returning before the clear joins the text around the tag: "a<BR/>b" is read as "ab".
        return;
    }
    info->text.clear();
}

void characterHandlerSingleResult(void* userData, const char* s, int len) {
    static_cast<singleResultExpatUserInfo*>(userData)->text.append(s, static_cast<size_t>(len));
}
