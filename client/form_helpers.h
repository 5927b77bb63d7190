// The form-scraping reply family (fields of an XHTML form) and base64; the
// URL and hexadecimal encoders are members of QuickBaseClient.
#pragma once

#include <map>
#include <string>

struct xHTMLFormExpatUserInfo {
    std::string elementName;
    std::string text;
    std::map<std::string, std::string> attributes;
    std::string formAction;
    std::map<std::string, std::string> hiddenInputs;
    std::map<std::string, std::string> textInputs;
};

void startElementxHTMLForm(void* userData, const char* name, const char** atts);
void characterHandlerxHTMLForm(void* userData, const char* s, int len);
void endElementxHTMLForm(void* userData, const char* name);

bool base64Encode(std::string input, std::string& output);
