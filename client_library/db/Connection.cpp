/*
 * Keeps one connection to the server over a wire::Socket and exchanges framed messages on it. open
 * connects and trades Hello for Welcome. send_request frames a request after draining any
 * unfinished stream, and receive_payload feeds socket bytes into a FrameDecoder until a payload is
 * complete or the deadline passes. Replies are decoded whole through call, call_rows and
 * call_members, or read in parts through open_stream and next_part, with the current stream held
 * in stream_. Each socket or protocol failure goes through lost, which closes the socket, resets
 * the stream and decoder, clears the cache of weakly held ObjectData per handle and throws Error.
 */
#include "Connection.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>

namespace orbisk::db {

bool same_name(std::string_view a, std::string_view b) {
    // Names of different lengths never match, so the byte loop only compares names of equal size.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x == y) continue;
        // Names are ASCII: their letters are compared without a call into the locale.
        if (x < 0x80 && y < 0x80) {
            // Letters differ only in the 0x20 bit, so 'A' (0x41) and 'a' (0x61) match. The range
            // check rejects pairs such as '@' (0x40) and '`' (0x60), which also differ only in
            // that bit but are not letters.
            if ((x | 0x20) != (y | 0x20) || (x | 0x20) < 'a' || (x | 0x20) > 'z') return false;
        } else if (std::tolower(x) != std::tolower(y)) {
            return false;
        }
    }
    return true;
}

namespace {

// A byte of a name as same_name compares it: ASCII letters in one case.
unsigned char folded(unsigned char c) {
    // Folds the same way same_name compares, so names that same_name treats as equal hash to the
    // same value and probe from the same slot.
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c | 0x20);
    if (c >= 0x80) return static_cast<unsigned char>(std::tolower(c));
    return c;
}

std::size_t name_hash(std::string_view name) {
    // FNV-1a over the folded bytes, with the usual 64-bit offset basis and prime.
    std::size_t h = 14695981039346656037ull;
    for (char c : name) h = (h ^ folded(static_cast<unsigned char>(c))) * 1099511628211ull;
    return h;
}

}  // namespace

PropertyNames::PropertyNames(std::vector<std::string> names) : names_(std::move(names)) {
    // At most half full: a lookup ends after a probe or two.
    std::size_t room = 8;
    while (room < 2 * names_.size()) room *= 2;
    // A slot holds a name's position plus one, so 0 marks an empty slot.
    slots_.assign(room, 0);
    for (std::size_t i = 0; i < names_.size(); ++i) {
        // find runs on the table built so far: a later name that is equal to an earlier one,
        // ignoring case, finds the earlier one and is not inserted.
        if (find(names_[i]) != names_.size()) continue;  // the first of equal names answers
        // Because room is a power of two, masking with room - 1 wraps the hash into the table;
        // linear probing then moves to the next free slot.
        std::size_t at = name_hash(names_[i]) & (room - 1);
        while (slots_[at] != 0) at = (at + 1) & (room - 1);
        slots_[at] = static_cast<std::uint32_t>(i + 1);
    }
}

std::shared_ptr<const PropertyNames> PropertyNames::of(const std::vector<wire::Property>& properties) {
    std::vector<std::string> names;
    names.reserve(properties.size());
    // The names keep the order of the properties, so a position from find is also the index of
    // that property's value.
    for (const wire::Property& p : properties) names.push_back(p.name);
    return std::make_shared<const PropertyNames>(std::move(names));
}

std::size_t PropertyNames::find(std::string_view name) const {
    const std::size_t mask = slots_.size() - 1;
    // Probing always stops, because the table is at most half full and so has an empty slot. A
    // missing name returns names_.size(), one past the last position.
    for (std::size_t at = name_hash(name) & mask;; at = (at + 1) & mask) {
        const std::uint32_t slot = slots_[at];
        if (slot == 0) return names_.size();
        if (same_name(names_[slot - 1], name)) return slot - 1;
    }
}

bool PropertyNames::names(const std::vector<wire::Property>& properties) const {
    // Exact, case-sensitive comparison of count, order and spelling; adopt uses it to decide
    // whether an object can keep its existing index.
    return std::equal(names_.begin(), names_.end(), properties.begin(), properties.end(),
                      [](const std::string& n, const wire::Property& p) { return n == p.name; });
}

void Connection::open(const std::string& host, std::uint16_t port, const std::string& name_space) {
    // Closing first drops any earlier socket, stream, partial frame and cached objects.
    close();
    try {
        socket_ = wire::Socket::connect(host, port, options_.connect_timeout);
    } catch (const std::system_error& e) {
        // A failed connect is reported as connection_lost, like every later socket failure.
        throw Error(wire::error::connection_lost, e.what());
    }
    // Because max differs from every real time-out, the first receive shortens the socket's
    // time-out to the time left, and the first send_request sets call_timeout.
    receive_timeout_ = std::chrono::milliseconds::max();  // a new socket waits without end
    // The greeting is bounded by the connect time: a server that accepts but never answers is
    // as unreachable as one that refuses.
    ++round_trips_;
    try {
        // The Hello carries the protocol version, the name space and the admin key from the
        // options.
        socket_.send_all(wire::frame(wire::Hello{wire::protocol_version, name_space, options_.admin_key},
                                     wire::max_request_payload));
    } catch (const std::system_error& e) {
        lost(wire::error::connection_lost, e.what());
    }
    wire::Message reply = receive_reply(std::chrono::steady_clock::now() + options_.connect_timeout);
    // A refusal from the server closes the connection and throws the server's own number and
    // description.
    if (auto* e = std::get_if<wire::Error>(&reply)) {
        close();
        throw Error(e->number, e->description);
    }
    if (!std::holds_alternative<wire::Welcome>(reply))
        lost(wire::error::protocol, "unexpected answer to Hello");
}

bool Connection::peer_alive() {
    if (!socket_.is_open()) return false;
    // A poll with a zero wait only looks at the socket's current state and never blocks.
    pollfd p{socket_.fd(), POLLIN | POLLRDHUP, 0};
    // Nothing to read and no hang-up means the peer is taken as alive.
    if (::poll(&p, 1, 0) <= 0) return true;
    if (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) {
        close();
        return false;
    }
    char c;
    // Peeking leaves the byte in the socket, so a reply already waiting is still read whole by the
    // decoder later. A result of 0 means the peer has shut down.
    ssize_t n = ::recv(socket_.fd(), &c, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        close();
        return false;
    }
    return true;
}

void Connection::close() {
    // After this, a Stream still held by a caller is no longer stream_, so next_part on it throws
    // once its buffered parts run out.
    socket_.close();
    stream_.reset();
    decoder_ = wire::FrameDecoder();
    objects_.clear();
}

void Connection::lost(std::int32_t number, const std::string& what) {
    // lost always throws, so callers may leave a catch block through it without returning a value.
    close();
    throw Error(number, what);
}

void Connection::send_request(const wire::Message& request) {
    // Drains any unfinished stream first, so the next payload read belongs to this request.
    if (!socket_.is_open()) throw Error(wire::error::connection_lost, "not connected to the server");
    finish_stream();
    ++round_trips_;
    // The socket time-out is set only when it differs from call_timeout, sparing a system call per
    // request.
    if (receive_timeout_ != options_.call_timeout) {
        try {
            socket_.set_receive_timeout(options_.call_timeout);
        } catch (const std::system_error& e) {
            lost(wire::error::connection_lost, e.what());
        }
        receive_timeout_ = options_.call_timeout;
    }
    try {
        socket_.send_all(wire::frame(request, wire::max_request_payload));
    } catch (const std::system_error& e) {
        lost(wire::error::connection_lost, e.what());
    } catch (const wire::ProtocolError& e) {
        // Too large to send: the connection is still in step.
        throw Error(wire::error::bad_arguments, e.what());
    }
}

namespace {

bool is_error(std::string_view payload) {
    // The first byte of a payload is its message type.
    return !payload.empty() && static_cast<std::uint8_t>(payload[0]) == static_cast<std::uint8_t>(wire::MessageType::Error);
}

// Whether a part ends a streamed answer: an Error, or Rows whose last byte (end) is set.
bool ends_stream(std::string_view payload) {
    // Rows whose last byte is 1 end the stream and 0 continues it. An empty payload or any other
    // type also ends it, so draining stops rather than reading past an unexpected reply.
    return is_error(payload) || payload.empty() ||
           static_cast<std::uint8_t>(payload[0]) != static_cast<std::uint8_t>(wire::MessageType::Rows) ||
           payload.back() != 0;
}

}  // namespace

void Connection::raise(const std::string& error_payload) {
    wire::Error e;
    try {
        // Callers pass only payloads for which is_error holds.
        e = std::get<wire::Error>(wire::decode(error_payload));
    } catch (const wire::ProtocolError& p) {
        lost(wire::error::protocol, p.what());
    }
    // These end the session on the server's side as well.
    if (e.number <= wire::error::protocol && e.number >= wire::error::unexpected) close();
    // Other error numbers leave the connection open and in step; only the Error is thrown.
    throw Error(e.number, e.description);
}

// Returns the raw payload, so each caller can pick its own decoder; Error payloads are thrown
// here.
std::string Connection::exchange(const wire::Message& request) {
    send_request(request);
    std::string payload = receive_payload(std::chrono::steady_clock::now() + options_.call_timeout);
    if (is_error(payload)) raise(payload);
    return payload;
}

std::shared_ptr<Stream> Connection::open_stream(const wire::Message& request) {
    send_request(request);
    // Only one stream is current at a time; holding it in stream_ makes the next request drain it
    // first.
    stream_ = std::make_shared<Stream>();
    return stream_;
}

void Connection::finish_stream() {
    if (!stream_) return;
    // Moving it out leaves stream_ empty, so next_part on this stream later reads only the
    // buffered parts.
    std::shared_ptr<Stream> s = std::move(stream_);
    // Only the connection holds it: nobody reads the rest.
    const bool kept = s.use_count() > 1;
    // Reads up to the ending part, so the next reply is not mistaken for rows. Kept parts are
    // buffered in order, including a final Error, which next_part raises later.
    while (!s->last_received) {
        std::string part = receive_payload(std::chrono::steady_clock::now() + options_.call_timeout);
        s->last_received = ends_stream(part);
        if (kept) s->parts.push_back(std::move(part));
    }
}

bool Connection::next_part(Stream& stream, wire::RowBatch& batch) {
    std::string part;
    // Buffered parts come first, then false once the end has been read, then a fresh read from the
    // socket if this is still the current stream.
    if (!stream.parts.empty()) {
        part = std::move(stream.parts.front());
        stream.parts.pop_front();
    } else if (stream.last_received) {
        return false;
    } else if (stream_.get() != &stream) {
        throw Error(wire::error::connection_lost, "the connection ended before all rows arrived");
    } else {
        part = receive_payload(std::chrono::steady_clock::now() + options_.call_timeout);
        stream.last_received = ends_stream(part);
        // Once the last part has arrived, the stream no longer needs draining before the next
        // request.
        if (stream.last_received) stream_.reset();
    }
    // The ending part itself is decoded and returned with true; false comes only on the following
    // call.
    if (is_error(part)) raise(part);
    try {
        if (!wire::decode_rows(part, batch)) lost(wire::error::protocol, "a streamed answer holds another reply than Rows");
    } catch (const wire::ProtocolError& e) {
        lost(wire::error::protocol, e.what());
    }
    return true;
}

wire::Message Connection::call(const wire::Message& request) {
    const std::string payload = exchange(request);
    try {
        // A payload that does not decode is a protocol failure and closes the connection.
        return wire::decode(payload);
    } catch (const wire::ProtocolError& e) {
        lost(wire::error::protocol, e.what());
    }
}

template <class Batch>
void Connection::call_into(const wire::Message& request, Batch& batch, bool (*decode)(std::string&, Batch&)) {
    std::string payload = exchange(request);
    try {
        // The decoder fills batch in place and returns false when the payload holds another reply
        // type; wire::decode is then called only to name that type in the message.
        if (!decode(payload, batch)) unexpected(request, wire::decode(payload));
    } catch (const wire::ProtocolError& e) {
        lost(wire::error::protocol, e.what());
    }
}

void Connection::call_rows(const wire::Message& request, wire::RowBatch& batch) {
    call_into(request, batch, &wire::decode_rows);
}

void Connection::call_members(const wire::Message& request, wire::MemberBatch& batch) {
    call_into(request, batch, &wire::decode_members);
}

void Connection::unexpected(const wire::Message& request, const wire::Message& reply) {
    // The message names both types, for example "unexpected answer to " followed by the request's
    // type, ": " and the reply's type.
    lost(wire::error::protocol, std::string("unexpected answer to ") + wire::name_of(wire::type_of(request)) +
                                    ": " + wire::name_of(wire::type_of(reply)));
}

std::string Connection::receive_payload(std::chrono::steady_clock::time_point deadline) {
    char buf[65536];
    try {
        for (;;) {
            // The decoder may already hold a complete payload from an earlier read, in which case
            // no socket read is needed.
            if (auto payload = decoder_.next()) return std::move(*payload);
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) lost(wire::error::timeout, "no answer from the server in time");
            // The wait is the socket's own receive time-out, so that a read is one system call.
            // It is shortened only when the deadline has come noticeably nearer than it (a reply
            // read in several pieces), so that a call never waits much past its time.
            const auto tolerance = std::min(std::chrono::milliseconds(50), options_.call_timeout / 10);
            if (receive_timeout_ - left > tolerance) {
                socket_.set_receive_timeout(left);
                receive_timeout_ = left;
            }
            std::size_t n = 0;
            try {
                n = socket_.receive_with_set_timeout(buf, sizeof buf);
            } catch (const std::system_error& e) {
                // A timed-out read is not yet a failure: the loop checks the deadline again before
                // reading once more.
                if (e.code() != std::errc::timed_out) throw;
                continue;  // the deadline decides
            }
            if (n == 0) {
                // finish may throw ProtocolError for a frame cut off part way, which the outer
                // handler turns into a protocol failure.
                decoder_.finish();
                lost(wire::error::connection_lost, "the server closed the connection");
            }
            decoder_.feed(std::string_view(buf, n));
        }
    } catch (const wire::ProtocolError& e) {
        lost(wire::error::protocol, e.what());
    } catch (const std::system_error& e) {
        if (e.code() == std::errc::timed_out) lost(wire::error::timeout, "no answer from the server in time");
        // Reached only for errors other than a time-out, because the lost above throws.
        lost(wire::error::connection_lost, e.what());
    }
}

wire::Message Connection::receive_reply(std::chrono::steady_clock::time_point deadline) {
    // open uses this for the Welcome, with a deadline taken from the connect time-out.
    const std::string payload = receive_payload(deadline);
    try {
        return wire::decode(payload);
    } catch (const wire::ProtocolError& e) {
        lost(wire::error::protocol, e.what());
    }
}

// Copies the state and hands the copy to the overload that takes ownership of it.
std::shared_ptr<ObjectData> Connection::adopt(const wire::ObjectState& state) { return adopt(wire::ObjectState(state)); }

std::shared_ptr<ObjectData> Connection::object_for(wire::Handle handle) {
    // One ObjectData per handle while anyone holds it. A new entry, or one whose object has
    // expired, gets a fresh object in the same map slot.
    auto [at, added] = objects_.try_emplace(handle);
    std::shared_ptr<ObjectData> data = added ? nullptr : at->second.lock();
    if (!data) {
        data = std::make_shared<ObjectData>();
        data->handle = handle;
        at->second = data;
    }
    // An object that the server sends again counts as open again, even if it was marked closed
    // before.
    data->closed = false;
    return data;
}

std::shared_ptr<ObjectData> Connection::adopt(wire::ObjectState&& state) {
    std::shared_ptr<ObjectData> data = object_for(state.handle);
    data->class_name = std::move(state.class_name);
    data->id = std::move(state.id);
    // An object sent again mostly has the names it had.
    if (!data->names || !data->names->names(state.properties)) data->names = PropertyNames::of(state.properties);
    auto values = std::make_shared<PropertyValues>();
    std::size_t size = 0;
    // All value bytes are put into one string, and places records kind, offset, length and integer
    // for each property. For example, values "ab" and "xyz" give "abxyz" with offsets 0 and 2 and
    // lengths 2 and 3.
    for (const wire::Property& p : state.properties) size += p.value.bytes.size();
    values->bytes.reserve(size);
    values->places.reserve(state.properties.size());
    for (const wire::Property& p : state.properties) {
        const wire::Value& v = p.value;
        values->places.push_back({v.kind, static_cast<std::uint32_t>(values->bytes.size()),
                                 static_cast<std::uint32_t>(v.bytes.size()), v.integer});
        values->bytes += v.bytes;
    }
    data->values = std::move(values);
    // This object's own values start at place 0.
    data->first = 0;
    return data;
}

std::shared_ptr<ObjectData> Connection::adopt(wire::MemberBatch::Member&& member,
                                              const std::shared_ptr<const PropertyNames>& names,
                                              const std::shared_ptr<const PropertyValues>& values) {
    std::shared_ptr<ObjectData> data = object_for(member.handle);
    data->class_name = std::move(member.class_name);
    data->id = std::move(member.id);
    // Members of one batch share its names and values; first is the place where this member's
    // entries start, as the batch gave it.
    data->names = names;
    data->values = values;
    data->first = member.first;
    return data;
}

}  // namespace orbisk::db
