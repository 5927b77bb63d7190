// A linear reader for whole XML replies of the form the service writes (the
// API_DoQuery record pages above all): one pass over the bytes, handing the
// same events to the same handlers as expat would, without expat's cost per
// element. It reads a strict subset of XML: UTF-8, names of ASCII letters,
// digits, "_", "-" and ".", attributes in quotes, the five entities, numeric
// character references, CDATA sections and the service's whitespace. Anything
// else, faults included, it declines, and the caller gives the whole reply to
// expat instead, so expat stays the judge of every reply this reader does not
// take.
#pragma once

#include <string_view>

#include <expat.h>

struct tableCacheExpatUserInfo;

struct scanHandlers {
    void* userData = nullptr;
    XML_StartElementHandler start = nullptr;
    XML_EndElementHandler end = nullptr;
    XML_CharacterDataHandler chars = nullptr;
    // The record reply handlers' state, when they are the ones behind these
    // handlers: the reader then fills their cache with the cells of a record
    // itself, taking each cell whole, without events, where the handlers
    // would do no more than store its text. The other elements still go
    // through the handlers.
    tableCacheExpatUserInfo* cells = nullptr;
};

// True when `document` was read whole: the handlers then saw exactly the
// elements, attributes and text (line ends as expat gives them) that expat
// would give. False, possibly after some events, when it holds anything the
// reader does not take.
bool scanWholeReply(std::string_view document, const scanHandlers& handlers);
