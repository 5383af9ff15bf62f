/*
 * Maps each ErrorCode to its number, mnemonic and meaning, and builds the message an MError
 * carries. error_info indexes the table by the enum's value, so the rows must stay in the enum's
 * declaration order. MError formats its what() text once through describe, and its accessors look
 * the other fields up again in the table.
 */
#include "Errors.h"

#include <array>

namespace orbisk::mumps {
namespace {

// Numbers are part of the protocol: clients show them. Never renumber, only append.
constexpr std::array<ErrorInfo, 17> table{{
    {ErrorCode::Syntax, 1, "<SYNTAX>", "syntax error"},
    {ErrorCode::Command, 2, "<COMMAND>", "unknown or misplaced command"},
    {ErrorCode::Function, 3, "<FUNCTION>", "unknown function or wrong arguments"},
    {ErrorCode::Undefined, 4, "<UNDEFINED>", "undefined variable"},
    {ErrorCode::Divide, 5, "<DIVIDE>", "division by zero"},
    {ErrorCode::MaxNumber, 6, "<MAXNUMBER>", "number out of range"},
    {ErrorCode::Subscript, 7, "<SUBSCRIPT>", "empty subscript"},
    {ErrorCode::NoRoutine, 8, "<NOROUTINE>", "no such routine"},
    {ErrorCode::NoLine, 9, "<NOLINE>", "no such label"},
    {ErrorCode::Protect, 10, "<PROTECT>", "not permitted"},
    {ErrorCode::Select, 11, "<SELECT>", "no true condition in $SELECT"},
    {ErrorCode::Parameter, 12, "<PARAMETER>", "too many actual parameters"},
    {ErrorCode::NoValue, 13, "<NOVALUE>", "routine returned no value"},
    {ErrorCode::MaxString, 14, "<MAXSTRING>", "string too long"},
    {ErrorCode::Stack, 15, "<STACK>", "routine calls nested too deeply"},
    {ErrorCode::Database, 16, "<DATABASE>", "database error"},
    {ErrorCode::Job, 17, "<JOB>", "job could not be started"},
}};

std::string describe(ErrorCode code, const std::string& detail) {
    const ErrorInfo& info = error_info(code);
    // An empty detail gives "<DIVIDE> division by zero"; a detail X gives "<UNDEFINED> undefined
    // variable: X".
    std::string text(info.mnemonic);
    text += ' ';
    text += info.meaning;
    if (!detail.empty()) {
        text += ": ";
        text += detail;
    }
    return text;
}

}  // namespace

std::span<const ErrorInfo> error_table() { return table; }

// The enum's value is the row index, so Syntax, the first enumerator, finds the row with number 1.
const ErrorInfo& error_info(ErrorCode code) { return table[static_cast<std::size_t>(code)]; }

// describe reads detail before the member initialiser moves it into detail_, because the base
// class is built first.
MError::MError(ErrorCode code, std::string detail)
    : std::runtime_error(describe(code, detail)), code_(code), detail_(std::move(detail)) {}

}  // namespace orbisk::mumps
