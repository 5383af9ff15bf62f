/*
 * Keeps the client's view of one relationship walk in the owner's RelationshipData, found by
 * lower-case name and held weakly by this handle. Next loads every key after the walk's start
 * through repeated RelationshipNext calls, then answers from that list. GetAt fetches members that
 * are not yet there in one RelationshipGetAt of up to member_batch keys and adopts them. Insert
 * sends the insert and drops the cached walk. Every member reached or inserted is kept in the
 * owner so its save stores them.
 */
#include "Relationship.h"

#include "Connection.h"

#include <algorithm>
#include <cctype>

namespace orbisk::db {

namespace {

// Keys are matched by the bytes of their value, and that text is the map key for both index and
// members.
std::string key_text(const wire::Value& key) { return Value::from_wire(key).to_bytes(); }

// Makes relationship names compare without regard to case, so "Items" and "items" share one
// RelationshipData.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

Relationship::Relationship(std::shared_ptr<Connection> connection, std::shared_ptr<ObjectData> owner,
                           std::string name)
    : connection_(std::move(connection)), owner_(std::move(owner)), name_(std::move(name)) {}

RelationshipData& Relationship::data() {
    if (owner_->closed) throw Error(wire::error::bad_handle, "the object " + owner_->class_name + " is closed");
    // The owner holds it until a call or save of the owner drops what it knew of its walks.
    if (auto held = held_.lock()) return *held;
    // operator[] creates the entry on first use; it keeps the name as first given.
    auto& slot = owner_->relationships[lower(name_)];
    if (!slot) {
        slot = std::make_shared<RelationshipData>();
        slot->name = name_;
    }
    // Held weakly: once the owner drops the entry, the next call builds a new one.
    held_ = slot;
    return *slot;
}

std::size_t Relationship::index_of(const RelationshipData& d, const std::string& text) {
    const auto at = d.index.find(text);
    return at == d.index.end() ? d.keys.size() : at->second;
}

void Relationship::set_keys(std::vector<wire::Value> keys) {
    RelationshipData& d = data();
    d.keys.clear();
    d.texts.clear();
    d.index.clear();
    add_keys(std::move(keys));
}

void Relationship::add_keys(std::vector<wire::Value> keys) {
    RelationshipData& d = data();
    for (wire::Value& k : keys) {
        d.texts.push_back(key_text(k));
        // emplace keeps the first place when two keys have the same text.
        d.index.emplace(d.texts.back(), d.keys.size());
        d.keys.push_back(std::move(k));
    }
}

void Relationship::keep_member(const std::shared_ptr<ObjectData>& member) {
    // insert answers false for a member already kept, so members holds each member once.
    if (owner_->member_set.insert(member.get()).second) owner_->members.push_back(member);
}

void Relationship::fetch_keys_after(const wire::Value& key) {
    RelationshipData& d = data();
    wire::Value after = key;
    // Each reply's last key starts the next request until the server marks the end or sends no
    // keys. The keys of that last reply are still added.
    for (;;) {
        auto reply = connection_->call_for<wire::Keys>(wire::RelationshipNext{owner_->handle, d.name, after, 0});
        if (reply.end || reply.keys.empty()) {
            add_keys(std::move(reply.keys));
            break;
        }
        after = reply.keys.back();
        add_keys(std::move(reply.keys));
    }
    // Marks the list as complete from its first key on, so index_of can be trusted.
    d.keys_fetched = true;
}

Value Relationship::Next(const Ref& key) {
    RelationshipData& d = data();
    std::string text = key.value().to_bytes();
    Value next;
    if (text.empty()) {
        // A new walk: keys and members as they are now.
        set_keys({});
        // Members are cleared too, so GetAt fetches them as they are now.
        d.members.clear();
        fetch_keys_after(wire::Value::empty());
        if (!d.keys.empty()) next = Value::from_wire(d.keys.front());
    } else {
        // Without a complete list (after Insert), the key is treated as not found.
        std::size_t i = d.keys_fetched ? index_of(d, text) : d.keys.size();
        if (i == d.keys.size()) {
            // A walk that did not start here: continue from the server.
            set_keys({key.value().to_wire()});
            fetch_keys_after(key.value().to_wire());
            i = 0;
        }
        // At the last key, next stays empty, which ends the walk and is written back.
        if (i + 1 < d.keys.size()) next = Value::from_wire(d.keys[i + 1]);
    }
    key.write_back(next);
    return next;
}

void Relationship::fetch_members(const std::vector<wire::Value>& keys, const std::vector<std::string>& texts) {
    RelationshipData& d = data();
    wire::MemberBatch reply;
    connection_->call_members(wire::RelationshipGetAt{owner_->handle, d.name, keys}, reply);
    // One table of the names, and the reply's bytes, for all members the reply names with them.
    auto names = std::make_shared<const PropertyNames>(std::move(reply.names));
    auto values = std::make_shared<const PropertyValues>(PropertyValues{std::move(reply.payload), std::move(reply.values)});
    for (std::size_t i = 0; i < keys.size(); ++i) {
        std::shared_ptr<ObjectData> member;
        // Keys without a member in the reply get a null entry, so a later GetAt answers nothing
        // without asking again.
        if (i < reply.members.size() && reply.members[i]) {
            wire::MemberBatch::Member& m = *reply.members[i];
            // Named members share the reply's name table and bytes; the others are adopted from
            // their own properties.
            member = m.named ? connection_->adopt(std::move(m), names, values)
                             : connection_->adopt(wire::ObjectState{m.handle, std::move(m.class_name),
                                                                    std::move(m.id), std::move(m.own)});
            keep_member(member);
        }
        d.members[texts[i]] = std::move(member);
    }
}

ServerObject Relationship::GetAt(const Value& key) {
    RelationshipData& d = data();
    std::string text = key.to_bytes();
    auto at = d.members.find(text);
    if (at == d.members.end()) {
        // This member and the next ones of the walk that are not here yet.
        std::vector<wire::Value> wanted{key.to_wire()};
        std::vector<std::string> texts{text};
        // max with 1 makes a member_batch of 0 still fetch the asked member.
        std::size_t batch = std::max<std::uint32_t>(1, connection_->options().member_batch);
        // With a complete list, the batch takes the next keys not yet fetched. Example:
        // member_batch 3 and keys [a,b,c,d] give wanted [b,c,d] for GetAt(b).
        for (std::size_t i = d.keys_fetched ? index_of(d, text) + 1 : d.keys.size();
             i < d.keys.size() && wanted.size() < batch; ++i)
            if (!d.members.count(d.texts[i])) {
                wanted.push_back(d.keys[i]);
                texts.push_back(d.texts[i]);
            }
        fetch_members(wanted, texts);
        // fetch_members writes an entry for every wanted text, so this find succeeds.
        at = d.members.find(text);
    }
    const std::shared_ptr<ObjectData>& member = at->second;
    if (!member || member->closed) return {};
    return ServerObject(connection_, member);
}

void Relationship::Insert(const ServerObject& member) {
    RelationshipData& d = data();
    // Checked before the round trip, so an empty or closed handle costs none.
    if (!member || member.data()->closed) throw Error(wire::error::bad_handle, "no object to insert");
    auto reply = connection_->call_for<wire::CallReply>(
        wire::RelationshipInsert{owner_->handle, d.name, member.data()->handle});
    for (const wire::ObjectState& state : reply.objects) connection_->adopt(state);
    keep_member(member.data());
    // The walk is dropped: the next non-empty Next reloads its keys from the server, and GetAt
    // fetches its members again.
    set_keys({});
    d.keys_fetched = false;
    d.members.clear();
}

}  // namespace orbisk::db
