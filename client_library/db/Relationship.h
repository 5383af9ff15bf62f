#pragma once
// A relationship collection of a server object (the positions of a return document ...).
// A walk costs one round trip for the keys, at its first Next, and one for its members, at its
// first GetAt (more only beyond member_batch members).

#include "ServerObject.h"
#include "Value.h"

#include <memory>
#include <string>
#include <vector>

namespace orbisk::db {

class Connection;
struct ObjectData;
struct RelationshipData;

class Relationship {
public:
    Relationship(std::shared_ptr<Connection> connection, std::shared_ptr<ObjectData> owner, std::string name);

    // The key after `key` in M collation, also written into `key`; the empty key starts the
    // walk and ends it.
    Value Next(const Ref& key);
    // The member at that key with all its properties; nothing when there is none. Changes to
    // it are stored by the owner's sys_Save.
    ServerObject GetAt(const Value& key);
    // Adds a member (typically made by New); the owner's sys_Save stores it.
    void Insert(const ServerObject& member);

private:
    RelationshipData& data();
    void fetch_keys_after(const wire::Value& key);
    void fetch_members(const std::vector<wire::Value>& keys, const std::vector<std::string>& texts);
    static std::size_t index_of(const RelationshipData& d, const std::string& key_text);
    void set_keys(std::vector<wire::Value> keys);
    void add_keys(std::vector<wire::Value> keys);
    // Keeps a member reached or inserted with the owner, once.
    void keep_member(const std::shared_ptr<ObjectData>& member);

    std::shared_ptr<Connection> connection_;
    std::shared_ptr<ObjectData> owner_;
    std::string name_;
    std::weak_ptr<RelationshipData> held_;  // the owner's, while it holds it
};

}  // namespace orbisk::db
