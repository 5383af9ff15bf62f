#pragma once
// What a method or query sees of the session that calls it: the M session (locals, globals,
// routines), the session's objects and list handles.

#include "Class.h"

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orbisk::mumps { class Session; class Locals; }

namespace orbisk::objects {

class Object;
class ObjectSession;
struct ResultSetState;

class CallContext {
public:
    explicit CallContext(ObjectSession& session, ResultSetState* result_set = nullptr)
        : session_(session), result_set_(result_set) {}

    ObjectSession& session() { return session_; }
    mumps::Session& m();
    mumps::Locals& locals();
    store::Connection& store();
    bool program_session() const;

    // Slow work that must not hold the store (a password check): ends the call's transaction,
    // runs fn with none open, then begins a transaction for the rest of the call, committed with
    // it: a write transaction when fn answers true, else a read one. What was read before is to
    // be read again afterwards.
    void outside_transaction(const std::function<bool()>& fn);

    // The Xecute service: one line in this session, answering P0.
    std::string xecute(std::string_view line);
    // Whether that line may change globals (a line the session would refuse counts as writing).
    bool line_may_write(std::string_view line);

    // A session-local list of rows made by a method, read through query Liste of QX.XW.
    std::uint32_t new_list(std::vector<std::string> rows);
    // Null when the session has no such list.
    const std::vector<std::string>* list(std::uint32_t number) const;
    // Frees the list when the result set now being executed is closed.
    void free_list_at_close(std::uint32_t number);

    // What a method keeps for a later call in this session, one thing for all classes: a later
    // call takes it only with the store's change mark it was kept at (store().change_mark()).
    std::any& kept();

    // The session's object of that class and id, loaded when not open; null when none is stored.
    Object* open(std::string_view class_name, std::string_view id);
    // The object a Handle argument names; ObjectError bad_handle otherwise.
    Object& object(const wire::Value& handle);
    wire::Value handle_of(const Object& object) const;

private:
    ObjectSession& session_;
    ResultSetState* result_set_;
};

}  // namespace orbisk::objects
