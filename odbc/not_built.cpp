// Recording of "not built yet" failures (code 1003) on the four handle kinds.
#include "odbc/not_built.h"

#include "odbc/handles.h"

// An environment gets only a message. The code is returned for null as well, so a caller can pass
// it on without a test.
int recordNotBuilt(ENV* env, const std::string& what)
{
    if (env) {
        env->errorCode = TLVX_ERR_NOT_SUPPORTED;
        env->errorMessage = what;
    }
    return TLVX_ERR_NOT_SUPPORTED;
}

int recordNotBuilt(DBC* dbc, const std::string& what)
{
    if (dbc) {
        dbc->errorCode = TLVX_ERR_NOT_SUPPORTED;
        // SQLError builds its text for codes above 1000 from a default and this detail, so the
        // detail is what makes `what` visible there.
        dbc->errorDetail = what;
        dbc->errorMessage = what;
    }
    return TLVX_ERR_NOT_SUPPORTED;
}

int recordNotBuilt(STMT* stmt, const std::string& what)
{
    if (stmt) {
        stmt->errorCode = TLVX_ERR_NOT_SUPPORTED;
        stmt->errorDetail = what;
        stmt->errorMessage = what;
    }
    return TLVX_ERR_NOT_SUPPORTED;
}

int recordNotBuilt(DESC* desc, const std::string& what)
{
    if (desc) {
        desc->errorCode = TLVX_ERR_NOT_SUPPORTED;
        desc->errorMessage = what;
    }
    return TLVX_ERR_NOT_SUPPORTED;
}
