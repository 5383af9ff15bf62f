#pragma once
// The values the server answers and takes: empty, text, number, Boolean, date. Text is held as
// the server's bytes (ISO 8859-1 window form or the 7-bit form); this is the one place where it
// becomes QString and back. Dates are the server's day count (day 0 = 31 December 1840).

#include "wire/Protocol.h"

#include <QDate>
#include <QString>

#include <functional>
#include <string>

namespace orbisk::db {

enum class ValueKind { Empty, Text, Number, Boolean, Date, Object };

class Value {
public:
    Value() = default;
    // Text; throws Error when a character lies outside ISO 8859-1 (such text is never sent).
    Value(const QString& text);
    Value(const char* utf8_text);
    Value(int number) : Value(static_cast<long long>(number)) {}
    Value(long number) : Value(static_cast<long long>(number)) {}
    Value(long long number);
    Value(unsigned number) : Value(static_cast<unsigned long long>(number)) {}
    Value(unsigned long number) : Value(static_cast<unsigned long long>(number)) {}
    Value(unsigned long long number);
    // Shortest decimal that reads back as the same double, in canonical M form.
    Value(double number);
    Value(bool flag);
    // A null date is the empty value.
    Value(const QDate& date);

    // Text already in the server's bytes.
    static Value bytes(std::string bytes);
    // Any decimal text ("01.50", "-0"); canonicalised. Throws Error when it is not a number.
    static Value number(std::string_view decimal);
    static Value from_wire(const wire::Value& value);
    // The same from a value's parts (bytes for Text and Number, integer for the others).
    static Value from_wire(wire::ValueKind kind, std::string_view bytes, std::int64_t integer);
    wire::Value to_wire() const;

    ValueKind kind() const { return kind_; }
    bool is_empty() const { return kind_ == ValueKind::Empty; }

    // Text as window text; a number as its M text; a Boolean "1"/"0"; a date its day count.
    QString to_string() const;
    // The same written over text, in the room it has: a list filled again reuses its cells.
    void assign_to(QString& text) const;
    std::string to_bytes() const;
    // As M reads a value as a number: its leading numeric part ("12abc" is 12, "x" is 0).
    double to_double() const;
    // to_double() truncated toward zero.
    long long to_int() const;
    // A Boolean as it is; anything else true when its numeric value is not 0.
    bool to_bool() const;
    // A date, or digits read as a day count; a null QDate for the empty value and other text.
    QDate to_date() const;

    bool operator==(const Value&) const = default;

    static QDate day_zero() { return QDate(1840, 12, 31); }

private:
    // The bytes made in place: a row read value by value costs no second copy.
    Value(ValueKind kind, std::string_view bytes, long long integer) : kind_(kind), bytes_(bytes), integer_(integer) {}

    ValueKind kind_ = ValueKind::Empty;
    std::string bytes_;
    long long integer_ = 0;  // Boolean, Date (day count), Object (session handle)
};

// A value's text written over text in the room it has, as Value::assign_to writes it: bytes as
// window text (Latin-1), a whole number as its digits.
void assign_bytes(std::string_view bytes, QString& text);
void assign_digits(long long number, QString& text);

// "12", "-3", ".5": the canonical M form of a decimal text; nullopt when it is not one.
std::optional<std::string> canonical_number(std::string_view decimal);

// A by-reference argument: the server's value after the call is written back into the caller's
// variable. Ref(x) around any of the variable types below.
class Ref {
public:
    Ref(Value& variable);
    Ref(QString& variable);
    Ref(int& variable);
    Ref(short& variable);
    Ref(long& variable);
    Ref(long long& variable);
    Ref(double& variable);
    Ref(bool& variable);
    Ref(QDate& variable);

    const Value& value() const { return value_; }
    void write_back(const Value& value) const { write_(value); }

private:
    Value value_;
    std::function<void(const Value&)> write_;
};

// One argument of a server call: a value, or Ref(variable) for a by-reference argument.
class Arg {
public:
    template <class T>
        requires std::constructible_from<Value, const T&>
    Arg(const T& value) : value_(value) {}
    Arg(const Ref& ref) : value_(ref.value()), ref_(ref) {}

    const Value& value() const { return value_; }
    bool by_reference() const { return ref_.has_value(); }
    void write_back(const Value& value) const {
        if (ref_) ref_->write_back(value);
    }

private:
    Value value_;
    std::optional<Ref> ref_;
};

}  // namespace orbisk::db
