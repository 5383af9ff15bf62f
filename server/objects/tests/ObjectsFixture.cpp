/*
 * Gives each test its own SQLite file under the gtest temp directory, named by process id and a
 * running count so no earlier test's data is reused. A MUMPS session and a non-program object
 * session are then built over that file. Requests go through session_->handle, and ok and error_of
 * turn an unexpected reply into a test failure while still returning a value the test can go on
 * with.
 */
#include "ObjectsFixture.h"

#include <unistd.h>

namespace orbisk::objects::testing {

ObjectsTest::ObjectsTest() {
    static int count = 0;
    file_ = std::filesystem::path(::testing::TempDir()) /
            ("objects-" + std::to_string(::getpid()) + "-" + std::to_string(++count) + ".db");
    store_ = store::Connection::open(file_);
    register_test_classes(classes_);
    m_ = std::make_unique<mumps::Session>(*store_, routines_);
    session_ = std::make_unique<ObjectSession>(classes_, *m_, false);
}

ObjectsTest::~ObjectsTest() {
    // The sessions are released before the connection they use, and only then are the database
    // file and its WAL and shared-memory files removed.
    session_.reset();
    m_.reset();
    store_.reset();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file_.string() + suffix);
}

wire::Message ObjectsTest::ok(const wire::Message& request) {
    std::optional<wire::Message> reply = session_->handle(request);
    // handle gives no reply for a request the session does not serve.
    if (!reply) {
        ADD_FAILURE() << "not served: " << wire::name_of(wire::type_of(request));
        // Done is returned so the test can continue past the recorded failure.
        return wire::Done{};
    }
    if (auto* e = std::get_if<wire::Error>(&*reply))
        ADD_FAILURE() << wire::name_of(wire::type_of(request)) << ": " << e->number << " " << e->description;
    // Rows and members leave the session encoded: read them as a client would.
    if (std::holds_alternative<wire::Rows>(*reply) || std::holds_alternative<wire::Members>(*reply))
        return wire::decode(wire::encode(*reply));
    return *reply;
}

std::int32_t ObjectsTest::error_of(const wire::Message& request) {
    std::optional<wire::Message> reply = session_->handle(request);
    // A missing reply is treated like a success here: the test fails and 0 is returned.
    if (auto* e = reply ? std::get_if<wire::Error>(&*reply) : nullptr) return e->number;
    ADD_FAILURE() << wire::name_of(wire::type_of(request)) << " did not fail";
    return 0;
}

wire::ObjectState ObjectsTest::open_id(const std::string& class_name, const std::string& id) {
    auto reply = ok(wire::OpenId{class_name, id});
    auto* o = std::get_if<wire::ObjectReply>(&reply);
    // If the reply carries no object, an empty ObjectState is returned, and later checks on it
    // fail on their own.
    return o ? o->object : wire::ObjectState{};
}

wire::ObjectState ObjectsTest::new_object(const std::string& class_name) {
    auto reply = ok(wire::New{class_name, std::nullopt});
    auto* c = std::get_if<wire::CallReply>(&reply);
    return c && !c->objects.empty() ? c->objects[0] : wire::ObjectState{};
}

wire::CallReply ObjectsTest::save(wire::Handle handle, std::vector<wire::PendingWrites> pending) {
    auto reply = ok(wire::Save{handle, std::move(pending)});
    auto* c = std::get_if<wire::CallReply>(&reply);
    return c ? *c : wire::CallReply{};
}

std::string ObjectsTest::global(const std::string& name, const store::Subscripts& subs) {
    return store_->get(name, subs).value_or("<none>");
}

void ObjectsTest::set_global(const std::string& name, const store::Subscripts& subs,
                             const std::string& value) {
    store_->set(name, subs, value);
}

wire::Value property(const wire::ObjectState& state, const std::string& name) {
    for (const wire::Property& p : state.properties)
        if (p.name == name) return p.value;
    return {};
}

}  // namespace orbisk::objects::testing
