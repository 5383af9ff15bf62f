/*
 * Gives client-side objects their reads, writes and calls against the server, working on one
 * shared ObjectData that every copy of a ServerObject points to. A read is answered from the
 * pending writes first, then from the property row the object arrived with, and only then by a
 * PropertyGet round trip. A write stays in the object's pending list. An instance call or sys_Save
 * gathers the pending writes of the object and of every open member reached from it, sends them
 * with the request, and clears them only once the reply has arrived. Each call reply passes
 * through finish_call, which hands the returned object states to the Connection and writes
 * by-reference results into the caller's variables; once an object is closed, every later use
 * throws.
 */
#include "ServerObject.h"

#include "Connection.h"
#include "Relationship.h"

#include <algorithm>
#include <exception>

namespace orbisk::db {

namespace {

// Goes through Value's text constructor, so a name with a character above 0xFF throws Error
// instead of being sent.
std::string latin1(const QString& s) { return Value(s).to_bytes(); }

bool ends_with_name(std::string_view s, std::string_view suffix) {
    // Strictly longer: a name that is only the suffix, such as a bare "LogicalToODBC", does not
    // match, so the property prefix taken from a match is never empty.
    return s.size() > suffix.size() && same_name(s.substr(s.size() - suffix.size()), suffix);
}

// The pending writes of an object and of the members reached from it.
void collect_pending(const std::shared_ptr<ObjectData>& data, std::vector<wire::PendingWrites>& out,
                     std::vector<ObjectData*>& sent) {
    // A closed object contributes nothing, and neither do the members under it.
    if (data->closed) return;
    if (!data->pending.empty()) {
        out.push_back({data->handle, data->pending});
        // The raw pointers let the caller clear exactly these lists after the reply; they are
        // cleared before finish_call runs, while data still holds the objects.
        sent.push_back(data.get());
    }
    // Depth first, parent before members: in the relationship test the head's entry (handle 1)
    // comes before position 12's.
    for (const auto& member : data->members) collect_pending(member, out, sent);
}

std::vector<wire::Argument> wire_arguments(const std::vector<Arg>& arguments) {
    std::vector<wire::Argument> out;
    out.reserve(arguments.size());
    for (const Arg& a : arguments) out.push_back({a.value().to_wire(), a.by_reference()});
    return out;
}

// Adopts the object states the reply carries before reading the answer, so a saved object's
// refreshed properties are visible as soon as the call returns.
Value finish_call(Connection& connection, const wire::CallReply& reply, const std::vector<Arg>& arguments) {
    for (const wire::ObjectState& state : reply.objects) connection.adopt(state);
    for (const wire::WrittenBack& w : reply.written_back)
        if (w.index < arguments.size()) arguments[w.index].write_back(Value::from_wire(w.value));
    return Value::from_wire(reply.answer);
}

}  // namespace

ServerObject::ServerObject(std::shared_ptr<Connection> connection, std::shared_ptr<ObjectData> data)
    : connection_(std::move(connection)), data_(std::move(data)) {}

// Handle 0 marks a class object: it has no properties, cannot be saved, and closes without a
// request.
bool ServerObject::is_class_object() const { return data_ && data_->handle == 0; }

QString ServerObject::class_name() const {
    return data_ ? QString::fromLatin1(data_->class_name.data(), static_cast<qsizetype>(data_->class_name.size()))
                 : QString();
}

// The check every operation starts with: an empty handle or a closed object throws bad_handle
// before anything is sent.
ObjectData& ServerObject::usable() const {
    if (!data_) throw Error(wire::error::bad_handle, "no object");
    if (data_->closed) throw Error(wire::error::bad_handle, "the object " + data_->class_name + " is closed");
    return *data_;
}

Value ServerObject::get(const QString& property) const { return get_named(latin1(property)); }

Value ServerObject::get_named(std::string_view name) const {
    ObjectData& d = usable();
    // Unsaved writes win, so a set is read back before the save: after set("Name", "neu"),
    // get("NAME") answers "neu" without a round trip.
    for (const wire::Property& p : d.pending)
        if (same_name(p.name, name)) return Value::from_wire(p.value);
    if (d.names && d.values) {
        // first is this object's offset into the slots shared by a reply's rows, so property
        // number at sits at first + at; an index at or past size() means the name is not held.
        const std::size_t at = d.names->find(name);
        if (at < d.names->size()) {
            const wire::RowBatch::Slot& v = d.values->places[d.first + at];
            return Value::from_wire(v.kind, std::string_view(d.values->bytes).substr(v.at, v.size), v.integer);
        }
    }
    // Only a name the held state lacks gets this far; a class object has no server state to ask,
    // so it fails here without a request.
    if (is_class_object()) throw Error(wire::error::unknown_property, "a class object has no properties");
    auto reply = connection_->call_for<wire::ValueReply>(wire::PropertyGet{d.handle, std::string(name)});
    return Value::from_wire(reply.value);
}

void ServerObject::set(const QString& property, const Value& value) {
    ObjectData& d = usable();
    if (is_class_object()) throw Error(wire::error::unknown_property, "a class object has no properties");
    std::string name = latin1(property);
    // The server's spelling of the name.
    if (d.names)
        if (const std::size_t at = d.names->find(name); at < d.names->size()) name = (*d.names)[at];
    // An existing entry is overwritten in place, so two sets of one property send only the last
    // value.
    for (wire::Property& p : d.pending)
        if (same_name(p.name, name)) {
            p.value = value.to_wire();
            return;
        }
    d.pending.push_back({name, value.to_wire()});
}

Value ServerObject::call(const QString& method, const std::vector<Arg>& arguments) {
    ObjectData& d = usable();
    std::string name = latin1(method);
    constexpr std::string_view odbc = "LogicalToODBC";
    // Served by its own request, for instances and class objects alike, and carries no pending
    // writes: "StatusLogicalToODBC" with one argument sends the class name, "Status" and the
    // value.
    if (ends_with_name(name, odbc) && arguments.size() == 1) {
        auto reply = connection_->call_for<wire::ValueReply>(wire::LogicalToOdbc{
            d.class_name, name.substr(0, name.size() - odbc.size()), arguments[0].value().to_wire()});
        return Value::from_wire(reply.value);
    }
    if (is_class_object()) {
        // The session's own message for the one-line service; the same as the class method.
        if (same_name(d.class_name, "QX.Windows") && same_name(name, "Xecute") && arguments.size() == 1 &&
            !arguments[0].by_reference()) {
            auto reply = connection_->call_for<wire::ValueReply>(wire::Xecute{arguments[0].value().to_bytes()});
            return Value::from_wire(reply.value);
        }
        // A by-reference Xecute argument also lands here, because only this reply carries
        // written-back values; class calls carry no pending writes.
        auto reply = connection_->call_for<wire::CallReply>(
            wire::ClassCall{d.class_name, name, wire_arguments(arguments)});
        return finish_call(*connection_, reply, arguments);
    }
    // The last field, the pending writes, is filled by collect_pending below.
    wire::InstanceCall request{d.handle, name, wire_arguments(arguments), {}};
    std::vector<ObjectData*> sent;
    collect_pending(data_, request.pending, sent);
    auto reply = connection_->call_for<wire::CallReply>(request);
    // Cleared only after the reply arrived: when call_for throws, the writes stay pending and go
    // with the next call or save.
    for (ObjectData* o : sent) o->pending.clear();
    // The call may have changed the members on the server, so the relationship state held for this
    // object is dropped.
    d.relationships.clear();
    return finish_call(*connection_, reply, arguments);
}

// The same sequence as an instance call, sent as a Save; the reply's states refresh the object, as
// Status changing from 1 to 2 in the relationship test shows.
Value ServerObject::sys_Save() {
    ObjectData& d = usable();
    if (is_class_object()) throw Error(wire::error::bad_handle, "a class object cannot be saved");
    wire::Save request{d.handle, {}};
    std::vector<ObjectData*> sent;
    collect_pending(data_, request.pending, sent);
    auto reply = connection_->call_for<wire::CallReply>(request);
    for (ObjectData* o : sent) o->pending.clear();
    d.relationships.clear();
    return finish_call(*connection_, reply, {});
}

void ServerObject::sys_close() {
    ObjectData& d = usable();
    if (!is_class_object()) {
        // The request is sent first: if it throws, the handle is not forgotten and the object
        // stays open.
        connection_->call_for<wire::Done>(wire::Close{d.handle});
        connection_->forget(d.handle);
    }
    d.closed = true;
    d.pending.clear();
}

void close_together(const std::vector<ServerObject>& objects) {
    // One request per connection: the objects of a connection lost meanwhile fail on their own.
    std::vector<std::pair<std::shared_ptr<Connection>, wire::CloseMany>> requests;
    for (const ServerObject& o : objects) {
        const std::shared_ptr<ObjectData>& d = o.data();
        // Skipping closed data also turns a second copy of the same object in the list into a
        // no-op, so its handle is sent once.
        if (!d || d->closed) continue;
        // Marked closed before any request goes out, so every object ends closed even when a
        // request below throws.
        d->closed = true;
        d->pending.clear();
        if (o.is_class_object()) continue;
        // Connections are told apart by pointer and kept in the order each first appears.
        auto at = std::find_if(requests.begin(), requests.end(), [&](const auto& r) { return r.first == o.connection_; });
        if (at == requests.end()) at = requests.insert(requests.end(), {o.connection_, {}});
        at->second.handles.push_back(d->handle);
        o.connection_->forget(d->handle);
    }
    std::exception_ptr failure;
    // Every connection gets its request; only the first failure is kept, and it is raised after
    // all were tried.
    for (auto& [connection, request] : requests) {
        try {
            connection->call_for<wire::Done>(request);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

QString ServerObject::sys_ID() const {
    const ObjectData& d = usable();
    return QString::fromLatin1(d.id.data(), static_cast<qsizetype>(d.id.size()));
}

Value ServerObject::sys_deleteid(const QString& id) {
    ObjectData& d = usable();
    // Only the class name is used: the id need not be this object's, and a class object works as
    // well.
    auto reply = connection_->call_for<wire::ValueReply>(wire::DeleteId{d.class_name, latin1(id)});
    return Value::from_wire(reply.value);
}

Relationship ServerObject::relationship(const QString& name) const {
    // Called only for its check, so a closed or empty object throws here instead of producing a
    // relationship.
    usable();
    return Relationship(connection_, data_, latin1(name));
}

}  // namespace orbisk::db
