#pragma once
// A failed object operation, with the wire's number (wire::error): no object with that id,
// unknown class, member or query, a handle not open, wrong arguments. M errors raised by
// methods stay mumps::MError.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace orbisk::objects {

class ObjectError : public std::runtime_error {
public:
    ObjectError(std::int32_t number, const std::string& description)
        : std::runtime_error(description), number_(number) {}
    std::int32_t number() const { return number_; }

private:
    std::int32_t number_;
};

}  // namespace orbisk::objects
