// Posting requests and receiving replies on the connection's easy handle. XML
// replies are fed to expat chunk by chunk as they arrive and finished with a
// final parse, so a cut or malformed reply is a failure. Raw replies go to a
// stream or a string, and only when the HTTP status is of the 2xx class.
#include "base/hex_text.h"
#include "client/posting.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "client/client_util.h"
#include "client/quickbase_client.h"
#include "client/record_scanner.h"

namespace {

// Write data of the raw paths: the sink and the request whose status decides.
struct rawSink {
    requestState* state;
    std::ostream* stream;
    std::string* text;
    bool started = false;
};

// Room at a reply's first bytes for the whole of it, as its Content-Length
// announces it: one allocation, not a growth by doubling with a copy at each
// step. The header is the peer's word, so the room it gets is bounded; a
// longer reply grows past it as usual.
void roomForReply(std::string& text, int64_t announced) {
    constexpr int64_t most = int64_t{64} << 20;
    if (announced <= 0) return;
    const size_t wanted = text.size() + static_cast<size_t>(std::min(announced, most));
    if (wanted <= text.capacity()) return;
    // A fresh string reserves what it is asked; a growing one would double.
    std::string room;
    room.reserve(wanted);
    room.append(text);
    text.swap(room);
}

// Appends a reply's bytes to `text`; false when there is no memory for them
// (no exception may cross libcurl).
bool keepReplyBytes(std::string& text, bool& started, int64_t announced, const char* data, size_t bytes) {
    try {
        if (!started) {
            started = true;
            roomForReply(text, announced);
        }
        text.append(data, bytes);
        return true;
    } catch (...) {
        return false;
    }
}

size_t rawWrite(char* data, size_t size, size_t count, void* userData) {
    auto* sink = static_cast<rawSink*>(userData);
    const size_t bytes = size * count;
    if (!isSuccessStatus(sink->state->httpStatus)) return bytes;  // an error page is not content
    if (sink->stream) sink->stream->write(data, static_cast<std::streamsize>(bytes));
    if (sink->text && !keepReplyBytes(*sink->text, sink->started, sink->state->contentLength, data, bytes))
        return 0;
    return bytes;
}

// Write data of a reply read whole: its text and the request whose headers
// announce its length.
struct wholeSink {
    requestState* state;
    std::string* text;
    bool started = false;
};

size_t wholeWrite(char* data, size_t size, size_t count, void* userData) {
    auto* sink = static_cast<wholeSink*>(userData);
    const size_t bytes = size * count;
    return keepReplyBytes(*sink->text, sink->started, sink->state->contentLength, data, bytes) ? bytes : 0;
}

std::string parseFailure(XML_Parser handle) {
    return " XML Parse error at line " + tos<unsigned long>(XML_GetCurrentLineNumber(handle)) + " " +
           XML_ErrorString(XML_GetErrorCode(handle)) + " \n";
}

// Outcome of a reply whose HTTP status is not 2xx and that named no service
// error of its own: a failure, never a success.
void judgeStatus(requestState& state, const std::string& server) {
    if (state.httpStatus.empty() || state.errcode == QDB_ERROR_HTTP) return;
    if (state.httpStatus == "301") {
        state.errcode = QDB_ERROR_HTTP;
        state.errdetail = "Redirect encountered, because table is not on the server: " + server;
        return;
    }
    if (!isSuccessStatus(state.httpStatus) && (state.errcode.empty() || state.errcode == QDB_NO_ERROR)) {
        state.errcode = QDB_ERROR_HTTP;
        state.errdetail = "The server answered with HTTP status " + state.httpStatus + ".";
    }
}

// Watches the elements of an XML reply on their way to the action's handlers:
// the service's replies are a <qdbapi> document with an <errcode> child. Any
// other document (an HTML page served with 200, a proxy's page) is no reply.
struct envelopeWatch {
    void* userData;
    XML_StartElementHandler start;
    XML_EndElementHandler end;
    XML_CharacterDataHandler chars;
    int depth = 0;
    bool envelope = false;  // the root is <qdbapi>
    bool errcode = false;   // with an <errcode> child
};

void watchStart(void* data, const char* name, const char** atts) {
    auto* watch = static_cast<envelopeWatch*>(data);
    ++watch->depth;
    if (watch->depth == 1) watch->envelope = std::strcmp(name, "qdbapi") == 0;
    else if (watch->depth == 2 && watch->envelope && std::strcmp(name, "errcode") == 0)
        watch->errcode = true;
    if (watch->start) watch->start(watch->userData, name, atts);
}

void watchEnd(void* data, const char* name) {
    auto* watch = static_cast<envelopeWatch*>(data);
    --watch->depth;
    if (watch->end) watch->end(watch->userData, name);
}

void watchChars(void* data, const char* text, int length) {
    auto* watch = static_cast<envelopeWatch*>(data);
    if (watch->chars) watch->chars(watch->userData, text, length);
}

// A 2xx XML reply that parsed but is not the service's and named no error in
// its headers either: a failure, never a success.
void judgeEnvelope(requestState& st, const envelopeWatch& watch) {
    if (watch.envelope && watch.errcode) return;
    if (!st.errcode.empty() && st.errcode != QDB_NO_ERROR) return;          // the headers named an error
    if (!st.httpStatus.empty() && !isSuccessStatus(st.httpStatus)) return;  // judged by its status
    std::string shape = st.responseContentType.empty() ? std::string("no content type")
                                                       : "content type " + st.responseContentType;
    qbc::setError(st, QDB_ERROR_XML_PARSING, "Not a QuickBase reply.",
                  std::string("The server's reply (") + shape + ") is not a <qdbapi> document with an " +
                      "<errcode>; check QUICKBASESERVER and any proxy.");
}

// Fields of the reply that belong to one transfer only. An error reply need
// not bring a detail: an earlier request's must not stand in for it.
void startTransfer(requestState& state) {
    state.errtext.clear();
    state.errdetail.clear();
    state.httpStatus.clear();
    state.contentDisposition.clear();
    state.responseContentType.clear();
    state.contentLength = 0;
}

}  // namespace

XMLParser::XMLParser(const char* encoding) : handle(XML_ParserCreate(encoding)) {}

XMLParser::~XMLParser() {
    if (handle) XML_ParserFree(handle);
}

bool isSuccessStatus(const std::string& status) { return status.size() == 3 && status[0] == '2'; }

size_t curlResponseCallback(char* data, size_t size, size_t count, void* userData) {
    auto* state = static_cast<requestState*>(userData);
    const size_t bytes = size * count;
    XMLParser* parser = state->parser;
    if (!parser || !parser->handle) return 0;
    if (XML_Parse(parser->handle, data, static_cast<int>(bytes), bytes == 0) == XML_STATUS_ERROR) {
        parser->failed = true;
        parser->failure = parseFailure(parser->handle);
        qbc::setError(*state, QDB_ERROR_XML_PARSING, "XML Parse error.", parser->failure);
        return 0;
    }
    if (state->keepRawResponse) state->rawResponse.append(data, bytes);
    return bytes;
}

void judgeXmlReply(requestState& st, XMLParser* completed, const std::string& server) {
    // The final step: a 2xx document left open is a failure, not a short
    // success. An error page is judged by its status below instead.
    if (completed && XML_Parse(completed->handle, "", 0, 1) == XML_STATUS_ERROR &&
        (st.httpStatus.empty() || isSuccessStatus(st.httpStatus))) {
        qbc::setError(st, QDB_ERROR_XML_PARSING, "XML Parse error.", parseFailure(completed->handle));
    }
    if (!st.httpStatus.empty() && st.httpStatus != "200") st.errtext = "RESPONSE CODE " + st.httpStatus;
    judgeStatus(st, server);
}

std::string encodePathSegment(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '~') {
            out += ch;
        } else {
            out += '%';
            appendHexByte(out, c);
        }
    }
    return out;
}

std::string apiPath(const std::string& id, const std::string& action) {
    return "/db/" + encodePathSegment(id) + "?a=" + action;
}

void QuickBaseClient::PostParseXML(requestState& st, const std::string& id, const std::string& action,
                                   void* userData, XML_StartElementHandler start, XML_EndElementHandler end,
                                   XML_CharacterDataHandler chars) {
    PostParsePathXML(st, apiPath(id, action), userData, start, end, chars);
}

void QuickBaseClient::PostParsePathXML(requestState& st, const std::string& path, void* userData,
                                       XML_StartElementHandler start, XML_EndElementHandler end,
                                       XML_CharacterDataHandler chars) {
    st.errcode.clear();
    // Prepares only: a setup failure is reported by the transfer below.
    (void)APIPostQDBAPI(st, path);
    // The reply's own declaration decides its encoding (UTF-8 when it names none).
    XMLParser parser(nullptr);
    if (!parser.handle) {
        st.errcode = QDB_ERROR_XML_PARSING;
        st.errdetail = "Could not allocate memory for the parser.";
        return;
    }
    st.parser = &parser;
    envelopeWatch watch{userData, start, end, chars};
    XML_SetElementHandler(parser.handle, watchStart, watchEnd);
    XML_SetCharacterDataHandler(parser.handle, watchChars);
    XML_SetUserData(parser.handle, &watch);

    startTransfer(st);
    const bool transferred = transport.perform(st, curlResponseCallback, &st);
    if (!transferred && parser.failed) {
        // The parser stopped the transfer: say why, keeping the transport's code.
        st.errdetail += parser.failure;
    }
    judgeXmlReply(st, transferred ? &parser : nullptr, transport.server);
    if (transferred && st.errcode != QDB_ERROR_XML_PARSING) judgeEnvelope(st, watch);
    st.parser = nullptr;
    transport.logRequest(st, secretValues());
}

void QuickBaseClient::PostParseWholeXML(requestState& st, const std::string& id, const std::string& action,
                                        void* userData, XML_StartElementHandler start, XML_EndElementHandler end,
                                        XML_CharacterDataHandler chars, void (*restart)(void*),
                                        tableCacheExpatUserInfo* cells) {
    st.errcode.clear();
    // Prepares only: a setup failure is reported by the transfer below.
    (void)APIPostQDBAPI(st, apiPath(id, action));
    std::string body;
    body.reserve(wholeReplyHint);
    startTransfer(st);
    wholeSink sink{&st, &body};
    bool transferred = transport.perform(st, wholeWrite, &sink);
    wholeReplyHint = std::min(std::max(wholeReplyHint, body.size() + body.size() / 8), size_t{8} << 20);
    if (st.keepRawResponse) st.rawResponse.append(body);
    envelopeWatch watch{userData, start, end, chars};
    XMLParser parser(nullptr);
    XMLParser* completed = nullptr;
    const bool scanned = transferred && isSuccessStatus(st.httpStatus) &&
                         scanWholeReply(body, scanHandlers{&watch, watchStart, watchEnd, watchChars, cells});
    if (transferred && !scanned) {
        restart(userData);
        watch = envelopeWatch{userData, start, end, chars};
        if (!parser.handle) {
            st.errcode = QDB_ERROR_XML_PARSING;
            st.errdetail = "Could not allocate memory for the parser.";
            return;
        }
        XML_SetElementHandler(parser.handle, watchStart, watchEnd);
        XML_SetCharacterDataHandler(parser.handle, watchChars);
        XML_SetUserData(parser.handle, &watch);
        // Fed as the transfer would, so that a fault before the end is told
        // as the transfer tells it, and a reply left open at the end as 1003.
        constexpr size_t chunk = size_t{1} << 30;
        for (size_t at = 0; at < body.size() && !parser.failed; at += chunk) {
            const size_t bytes = std::min(chunk, body.size() - at);
            if (XML_Parse(parser.handle, body.data() + at, static_cast<int>(bytes), 0) == XML_STATUS_ERROR) {
                parser.failed = true;
                qbc::setError(st, QDB_ERROR_HTTP, "HTTP error",
                              std::string("curl error: ") + curl_easy_strerror(CURLE_WRITE_ERROR) +
                                  parseFailure(parser.handle));
            }
        }
        transferred = !parser.failed;
        if (transferred) completed = &parser;
    }
    judgeXmlReply(st, completed, transport.server);
    if (transferred && st.errcode != QDB_ERROR_XML_PARSING) judgeEnvelope(st, watch);
    transport.logRequest(st, secretValues());
}

int QuickBaseClient::APIPostQDBAPI(requestState& st, const std::string& path) {
    return transport.APIPostCloseQDBAPI(st, path, userAgent, ticket);
}

int QuickBaseClient::APINoXMLParsePost(requestState& st, const std::string& path, std::ostream& target) {
    int result = APIPostQDBAPI(st, path);
    return downloadToStream(st, target) ? result : -1;
}

int QuickBaseClient::getResponseStream(requestState& st, const std::string& path) {
    InitRequest(st);
    return APIPostQDBAPI(st, path);
}

bool QuickBaseClient::receiveRaw(requestState& st, curl_write_callback write, void* writeData) {
    startTransfer(st);
    bool ok = transport.perform(st, write, writeData);
    if (ok && !isSuccessStatus(st.httpStatus)) {
        st.errtext = "RESPONSE CODE " + st.httpStatus;
        judgeStatus(st, transport.server);
        ok = false;
    }
    transport.logRequest(st, secretValues());
    return ok;
}

bool QuickBaseClient::downloadToStream(requestState& st, std::ostream& target) {
    rawSink sink{&st, &target, nullptr};
    return receiveRaw(st, rawWrite, &sink);
}

bool QuickBaseClient::downloadToString(requestState& st, std::string& target) {
    rawSink sink{&st, nullptr, &target};
    return receiveRaw(st, rawWrite, &sink);
}

void QuickBaseClient::SwapChar(std::string& text, char from, char to) {
    for (char& ch : text) {
        if (ch == from) ch = to;
    }
}

void QuickBaseClient::URLDecode(std::string& text) {
    SwapChar(text, '+', ' ');
    const auto hexValue = hexDigitValue;
    size_t write = 0;
    for (size_t read = 0; read < text.size();) {
        if (text[read] == '%' && read + 2 < text.size() && hexValue(text[read + 1]) >= 0 &&
            hexValue(text[read + 2]) >= 0) {
            text[write++] = static_cast<char>(hexValue(text[read + 1]) * 16 + hexValue(text[read + 2]));
            read += 3;
        } else {
            text[write++] = text[read++];
        }
    }
    text.resize(write);
}
