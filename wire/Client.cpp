/*
 * Implements a blocking client for one session. The constructor connects within the connect
 * time-out, uses the call time-out as the socket's receive time-out, and sends Hello, keeping the
 * Welcome. call frames a request, sends it and feeds received bytes to the decoder until one reply
 * is decoded. An Error reply becomes a CallError while the connection stays open. Send failures,
 * time-outs, protocol errors and a closed connection go through lost, which closes the socket
 * before throwing, so every later call fails with connection_lost.
 */
#include "Client.h"

#include <system_error>

namespace orbisk::wire {

CallError::CallError(std::int32_t number, std::string description)
    : std::runtime_error(description), number_(number), description_(std::move(description)) {}

Client::Client(const std::string& host, std::uint16_t port, const std::string& name_space,
               const std::string& admin_key, Options options)
    : options_(options) {
    try {
        socket_ = Socket::connect(host, port, options_.connect_timeout);
        socket_.set_receive_timeout(options_.call_timeout);
    } catch (const std::system_error& e) {
        throw CallError(error::connection_lost, e.what());
    }
    // A refused Hello comes back as an Error reply, which call throws as CallError.
    Message reply = call(Hello{protocol_version, name_space, admin_key});
    if (auto* w = std::get_if<Welcome>(&reply)) {
        welcome_ = *w;
        return;
    }
    // Any other reply than Welcome or Error closes the connection.
    lost(error::protocol, std::string("unexpected answer to Hello: ") + name_of(type_of(reply)));
}

void Client::lost(std::int32_t number, const std::string& what) {
    socket_.close();
    throw CallError(number, what);
}

Message Client::call(const Message& request) {
    if (!socket_.is_open()) throw CallError(error::connection_lost, "not connected");
    try {
        socket_.send_all(frame(request, max_request_payload));
    } catch (const std::system_error& e) {
        lost(error::connection_lost, e.what());
    }
    Message reply = receive_reply();
    if (auto* e = std::get_if<Error>(&reply)) throw CallError(e->number, e->description);
    return reply;
}

Message Client::receive_reply() {
    char buf[16384];
    try {
        for (;;) {
            // A reply already decoded from an earlier read is returned before reading again, since
            // one receive can hold more than one frame.
            if (auto payload = decoder_.next()) return decode(*payload);
            std::size_t n = socket_.receive_with_set_timeout(buf, sizeof buf);
            if (n == 0) {
                decoder_.finish();
                lost(error::connection_lost, "the server closed the connection");
            }
            decoder_.feed(std::string_view(buf, n));
        }
    } catch (const ProtocolError& e) {
        lost(error::protocol, e.what());
    } catch (const std::system_error& e) {
        // A time-out is reported as error::timeout and other socket errors as connection_lost.
        // Either way the socket is closed, so a late reply to the timed-out call is never taken
        // for the answer to a later one.
        if (e.code() == std::errc::timed_out) lost(error::timeout, "no answer from the server");
        lost(error::connection_lost, e.what());
    }
}

std::string Client::xecute(const std::string& line) {
    Message reply = call(Xecute{line});
    // The answer is the bytes of the ValueReply's value, the P0 left by the line.
    if (auto* v = std::get_if<ValueReply>(&reply)) return v->value.bytes;
    lost(error::protocol, std::string("unexpected answer to Xecute: ") + name_of(type_of(reply)));
}

}  // namespace orbisk::wire
