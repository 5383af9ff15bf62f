// GUI.db: reads one value by an M expression. No objects.

#include "Classes.h"

#include "server/mumps/Access.h"
#include "server/mumps/Interpreter.h"
#include "server/objects/CallContext.h"
#include "server/objects/ProgramLines.h"
#include "server/objects/Values.h"

namespace orbisk::classes {

using objects::Arguments;
using objects::CallContext;

objects::ClassDef gui_db() {
    objects::ClassDef c;
    c.name = "GUI.db";
    // dbGet(expression): its value, evaluated in the caller's session. A program session may
    // read only the booking job's result node.
    c.class_method("dbGet", 1, [](CallContext& cx, objects::Object*, Arguments& args) {
        const std::string expression = objects::argument(args, 0);
        if (cx.program_session())
            return wire::Value::text(
                mumps::evaluate(*objects::check_program_expression(expression), cx.m()));
        return wire::Value::text(mumps::evaluate(expression, cx.m()));
    }).writes_when([](CallContext&, const Arguments& args) {
        // The booking job's result node is polled while the job writes: a read never waits for it.
        try {
            return mumps::may_write(*mumps::parse_expression(objects::argument(args, 0)));
        } catch (const mumps::MError&) {
            return true;  // refused when it runs
        }
    });
    return c;
}

}  // namespace orbisk::classes
