// How a handle's stored diagnostic text is laid out (two SQLSTATEs and the
// message), the default text of internal codes, and taking a text apart. Shared
// by the diagnostic readers, the service-error recorder and LASTERROR.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Stored message layout, by fixed character positions:
//   0..4 ODBC 2 SQLSTATE, 5 blank, 6..10 ODBC 3 SQLSTATE, 11 blank, 12.. message.
// The message may hold "%s", which stands for the handle's detail text.
constexpr std::size_t DIAG_STATE2_POS = 0;
constexpr std::size_t DIAG_STATE3_POS = 6;
constexpr std::size_t DIAG_MESSAGE_POS = 12;
constexpr std::size_t DIAG_STATE_LEN = 5;
// Messages handed to applications are cut to this many characters.
constexpr std::size_t DIAG_MESSAGE_MAX = 511;

// The SQLSTATE every internal code reports.
inline constexpr const char* DIAG_DEFAULT_STATE = "S0000";

// "S0000 ErrCode:<code>": the text of every internal code (above 1000), and what
// QDBGetErrorMessage stores for a last error other than 999. With withDetail
// (the handle has a detail text) it gets ": %s", so that the record says what is
// wrong: the parser's message, the unknown name, what is not supported.
std::string DefaultDiagnosticText(int code, bool withDetail = false);

// A stored text in the two-state layout: state2, a blank, state3, a blank, message.
// Each state must be five characters (readers take them at fixed positions).
std::string ComposeDiagnosticText(const std::string& state2, const std::string& state3,
                                  const std::string& message);

// A record's text taken apart.
struct DiagnosticParts {
    std::string state2;   // ODBC 2 SQLSTATE
    std::string state3;   // ODBC 3 SQLSTATE
    std::string class3;   // class (first two characters) of the ODBC 3 SQLSTATE
    std::string message;  // message part, "%s" not yet replaced
};

// The text that a record of `code` reads from: the stored text for codes of
// 1000 or less, else DefaultDiagnosticText(code, withDetail).
std::string DiagnosticTextOf(int code, const std::string& storedText, bool withDetail = false);

// Splits a record text by the fixed positions. The default text of an internal
// code (one state) is recognised: "S0000" in both positions, message after the
// blank. A state that is not five characters long reads as "S0000".
DiagnosticParts SplitDiagnosticText(const std::string& text);

// Every "%s" of `message` replaced by `detail` in one left-to-right pass. While
// the message is at most DIAG_MESSAGE_MAX long, the detail is first cut to the
// room left up to that limit. Plain text replacement: no format directives.
std::string SubstituteDetail(const std::string& message, const std::string& detail);

// A value named in a detail: quoted, and cut to its first 40 bytes (a
// character is not split) followed by "..." when it is longer.
std::string QuotedDetailValue(std::string_view value);
