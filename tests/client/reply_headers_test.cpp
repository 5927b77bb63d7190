// Reply header lines into the request state: one table of lines and the field
// each must set (or leave alone), and the file name of Content-Disposition.
#include <gtest/gtest.h>

#include "client/reply_headers.h"
#include "client/request_state.h"
#include "tests/support/small_stack.h"

TEST(ReplyHeaders, LinesSetTheirField) {
    struct Case {
        std::string line;
        std::string requestState::*field;
        std::string expected;
        // clang-format off
    } cases[] = {
        {"QUICKBASE-ERRCODE: 24\r\n", &requestState::errcode, "24"},
        {"quickbase-errcode: 25\r\n", &requestState::errcode, "25"},
        {"QUICKBASE-ERRCODE: \r\n", &requestState::errcode, "0"},  // empty, then the callback's "0"
        {"QUICKBASE-ERRTEXT: Invalid ticket\r\n", &requestState::errtext, "Invalid ticket"},
        {"Content-Type: text/xml\r\n", &requestState::responseContentType, "text/xml"},
        {"HTTP/1.1 200 OK\r\n", &requestState::httpStatus, "200"},
        {"HTTP/1.0 404 Not Found\r\n", &requestState::httpStatus, "404"},
        {"HTTP/2 503\r\n", &requestState::httpStatus, "503"},
        {"QUICKBASE-ERRCODE: 24\n", &requestState::errcode, "0"},  // LF alone: not recognised
    };
    // clang-format on
    for (const auto& c : cases) {
        requestState st;
        st.errcode.clear();
        std::string line = c.line;
        curlHeaderCallback(line.data(), 1, line.size(), &st);
        EXPECT_EQ(st.*c.field, c.expected) << c.line;
    }
}

// Header lines are outside text of any length (libcurl passes up to 100 KB):
// a long one is read whole, also on a small thread stack.
TEST(ReplyHeaders, LongLinesOnASmallStack) {
    const std::string text(100000, 'x');
    requestState st;
    testsupport::onSmallStack([&] {
        std::string line = "QUICKBASE-ERRTEXT: " + text + "\r\n";
        captureHeader(line, st);
        std::string status = "HTTP/1.1 " + std::string(50000, '2') + "\r\n";
        captureHeader(status, st);
    });
    EXPECT_EQ(st.errtext, text);
    EXPECT_EQ(st.httpStatus.size(), 50000u);
}

TEST(ReplyHeaders, ContentLength) {
    for (auto [line, expected] : std::vector<std::pair<std::string, int64_t>>{
             {"Content-Length: 1234\r\n", 1234}, {"Content-Length: abc\r\n", 0}, {"Content-Length:1234\r\n", 7}}) {
        requestState st;
        st.contentLength = 7;
        captureHeader(line, st);
        EXPECT_EQ(st.contentLength, expected) << line;
    }
}

TEST(ReplyHeaders, ContentDispositionFileName) {
    struct Case {
        std::string value, expected;
        // clang-format off
    } cases[] = {
        {"attachment; filename=\"report 2019.pdf\"", "report 2019.pdf"},
        {"attachment; filename=data.csv", "data.csv"},
        {"inline", "inline"},
        {"attachment; filename=\"a=b.txt\"", "b.txt\""},
        {"attachment; filename=\"", ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        requestState st;
        std::string line = "Content-Disposition: " + c.value + "\r\n";
        captureHeader(line, st);
        EXPECT_EQ(st.contentDisposition, c.expected) << c.value;
    }
}
