#pragma once
// An object session over a fresh namespace, with the test classes registered.

#include "TestClasses.h"

#include "server/mumps/Routines.h"
#include "server/mumps/Session.h"
#include "server/objects/Class.h"
#include "server/objects/ObjectSession.h"
#include "server/store/Store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace orbisk::objects::testing {

class ObjectsTest : public ::testing::Test {
protected:
    ObjectsTest();
    ~ObjectsTest() override;

    // Sends one request; an Error reply fails the test.
    wire::Message ok(const wire::Message& request);
    // The error number of a request that must fail.
    std::int32_t error_of(const wire::Message& request);

    wire::ObjectState open_id(const std::string& class_name, const std::string& id);
    wire::ObjectState new_object(const std::string& class_name);
    wire::CallReply save(wire::Handle handle, std::vector<wire::PendingWrites> pending = {});
    std::string global(const std::string& name, const store::Subscripts& subs);
    void set_global(const std::string& name, const store::Subscripts& subs, const std::string& value);

    std::filesystem::path file_;
    std::unique_ptr<store::Connection> store_;
    mumps::RoutineRegistry routines_;
    ClassRegistry classes_;
    std::unique_ptr<mumps::Session> m_;
    std::unique_ptr<ObjectSession> session_;
};

// The value of a property in an object state (Empty when the object has no such property).
wire::Value property(const wire::ObjectState& state, const std::string& name);

}  // namespace orbisk::objects::testing
