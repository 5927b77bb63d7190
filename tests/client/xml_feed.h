// Feeds canned XML to a reply-handler family in small chunks, as libcurl
// would deliver a streamed reply, and reports whether it parsed.
#pragma once

#include <expat.h>

#include <algorithm>
#include <string>

inline bool feedXml(const std::string& xml, void* userData, XML_StartElementHandler start,
                    XML_EndElementHandler end, XML_CharacterDataHandler chars, size_t chunk = 3) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, userData);
    XML_SetElementHandler(parser, start, end);
    XML_SetCharacterDataHandler(parser, chars);
    bool ok = true;
    for (size_t pos = 0; ok && pos < xml.size(); pos += chunk) {
        const size_t n = std::min(chunk, xml.size() - pos);
        ok = XML_Parse(parser, xml.data() + pos, static_cast<int>(n), 0) != XML_STATUS_ERROR;
    }
    if (ok) ok = XML_Parse(parser, "", 0, 1) != XML_STATUS_ERROR;
    XML_ParserFree(parser);
    return ok;
}
