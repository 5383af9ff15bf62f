#pragma once
// Between the wire's typed values and the M strings that globals and routines hold.

#include "Class.h"

#include <string>
#include <string_view>

namespace orbisk::objects {

// Empty is "", a Boolean "1"/"0", a date its day count; Text and Number their bytes.
// A Handle raises ObjectError bad_arguments: it names an object, not a value.
std::string to_m(const wire::Value& value);
// The empty string is Empty in every type; a Number is read by M's numeric interpretation.
wire::Value from_m(Type type, std::string_view value);

// A number as a wire value when it is one, text otherwise (relationship keys).
wire::Value key_value(std::string_view key);

// from_m and key_value written into a row, or a member, as it travels.
// Digits alone, at most 18 of them (read exactly): true, with their value in n.
bool read_short_digits(std::string_view value, std::int64_t& n);
void put_m(wire::RowWriter& out, Type type, std::string_view value);
void put_m(wire::MembersWriter& out, Type type, std::string_view value);
void put_key(wire::RowWriter& out, std::string_view key);

// Argument i as an M string, "" when the caller passed fewer.
std::string argument(const Arguments& args, std::size_t i);

// Names of classes and members match without regard to case.
std::string upper(std::string_view name);
bool same_name(std::string_view a, std::string_view b);

// The server's 7-bit letters ({|}~[\] and byte 245) in their window form (äöüßÄÖÜ§).
std::string window_form(std::string_view seven_bit);
// The same in place, for the part of a text from `from` on (a line appended to a page).
void to_window_form(std::string& text, std::size_t from = 0);

}  // namespace orbisk::objects
