#pragma once
// One session with the server: the socket, the strict request/reply exchange with its time-out,
// the round-trip counter, and the session's objects as the client holds them. Shared by the
// factory and every handle made from it; the handles' classes are the public surface.

#include "Error.h"

#include "wire/Protocol.h"
#include "wire/Socket.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace orbisk::db {

struct Options {
    // Bounds the TCP connect and the greeting; Connect answers false after it.
    std::chrono::milliseconds connect_timeout{3000};
    // A call without an answer in this time raises Error wire::error::timeout and closes the
    // connection (a late answer would otherwise answer the next call).
    std::chrono::milliseconds call_timeout{60000};
    // Result rows of the first batch; 0 lets the server choose (one page).
    std::uint32_t batch_rows = 0;
    // Each further batch asks for this many times the rows received so far, so that a result
    // set read to the end comes in a few batches while one read a page at a time costs a page;
    // 0 keeps every batch at batch_rows.
    std::uint32_t batch_growth = 10;
    // Rows per part of a result set read whole (ResultSet::execute_all); 0 lets the server choose.
    std::uint32_t stream_rows = 0;
    // Relationship members fetched per round trip: a walk's members at its first GetAt, up to
    // this many (a few MB of properties, well below the frame limit).
    std::uint32_t member_batch = 5000;
    // Makes the session an administrator session. For administrator tools and tests: the
    // programs never set it.
    std::string admin_key;
};

struct ObjectData;

// A streamed answer (ResultSetStream): the parts its reader has not taken yet. Parts that
// arrive while another call needs the connection wait here.
struct Stream {
    std::deque<std::string> parts;  // payloads read ahead, in order
    bool last_received = false;     // the part that ends the answer has arrived
};

// What the client knows of one relationship of one object during a walk.
struct RelationshipData {
    std::string name;
    std::vector<wire::Value> keys;  // every key from the walk's first Next on
    std::vector<std::string> texts;  // the text of each of keys
    std::unordered_map<std::string, std::size_t> index;  // the place in keys by key text
    bool keys_fetched = false;
    std::unordered_map<std::string, std::shared_ptr<ObjectData>> members;  // by key text; null: none there
};

// The property names of objects as the server sent them, found by a hash of the name in any
// case: the members of one reply share one table.
class PropertyNames {
public:
    explicit PropertyNames(std::vector<std::string> names);
    // The names of these properties, one table for all.
    static std::shared_ptr<const PropertyNames> of(const std::vector<wire::Property>& properties);

    // The place of the first name equal to name without regard to case; size() when none is.
    std::size_t find(std::string_view name) const;
    std::size_t size() const { return names_.size(); }
    const std::string& operator[](std::size_t i) const { return names_[i]; }
    // The same names in the same order.
    bool names(const std::vector<wire::Property>& properties) const;

private:
    std::vector<std::string> names_;
    std::vector<std::uint32_t> slots_;  // open addressing: a name's place + 1, 0 where none
};

// Property values as the server sent them: their bytes and each value's place in them. The
// members of one reply share the reply's.
struct PropertyValues {
    std::string bytes;
    std::vector<wire::RowBatch::Slot> places;
};

// One object, class object or result set of the session.
struct ObjectData {
    wire::Handle handle = 0;  // 0 for a class object: class methods go by class name
    std::string class_name;
    std::string id;
    // The properties as the server last sent them: that of (*names)[i] is values->places[first + i].
    std::shared_ptr<const PropertyNames> names;
    std::shared_ptr<const PropertyValues> values;
    std::size_t first = 0;
    std::vector<wire::Property> pending;     // local writes not yet sent
    // Members reached through a relationship or inserted: the owner's save stores their
    // changes, so they are kept even when the caller lets go of them.
    std::vector<std::shared_ptr<ObjectData>> members;
    std::unordered_set<const ObjectData*> member_set;  // those in members
    std::map<std::string, std::shared_ptr<RelationshipData>> relationships;  // by lower-case name
    bool closed = false;
};

class Connection {
public:
    explicit Connection(Options options) : options_(std::move(options)) {}

    // Connects and greets; throws Error.
    void open(const std::string& host, std::uint16_t port, const std::string& name_space);
    bool is_open() const { return socket_.is_open(); }
    // Looks at the socket without a round trip: false once the peer has closed it.
    bool peer_alive();
    void close();

    // One request, one reply; an Error reply is thrown as Error. Counts one round trip.
    wire::Message call(const wire::Message& request);
    template <class Reply> Reply call_for(const wire::Message& request);
    // A request answered by Rows, decoded into batch (whose room is used again); otherwise as
    // call_for<wire::Rows>.
    void call_rows(const wire::Message& request, wire::RowBatch& batch);
    // Sends a request answered by a stream of Rows (one round trip); its parts are read with
    // next_part. The next call first reads what is left of it.
    std::shared_ptr<Stream> open_stream(const wire::Message& request);
    // The stream's next part decoded into batch; false once the last has been taken. An Error
    // part is thrown as Error (and ends the stream).
    bool next_part(Stream& stream, wire::RowBatch& batch);

    // A request answered by Members, decoded into batch; otherwise as call_for<wire::Members>.
    void call_members(const wire::Message& request, wire::MemberBatch& batch);

    // The session object behind a state the server sent, updated from it. Local writes stay.
    std::shared_ptr<ObjectData> adopt(const wire::ObjectState& state);
    std::shared_ptr<ObjectData> adopt(wire::ObjectState&& state);
    // The same for a member of a Members reply, its values those of names in the reply's values.
    std::shared_ptr<ObjectData> adopt(wire::MemberBatch::Member&& member,
                                      const std::shared_ptr<const PropertyNames>& names,
                                      const std::shared_ptr<const PropertyValues>& values);
    void forget(wire::Handle handle) { objects_.erase(handle); }

    const Options& options() const { return options_; }
    std::uint64_t round_trips() const { return round_trips_; }

private:
    std::shared_ptr<ObjectData> object_for(wire::Handle handle);
    // A request answered by the reply that decode takes into batch.
    template <class Batch> void call_into(const wire::Message& request, Batch& batch, bool (*decode)(std::string&, Batch&));
    // Sends the request and gives the reply's payload; an Error reply is thrown.
    std::string exchange(const wire::Message& request);
    void send_request(const wire::Message& request);
    // Reads the rest of the open stream, kept for its reader or dropped when none is left.
    void finish_stream();
    [[noreturn]] void raise(const std::string& error_payload);
    std::string receive_payload(std::chrono::steady_clock::time_point deadline);
    wire::Message receive_reply(std::chrono::steady_clock::time_point deadline);
    [[noreturn]] void unexpected(const wire::Message& request, const wire::Message& reply);
    [[noreturn]] void lost(std::int32_t number, const std::string& what);

    Options options_;
    wire::Socket socket_;
    wire::FrameDecoder decoder_;
    // The receive time-out the socket has now (max: none).
    std::chrono::milliseconds receive_timeout_ = std::chrono::milliseconds::max();
    std::uint64_t round_trips_ = 0;
    std::unordered_map<wire::Handle, std::weak_ptr<ObjectData>> objects_;
    std::shared_ptr<Stream> stream_;  // the answer still arriving, if any
};

template <class Reply> Reply Connection::call_for(const wire::Message& request) {
    wire::Message reply = call(request);
    if (auto* r = std::get_if<Reply>(&reply)) return std::move(*r);
    unexpected(request, reply);
}

// Equal names of members, without regard to case.
bool same_name(std::string_view a, std::string_view b);

}  // namespace orbisk::db
