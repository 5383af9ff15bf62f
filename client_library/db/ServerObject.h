#pragma once
// A server object, or a class object (ClassObject), held by the client. Copies refer to the
// same object. Properties arrive with the object and are read locally; writes stay local until
// sys_Save or the next method call carries them. Destroying a handle sends nothing: what is
// left open is freed when the connection closes.

#include "Value.h"

#include <QString>

#include <memory>
#include <vector>

namespace orbisk::db {

class Connection;
struct ObjectData;
class Relationship;
class ServerObject;

// Frees the objects on the server in one round trip (sys_close of each). Every one is closed,
// also when the server refuses another; then its error is raised.
void close_together(const std::vector<ServerObject>& objects);

class ServerObject {
public:
    // "Nothing".
    ServerObject() = default;
    ServerObject(std::shared_ptr<Connection> connection, std::shared_ptr<ObjectData> data);

    bool is_nothing() const { return !data_; }
    explicit operator bool() const { return !is_nothing(); }
    bool is_class_object() const;
    QString class_name() const;

    // A property by name, any case. Served from the object's state; a name it does not hold
    // costs one round trip and raises the server's error when the class has no such property.
    Value get(const QString& property) const;
    // The same by a name already in its wire form (ASCII), without a text conversion: for a
    // caller that reads many objects' properties.
    Value get_named(std::string_view property) const;
    // Local until sys_Save (or a method call) carries it to the server.
    void set(const QString& property, const Value& value);

    // A method by name, any case: instance methods of an object, class methods of a class
    // object. <Property>LogicalToODBC(value) is the display text of a property value.
    // Ref(variable) arguments receive the server's values after the call.
    Value call(const QString& method, const std::vector<Arg>& arguments = {});

    // Stores the object with its changed and inserted relationship members. One round trip.
    Value sys_Save();
    // Frees the object on the server; unsaved changes are lost. Local for a class object.
    void sys_close();
    QString sys_ID() const;
    // Deletes the stored object of this class with that id.
    Value sys_deleteid(const QString& id);

    // The relationship collection of that name, e.g. kopf.relationship("Positionen").
    Relationship relationship(const QString& name) const;

    const std::shared_ptr<ObjectData>& data() const { return data_; }

private:
    friend void close_together(const std::vector<ServerObject>& objects);
    ObjectData& usable() const;

    std::shared_ptr<Connection> connection_;
    std::shared_ptr<ObjectData> data_;
};

}  // namespace orbisk::db
