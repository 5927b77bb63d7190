// A toolbox of the client kept for the interface: the handler family that
// scrapes the fields of an XHTML form, and base64. The URL, hexadecimal and
// lower-casing helpers are members of QuickBaseClient (client/quickbase_client.h).
// Nothing in the driver calls any of them, and no parser is given these handlers.
#pragma once

#include <map>
#include <string>

// The user data of the form-scraping handlers; all six start empty.
struct xHTMLFormExpatUserInfo {
    std::string elementName;                          // the tag being handled; emptied after each end tag
    std::string text;                                 // character data inside a tag; read by nothing
    std::map<std::string, std::string> attributes;    // of the start tags since the last end tag
    std::string formAction;                           // "action" of the last "form" start tag
    std::map<std::string, std::string> hiddenInputs;  // hidden fields, and name.x / name.y of image buttons
    std::map<std::string, std::string> textInputs;    // text and password fields
};

// Expat handlers over an xHTMLFormExpatUserInfo. A start tag names the element,
// gathers its attributes and, for "form", its action; character data is kept
// while an element is open; the end of an "input" with a name files it by type
// (hidden; none, text or password; image as name.x and name.y of "1"; others
// ignored), and every end tag empties the element, its text and attributes.
void startElementxHTMLForm(void* userData, const char* name, const char** atts);
void characterHandlerxHTMLForm(void* userData, const char* s, int len);
void endElementxHTMLForm(void* userData, const char* name);

// Appends the standard base64 (RFC 4648, "=" padding, no line breaks) of input
// to output; always true.
bool base64Encode(std::string input, std::string& output);
