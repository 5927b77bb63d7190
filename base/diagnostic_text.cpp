// The text rules of diagnostics: default texts, composing and splitting.
#include "base/diagnostic_text.h"

#include "base/internal_codes.h"

namespace {

// Both the writer of default texts and SplitDiagnosticText use this prefix, so a change here keeps
// them in step.
const std::string kDefaultPrefix = std::string(DIAG_DEFAULT_STATE) + " ErrCode:";

std::string NormaliseState(std::string state) {
    // Only the length is checked, not the characters.
    return state.size() == DIAG_STATE_LEN ? state : std::string(DIAG_DEFAULT_STATE);
}

}  // namespace

std::string DefaultDiagnosticText(int code, bool withDetail) {
    std::string text = kDefaultPrefix + std::to_string(code);
    // The marker stays in the text until SubstituteDetail fills it: code 1021 gives "S0000
    // ErrCode:1021: %s".
    if (withDetail) text += ": %s";
    return text;
}

std::string ComposeDiagnosticText(const std::string& state2, const std::string& state3,
                                  const std::string& message) {
    // Lengths are not checked here; a state of four characters would shift all that follows by
    // one.
    return state2 + " " + state3 + " " + message;
}

std::string DiagnosticTextOf(int code, const std::string& storedText, bool withDetail) {
    // Code 999 takes the stored text, and withDetail then has no effect.
    return code <= 1000 ? storedText : DefaultDiagnosticText(code, withDetail);
}

DiagnosticParts SplitDiagnosticText(const std::string& text) {
    DiagnosticParts parts;
    if (text.compare(0, kDefaultPrefix.size(), kDefaultPrefix) == 0) {
        // The one-state default text: "S0000 ErrCode:<n>".
        parts.state2 = parts.state3 = DIAG_DEFAULT_STATE;
        parts.class3 = parts.state3.substr(0, 2);
        // Skips the state and its blank, six characters, leaving "ErrCode:1021". The matched
        // prefix guarantees that the text is longer than that.
        parts.message = text.substr(DIAG_STATE_LEN + 1);
        return parts;
    }
    parts.state2 = NormaliseState(text.substr(DIAG_STATE2_POS, DIAG_STATE_LEN));
    // The size test comes first because substr throws when its start lies beyond the end.
    parts.state3 = NormaliseState(text.size() > DIAG_STATE3_POS ? text.substr(DIAG_STATE3_POS, DIAG_STATE_LEN)
                                                                : std::string());
    // The class is taken from the raw text, not from the normalised state, so it can differ from
    // the start of state3.
    parts.class3 = text.size() > DIAG_STATE3_POS ? text.substr(DIAG_STATE3_POS, 2) : text.substr(0, 2);
    // A text with nothing past position 11 becomes the message whole, so the message is empty only
    // for an empty text.
    parts.message = text.size() > DIAG_MESSAGE_POS ? text.substr(DIAG_MESSAGE_POS) : text;
    return parts;
}

std::string SubstituteDetail(const std::string& message, const std::string& detail) {
    std::string insert = detail;
    // The size counts the marker itself: "ErrCode:1021: %s" has 16 characters and leaves 495 for
    // the detail. The test also keeps the unsigned subtraction from wrapping when the message is
    // over the limit; the detail then goes in uncut.
    if (message.size() <= DIAG_MESSAGE_MAX) insert = detail.substr(0, DIAG_MESSAGE_MAX - message.size());
    std::string out;
    out.reserve(message.size() + insert.size());
    for (std::size_t i = 0; i < message.size();) {
        if (message.compare(i, 2, "%s") == 0) {
            // The inserted text is not scanned again, so a "%s" inside the detail stays as it is.
            out += insert;
            i += 2;
        } else {
            out += message[i++];
        }
    }
    return out;
}

std::string QuotedDetailValue(std::string_view value) {
    constexpr std::size_t kShown = 40;
    if (value.size() <= kShown) return "'" + std::string(value) + "'";
    // value[cut] is the first byte left out. If a two-byte character fills bytes 39 and 40, byte
    // 40 is a continuation byte, cut drops to 39 and the whole character is left out.
    std::size_t cut = kShown;
    // Back to the start of a UTF-8 character.
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
    return "'" + std::string(value.substr(0, cut)) + "...'";
}
