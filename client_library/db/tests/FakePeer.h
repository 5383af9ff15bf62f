#pragma once
// A stand-in server for the client component's tests: listens on an ephemeral port, greets,
// and answers each request with what the test's handler says: a reply, silence, or a closed
// connection. It records the requests.

#include "wire/Protocol.h"
#include "wire/Socket.h"

#include <QString>

#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace orbisk::db::testing {

struct Answer {
    enum class Action { Reply, Silence, Close };
    Action action = Action::Reply;
    wire::Message reply = wire::Done{};

    template <class M>
        requires std::constructible_from<wire::Message, M>
    Answer(M message) : reply(std::move(message)) {}
    static Answer silence() { return Answer(Action::Silence); }
    static Answer close() { return Answer(Action::Close); }

private:
    explicit Answer(Action a) : action(a) {}
};

class FakePeer {
public:
    using Handler = std::function<Answer(const wire::Message& request)>;

    explicit FakePeer(Handler handler, bool greet = true);
    ~FakePeer();

    std::uint16_t port() const { return port_; }
    QString connect_string() const;
    // Every request after the greeting, in order.
    std::vector<wire::Message> requests() const;
    // Connections accepted so far.
    int connections() const;
    // Closes the connection being served, as a server that goes away.
    void drop();

private:
    void serve();
    void serve_connection(wire::Socket& socket);

    Handler handler_;
    bool greet_;
    wire::Socket listener_;
    std::uint16_t port_ = 0;
    int wake_[2] = {-1, -1};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<wire::Message> requests_;
    int connections_ = 0;
    int current_fd_ = -1;
};

}  // namespace orbisk::db::testing
