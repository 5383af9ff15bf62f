/*
 * Holds one error number together with its description text.
 */
#include "Error.h"

namespace orbisk::db {

Error::Error(std::int32_t number, std::string description)
    : std::runtime_error(description), number_(number), description_(std::move(description)) {}

}  // namespace orbisk::db
