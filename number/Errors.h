#pragma once
// M errors. A failing line raises MError; the call ends, the session goes on.
// The table of numbers and meanings is the one in docs/m-errors.md.

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orbisk::mumps {

enum class ErrorCode {
    Syntax,       // the line is not M of the supported subset
    Command,      // unknown command, or a command used where it is not allowed
    Function,     // unknown function, wrong arguments to a function
    Undefined,    // a local or global read without $GET has no value
    Divide,       // division by zero
    MaxNumber,    // a number beyond the supported range
    Subscript,    // empty subscript where one is not allowed
    NoRoutine,    // DO, JOB or $$ of a routine that does not exist
    NoLine,       // the routine exists, the label does not
    Protect,      // the session may not do this
    Select,       // $SELECT found no true condition
    Parameter,    // more actual parameters than the routine takes
    NoValue,      // $$ of a routine that returns no value
    MaxString,    // a string beyond the maximum length
    Stack,        // routine calls nested too deeply
    Database,     // the global store failed
    Job,          // JOB could not start the job
};

struct ErrorInfo {
    ErrorCode code;
    int number;
    std::string_view mnemonic;  // "<UNDEFINED>"
    std::string_view meaning;   // "undefined variable"
};

std::span<const ErrorInfo> error_table();
const ErrorInfo& error_info(ErrorCode code);

class MError : public std::runtime_error {
public:
    // detail names what failed: the variable, the routine, the offending text.
    MError(ErrorCode code, std::string detail);

    ErrorCode code() const { return code_; }
    int number() const { return error_info(code_).number; }
    std::string_view mnemonic() const { return error_info(code_).mnemonic; }
    const std::string& detail() const { return detail_; }
    // "<UNDEFINED> undefined variable: ^PA(1,35,"X")", the same as what().
    std::string description() const { return what(); }

private:
    ErrorCode code_;
    std::string detail_;
};

}  // namespace orbisk::mumps
