// The schema reply family: fills a qdbSchema (client/schema.h) from the reply of
// API_GetSchema or of a structured API_DoQuery describing a report.
#pragma once

#include <string>

#include "client/reply_base.h"
#include "client/schema.h"

struct schemaCacheExpatUserInfo : expatUserInfo {
    int fid = 0;
    int qid = 0;
    bool inField = false;
    bool inQuery = false;
    bool inVariables = false;
    std::string chdbidName;
    std::string varName;
    qdbSchema* schema = nullptr;

    explicit schemaCacheExpatUserInfo(qdbSchema* target) : schema(target) {}
    ~schemaCacheExpatUserInfo() = default;
};

void startElementSchemaCache(void* userData, const char* name, const char** atts);
void endElementSchemaCache(void* userData, const char* name);
void characterHandlerSchemaCache(void* userData, const char* s, int len);
