#pragma once
// A failed server call: the server's error number and description, or one of the client's own
// (no answer in time, connection lost). Numbers are those of docs/wire.md.

#include "wire/Protocol.h"

#include <QString>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace orbisk::db {

class Error : public std::runtime_error {
public:
    Error(std::int32_t number, std::string description);

    std::int32_t number() const { return number_; }
    QString description() const { return QString::fromLatin1(description_); }
    const std::string& description_bytes() const { return description_; }

    bool is_no_object() const { return number_ == wire::error::no_object; }
    bool is_timeout() const { return number_ == wire::error::timeout; }
    bool is_connection_lost() const { return number_ == wire::error::connection_lost; }

private:
    std::int32_t number_;
    std::string description_;
};

}  // namespace orbisk::db
