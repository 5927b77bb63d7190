// The connection constructor and the reads and writes of the environment under its lock.
#include "qdb/connection_record.h"

#include "base/settings_table.h"

DBC::DBC(ENV* owner) : env(owner) {
    settings[settingName(keys::DSN)] = "";
    // Last, so a failed construction leaves no link.
    std::lock_guard<std::mutex> hold(owner->lock);
    next = owner->connections;
    owner->connections = this;
}

std::string environmentText(const ENV* env) { return env->error.message(); }

void setEnvironmentText(ENV* env, const std::string& text) { env->error.setMessage(text); }

DBC* firstConnection(const ENV* env) {
    std::lock_guard<std::mutex> hold(env->lock);
    return env->connections;
}
