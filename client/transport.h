// The HTTPS transport of one connection: the single libcurl easy handle, the
// server host, the proxy and the API log. QuickBaseClient (client/posting.cpp)
// prepares each request here and then performs it on the same handle.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <curl/curl.h>

struct requestState;

struct qdbXMLHTTP {
    std::map<std::string, std::string> settings;
    std::string server;  // host, optionally ":port"
    bool detectProxy = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CURL* curlHandle = nullptr;
    curl_slist* headerList = nullptr;
    std::string proxy;
    std::string postBody;        // the body of the prepared request; libcurl reads it in place
    std::string pendingLogPath;  // path of the prepared request, for its API log line
    std::string setupFailure;    // why the prepared request cannot be sent; empty when it can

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
    [[nodiscard]] int APIPostCloseQDBAPI(requestState& state, const std::string& path,
                                         const std::string& userAgent, const std::string& ticket);
    [[nodiscard]] int APIPost(const std::string& body, const std::string& path, const std::string& userAgent,
                              const std::string& ticket, const std::string& boundary);

    // Records a failed transfer in `state` ("17", libcurl's message in the
    // detail, or the code's own text when libcurl left no message).
    void checkErrors(requestState& state, CURLcode code);

    // Runs the prepared request: reply headers go to `state`, the body to the
    // write callback. On failure checkErrors records it; the API log line is
    // written with the outcome. True when libcurl reported success. A request
    // whose preparation libcurl refused is not sent.
    bool perform(requestState& state, curl_write_callback write, void* writeData);
    // With LOGAPI: one line "path,milliseconds,errcode,errtext" for the request
    // just run, with the connection's own secret values masked.
    void logRequest(const requestState& state, const std::vector<std::string>& secrets);

    // The cancel flag of the statement whose call runs on the connection (set
    // and cleared under the connection's call lock; read by SQLCancel from
    // another thread). While it is set, the running transfer stops.
    std::atomic<const std::atomic<bool>*> cancelWatch{nullptr};

    // The full URL that a path is posted to.
    std::string urlFor(const std::string& path) const;

    // Time limits. Without them a request ends only when the server stops
    // sending for lowSpeedSeconds, or cannot be reached and greeted (TCP and
    // TLS) within connectSeconds. requestSeconds (SQL_ATTR_CONNECTION_TIMEOUT)
    // bounds each request; between beginLogin and endLogin the requests of a
    // connect share loginSeconds (SQL_ATTR_LOGIN_TIMEOUT) instead. 0: no limit.
    static constexpr long connectSeconds = 60;
    static constexpr long lowSpeedSeconds = 300;
    long requestSeconds = 0;
    void beginLogin(long loginSeconds);
    void endLogin();

private:
    bool loggingIn = false;
    long loginSeconds = 0;
    std::chrono::steady_clock::time_point loginDeadline;
    long limitMs = 0;  // the running request's own limit, 0: none
    bool limitIsLogin = false;

    // Sets the running request's limits; false when the login time is spent.
    bool applyLimits();
    // Records a failed transfer: a spent ODBC time limit as its own code.
    void recordFailure(requestState& state, CURLcode code);
};

// The service's domain of cleanupServerName.
inline constexpr const char* QUICKBASE_DOMAIN = "quickbase.com";
// The host name of a server address: the host normaliser above (scheme and
// path dropped, lower-cased), then a host with two or more labels before
// "." QUICKBASE_DOMAIN loses its first one. Kept for the interface; nothing in
// the driver calls it.
std::string cleanupServerName(std::string address);
