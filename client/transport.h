// The HTTPS transport of one connection: the single libcurl easy handle, the
// server host, the proxy and the API log. QuickBaseClient (client/posting.cpp)
// prepares each request here and then performs it on the same handle.
#pragma once

#include <map>
#include <string>

#include <curl/curl.h>

struct requestState;

struct qdbXMLHTTP {
    std::map<std::string, std::string> settings;
    std::string server;            // host, optionally ":port"
    bool detectProxy = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CURL* curlHandle = nullptr;
    curl_slist* headerList = nullptr;
    std::string proxy;
    std::string postBody;          // the body of the prepared request; libcurl reads it in place
    std::string pendingLogPath;    // path of the prepared request, for its API log line

    qdbXMLHTTP(const std::map<std::string, std::string>& settings, requestState& clientState);
    ~qdbXMLHTTP();
    qdbXMLHTTP(const qdbXMLHTTP&) = delete;
    qdbXMLHTTP& operator=(const qdbXMLHTTP&) = delete;

    // Reduces a QUICKBASESERVER text to its lower-cased host[:port], in place.
    static void getServerAndPathFromURL(std::string& server);

    // Chooses the proxy from DETECTPROXY and the environment; `found` is false
    // when a one-character DETECTPROXY finds no proxy variable.
    static std::string selectProxy(const std::string& detectProxySetting, bool& found);

    // Prepares one API request: the state's body closed by its boundary, the
    // URL and the headers; writes the first half of the API log line.
    int APIPostCloseQDBAPI(requestState& state, const std::string& path,
                           const std::string& userAgent, const std::string& ticket);
    int APIPost(const std::string& body, const std::string& path, const std::string& userAgent,
                const std::string& ticket, const std::string& boundary);

    // Records a failed transfer in `state` ("17", libcurl's message in the detail).
    void checkErrors(requestState& state);
    int closeRequestHandle(requestState& state);

    // Runs the prepared request: reply headers go to `state`, the body to the
    // write callback. On failure checkErrors records it; the API log line is
    // written with the outcome. True when libcurl reported success.
    bool perform(requestState& state, curl_write_callback write, void* writeData);
    // With LOGAPI: one line "path,milliseconds,errcode,errtext" for the request just run.
    void logRequest(const requestState& state);

    // The full URL that a path is posted to.
    std::string urlFor(const std::string& path) const;
};
