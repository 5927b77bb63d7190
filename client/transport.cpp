// The connection's HTTPS transport: one libcurl easy handle reused for every
// request, the server host and proxy chosen once, and the API log line. The
// handle keeps libcurl's certificate and host checks. The authorities are
// looked up by OpenSSL in libcurl's default hashed directory.
#include "client/transport.h"

#include <strings.h>

#include <chrono>
#include <cstdlib>

#include "base/text_case.h"
#include "client/api_log.h"
#include "client/client_util.h"
#include "client/multipart.h"
#include "client/reply_headers.h"
#include "client/request_state.h"

namespace {

void recordSetupFailure(requestState& state, const std::string& detail) {
    qbc::setError(state, QDB_ERROR_HTTP, "HTTP error", detail);
}

// Every option is checked: a refused URL or body must not leave the handle
// posting the previous request's.
template <class Value>
bool setOption(CURL* handle, CURLoption option, Value value) {
    return curl_easy_setopt(handle, option, value) == CURLE_OK;
}

// Header values must not carry line breaks or other control bytes.
std::string headerValue(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) continue;
        out += ch;
    }
    return out;
}

// libcurl asks this about once a second and between reads: a set cancel flag
// stops the transfer (CURLE_ABORTED_BY_CALLBACK).
int transferProgress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const std::atomic<bool>* cancel = static_cast<qdbXMLHTTP*>(data)->cancelWatch.load(std::memory_order_acquire);
    return cancel && cancel->load() ? 1 : 0;
}

}  // namespace

void qdbXMLHTTP::getServerAndPathFromURL(std::string& text) {
    size_t scheme = text.find("//");
    if (scheme != std::string::npos) text.erase(0, scheme + 2);
    size_t slash = text.find('/');
    if (slash != std::string::npos) text.erase(slash);
    for (char& ch : text) ch = asciiLower(ch);
}

std::string qdbXMLHTTP::selectProxy(const std::string& setting, bool& found) {
    found = true;
    std::string chosen;
    if (setting.size() == 1) {
        found = false;
        for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"}) {
            if (const char* value = std::getenv(name)) {
                chosen = value;
                found = true;
                break;
            }
        }
    } else {
        chosen = setting;
    }
    // A leading "http://" or "https://" (any case) goes.
    for (const char* scheme : {"http://", "https://"}) {
        const size_t n = std::char_traits<char>::length(scheme);
        if (chosen.size() >= n && strncasecmp(chosen.c_str(), scheme, n) == 0) return chosen.substr(n);
    }
    return chosen;
}

qdbXMLHTTP::qdbXMLHTTP(const std::map<std::string, std::string>& settings_, requestState& clientState)
    : settings(settings_) {
    server = qbc::settingOf(settings, keys::QUICKBASESERVER);
    const std::string detect = qbc::settingOf(settings, keys::DETECTPROXY);
    detectProxy = !detect.empty();
    getServerAndPathFromURL(server);

    curlHandle = curl_easy_init();
    if (!curlHandle) {
        recordSetupFailure(clientState, "curl_easy_init failed.");
        return;
    }
    if (detectProxy) {
        bool found = true;
        proxy = selectProxy(detect, found);
        if (!found) {
            recordSetupFailure(clientState,
                               "No https_proxy, HTTPS_PROXY, http_proxy, HTTP_PROXY environment "
                               "variables detected.");
            detectProxy = false;
            proxy.clear();
        }
    }
    // A proxy is used only as DETECTPROXY asks: an empty proxy tells libcurl to
    // use none, which keeps it from taking one from the environment by itself.
    if (!setOption(curlHandle, CURLOPT_PROXY, proxy.c_str()))
        recordSetupFailure(clientState, "cURL not able to use proxy server.");
    if (!setOption(curlHandle, CURLOPT_ERRORBUFFER, errorBuffer))
        recordSetupFailure(clientState, "cURL not able to set error buffer.");
    // Connections run on their applications' threads: no signals (and so no
    // process-wide alarm handler) for libcurl's name resolution time-outs.
    if (!setOption(curlHandle, CURLOPT_NOSIGNAL, 1L))
        recordSetupFailure(clientState, "cURL not able to run without signals.");
    // Status lines are read in their HTTP/1.x form; the service speaks it.
    if (!setOption(curlHandle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)))
        recordSetupFailure(clientState, "cURL not able to use HTTP/1.1.");
    // Where libcurl has a default directory (Debian's /etc/ssl/certs, hashed
    // by subject, kept with its bundle by update-ca-certificates) the
    // directory alone is searched: a handshake then reads the one authority
    // its chain names, where the bundle is decoded whole at each connection
    // (some 60 ms; libcurl's CA cache keeps a store built from a bundle for
    // one handle only, so it would not spare a process's connections that).
    // Elsewhere libcurl keeps its defaults. Were the bundle not dropped,
    // libcurl would load it as well: slower, as safe.
    const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
    if (curl->capath && setOption(curlHandle, CURLOPT_CAPATH, curl->capath))
        (void)setOption(curlHandle, CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    if (!setOption(curlHandle, CURLOPT_XFERINFOFUNCTION, transferProgress) ||
        !setOption(curlHandle, CURLOPT_XFERINFODATA, static_cast<void*>(this)) ||
        !setOption(curlHandle, CURLOPT_NOPROGRESS, 0L))
        recordSetupFailure(clientState, "cURL not able to watch for a cancel.");
}

qdbXMLHTTP::~qdbXMLHTTP() {
    if (headerList) curl_slist_free_all(headerList);
    if (curlHandle) curl_easy_cleanup(curlHandle);
}

std::string qdbXMLHTTP::urlFor(const std::string& path) const {
    std::string host = server;
    std::string port;
    size_t colon = host.find(':');
    if (colon != std::string::npos) {
        port = host.substr(colon + 1);
        host.erase(colon);
    }
    return "https://" + host + (port.empty() ? std::string() : ":" + port) + path;
}

int qdbXMLHTTP::APIPostCloseQDBAPI(requestState& state, const std::string& path, const std::string& userAgent,
                                   const std::string& ticket) {
    if (state.boundary.empty()) state.boundary = multipart::newBoundary();
    pendingLogPath = path;
    postBody.clear();
    postBody.reserve(state.body.size() + state.boundary.size() + 4);
    postBody = state.body;
    postBody += multipart::terminator(state.boundary);
    return APIPost(postBody, path, userAgent, ticket, state.boundary);
}

int qdbXMLHTTP::APIPost(const std::string& body, const std::string& path, const std::string& userAgent,
                        const std::string& ticket, const std::string& boundary) {
    if (!curlHandle) return 0;
    if (&body != &postBody) postBody = body;
    setupFailure.clear();
    if (!setOption(curlHandle, CURLOPT_URL, urlFor(path).c_str())) setupFailure = "cURL not able to set the URL.";
    else if (!setOption(curlHandle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody.size())) ||
             !setOption(curlHandle, CURLOPT_POSTFIELDS, postBody.data()))
        setupFailure = "cURL not able to set the request body.";
    if (headerList) {
        curl_slist_free_all(headerList);
        headerList = nullptr;
    }
    curl_slist* list = nullptr;
    list = curl_slist_append(list, ("Cookie: TICKET=" + headerValue(ticket)).c_str());
    list = curl_slist_append(list, ("User-Agent: " + headerValue(userAgent)).c_str());
    list = curl_slist_append(list, ("Content-Type: " + multipart::contentType(boundary)).c_str());
    // No 100-continue round trip before large bodies.
    list = curl_slist_append(list, "Expect:");
    headerList = list;
    if (setupFailure.empty() && (!headerList || !setOption(curlHandle, CURLOPT_HTTPHEADER, headerList)))
        setupFailure = "cURL not able to set the request headers.";
    return 0;
}

void qdbXMLHTTP::checkErrors(requestState& state, CURLcode code) {
    // Some failures leave the buffer empty: the code's own text then, and for
    // the one libcurl also gives when a reply header outgrows its buffer, that.
    std::string message = errorBuffer[0] ? std::string(errorBuffer) : std::string(curl_easy_strerror(code));
    // A status line came and then no whole reply: the header outgrew libcurl's
    // buffer (a header line of over 100 KB), which libcurl reports as memory.
    long status = 0;
    if (code == CURLE_OUT_OF_MEMORY && curlHandle) curl_easy_getinfo(curlHandle, CURLINFO_RESPONSE_CODE, &status);
    if (status != 0)
        message =
            "the service's reply header was too large (a header line longer than the 100 KB that libcurl "
            "takes; libcurl: " +
            message + ")";
    else if (!errorBuffer[0] && code == CURLE_OUT_OF_MEMORY)
        message += " (or a reply header line longer than libcurl takes)";
    qbc::setError(state, QDB_ERROR_HTTP, "HTTP error", "curl error: " + message);
}

void qdbXMLHTTP::beginLogin(long seconds) {
    loggingIn = true;
    loginSeconds = seconds > 0 ? seconds : 0;
    loginDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(loginSeconds);
}

void qdbXMLHTTP::endLogin() { loggingIn = false; }

bool qdbXMLHTTP::applyLimits() {
    limitMs = 0;
    limitIsLogin = loggingIn && loginSeconds > 0;
    if (limitIsLogin) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(loginDeadline -
                                                                                std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) return false;
        limitMs = static_cast<long>(left);
    } else if (requestSeconds > 0) {
        limitMs = requestSeconds * 1000;
    }
    const long connectMs = connectSeconds * 1000;
    // Less than a byte a second for LOW_SPEED_TIME is a stall, not a slow reply.
    if ((!setOption(curlHandle, CURLOPT_TIMEOUT_MS, limitMs) ||
         !setOption(curlHandle, CURLOPT_CONNECTTIMEOUT_MS,
                    limitMs > 0 && limitMs < connectMs ? limitMs : connectMs) ||
         !setOption(curlHandle, CURLOPT_LOW_SPEED_LIMIT, 1L) ||
         !setOption(curlHandle, CURLOPT_LOW_SPEED_TIME, lowSpeedSeconds)) &&
        setupFailure.empty())
        setupFailure = "cURL not able to set the time limits.";
    return true;
}

void qdbXMLHTTP::recordFailure(requestState& state, CURLcode code) {
    state.undelivered = code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_COULDNT_RESOLVE_HOST ||
                        code == CURLE_COULDNT_CONNECT || code == CURLE_SSL_CONNECT_ERROR ||
                        code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_URL_MALFORMAT ||
                        code == CURLE_UNSUPPORTED_PROTOCOL || !curlHandle || !setupFailure.empty();
    double seconds = 0;
    curl_easy_getinfo(curlHandle, CURLINFO_TOTAL_TIME, &seconds);
    // The ODBC limit ran out when the time taken reached it; libcurl's own
    // connect and stall limits give its message instead.
    const bool spent = code == CURLE_OPERATION_TIMEDOUT && limitMs > 0 && seconds * 1000 + 100 >= limitMs;
    const std::atomic<bool>* cancel = cancelWatch.load(std::memory_order_acquire);
    if (code == CURLE_ABORTED_BY_CALLBACK && cancel && cancel->load()) {
        qbc::setError(state, QDB_ERROR_OPERATION_CANCELED, "Operation canceled",
                      "SQLCancel stopped the request to " + server + "; the service may have carried it out.");
        return;
    }
    if (!spent) {
        checkErrors(state, code);
        // libcurl names neither the server nor what to change.
        if (code == CURLE_PEER_FAILED_VERIFICATION)
            state.errdetail += " (server " + server +
                               ": its certificate is not signed by a certificate authority that this machine "
                               "trusts, or does not name this host; add the authority to the system's CA store)";
        return;
    }
    if (limitIsLogin) {
        qbc::setError(state, QDB_ERROR_LOGIN_TIMEOUT, "Login timeout expired",
                      "No reply from " + server + " within the login timeout of " + std::to_string(loginSeconds) +
                          " seconds (SQL_ATTR_LOGIN_TIMEOUT).");
    } else {
        qbc::setError(state, QDB_ERROR_CONNECTION_TIMEOUT, "Connection timeout expired",
                      "No reply from " + server + " within the connection timeout of " +
                          std::to_string(requestSeconds) + " seconds (SQL_ATTR_CONNECTION_TIMEOUT).");
    }
}

bool qdbXMLHTTP::perform(requestState& state, curl_write_callback write, void* writeData) {
    bool ok = false;
    if (curlHandle && !applyLimits()) {
        qbc::setError(state, QDB_ERROR_LOGIN_TIMEOUT, "Login timeout expired",
                      "The login timeout of " + std::to_string(loginSeconds) +
                          " seconds (SQL_ATTR_LOGIN_TIMEOUT) ran out before this request.");
        state.undelivered = true;
        return false;
    }
    CURLcode code = CURLE_OK;
    if (curlHandle) {
        errorBuffer[0] = '\0';
        if (setupFailure.empty() && (!setOption(curlHandle, CURLOPT_HEADERDATA, &state) ||
                                     !setOption(curlHandle, CURLOPT_HEADERFUNCTION, curlHeaderCallback) ||
                                     !setOption(curlHandle, CURLOPT_WRITEDATA, writeData) ||
                                     !setOption(curlHandle, CURLOPT_WRITEFUNCTION, write)))
            setupFailure = "cURL not able to set the reply handlers.";
        if (setupFailure.empty()) {
            code = curl_easy_perform(curlHandle);
            ok = code == CURLE_OK;
        } else {
            std::snprintf(errorBuffer, sizeof errorBuffer, "%s", setupFailure.c_str());
        }
    } else {
        std::snprintf(errorBuffer, sizeof errorBuffer, "%s", "no libcurl handle");
    }
    if (!ok) recordFailure(state, code);
    return ok;
}

void qdbXMLHTTP::logRequest(const requestState& state, const std::vector<std::string>& secrets) {
    if (qbc::settingOf(settings, keys::LOGAPI).empty()) return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    apiLogLine(pendingLogPath + "," + std::to_string(ms) + "," + state.errcode + "," + state.errtext, secrets);
}

std::string cleanupServerName(std::string address) {
    qdbXMLHTTP::getServerAndPathFromURL(address);
    const std::string suffix = std::string(".") + QUICKBASE_DOMAIN;
    if (address.size() <= suffix.size()) return address;
    const size_t host = address.size() - suffix.size();  // the part before the suffix
    if (address.compare(host, suffix.size(), suffix) == 0) {
        const size_t dot = address.find('.');
        if (dot < host) address.erase(0, dot + 1);
    }
    return address;
}
