#pragma once
// One server use of a working window: db_open, the work, db_release.
#include "cacheapi.h"

#include <QString>

#include <exception>

namespace orbisk::returns {

// A failure shows the error box with the context (handler and step), which also ends the
// server use, and answers false; the caller then leaves its window as it was.
template <class Work>
bool server_arbeit(const QString& context, Work&& work)
{
    try {
        cacheapi::db_open();
        work();
        cacheapi::db_release(false);
        return true;
    } catch (const std::exception& e) {
        cacheapi::CacheFehlermeldung(e, context);
        return false;
    }
}

}  // namespace orbisk::returns
