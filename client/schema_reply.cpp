// Schema replies: fields and queries with their attributes ("@name") and child
// elements, child tables, variables, key field, application id and name.
// Elements outside what a schema holds, or tags without attributes, are ignored.
#include "client/schema_reply.h"

#include <cstdlib>
#include <cstring>

#include "client/client_util.h"

namespace {

bool is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// The tag's id ("id", else its first attribute) read as atoi reads it; 0 when it has none.
int idNumber(const char** atts) {
    const char* v = qbc::idAttribute(atts, "id", 0);
    return v ? std::atoi(v) : 0;
}

void storeAttributes(std::map<std::string, std::string>& props, const char** atts) {
    for (int i = 0; atts && atts[i] && atts[i + 1]; i += 2) props[std::string("@") + atts[i]] = atts[i + 1];
}

}  // namespace

void startElementSchemaCache(void* userData, const char* name, const char** atts) {
    auto* info = static_cast<schemaCacheExpatUserInfo*>(userData);
    info->elementName = name;
    if (is(name, "BR")) return;
    info->text.clear();
    if (!info->schema) return;
    if (is(name, "field")) {
        info->inField = true;
        info->fid = idNumber(atts);
        storeAttributes(info->schema->fields[info->fid], atts);
    } else if (is(name, "query")) {
        info->inQuery = true;
        info->qid = idNumber(atts);
        storeAttributes(info->schema->queries[info->qid], atts);
    } else if (is(name, "chdbid")) {
        const char* v = qbc::attributeAt(atts, 0);
        info->chdbidName = v ? v : "";
    } else if (is(name, "var")) {
        const char* v = qbc::attributeAt(atts, 0);
        info->varName = v ? v : "";
    } else if (is(name, "variables")) {
        info->inVariables = true;
    }
}

void endElementSchemaCache(void* userData, const char* name) {
    auto* info = static_cast<schemaCacheExpatUserInfo*>(userData);
    info->elementName = name;
    if (is(name, "BR")) return;
    qdbSchema* schema = info->schema;
    if (is(name, "field")) {
        info->inField = false;
    } else if (is(name, "query")) {
        info->inQuery = false;
    } else if (is(name, "variables")) {
        info->inVariables = false;
    } else if (info->inField) {
        if (schema) {
            auto& props = schema->fields[info->fid];
            // Each choice is one line; the "choices" container adds nothing of its own.
            if (is(name, "choice")) props["choices"] += info->text + hardReturn;
            else if (!is(name, "choices"))
                props[name] = info->text;
        }
    } else if (info->inQuery) {
        if (schema) schema->queries[info->qid][name] = info->text;
    } else if (is(name, "var") && info->inVariables) {
        if (schema) schema->variables[info->varName] = info->text;
    } else if (is(name, "chdbid")) {
        if (schema) schema->chdbids[info->chdbidName] = info->text;
    } else if (info->storeShared(name)) {
        // error element or ticket
    } else if (schema && is(name, "key_fid")) {
        schema->key_fid = info->text;
    } else if (schema && is(name, "app_id")) {
        schema->app_id = info->text;
    } else if (schema && is(name, "name")) {
        schema->name = info->text;
    }
    info->elementName.clear();
}

void characterHandlerSchemaCache(void* userData, const char* s, int len) {
    auto* info = static_cast<schemaCacheExpatUserInfo*>(userData);
    if (!info->elementName.empty()) info->text.append(s, static_cast<size_t>(len));
}
