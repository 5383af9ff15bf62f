#pragma once
// The connection object (cache_factory): connects to the server with a connect string
// "cn_iptcp:host[port]:namespace" and makes server objects, class objects and result sets.
// Calls block until the answer, at most Options::call_timeout; no event loop is needed.
// One factory serves one thread.

#include "Connection.h"
#include "ResultSet.h"
#include "ServerObject.h"
#include "Relationship.h"
#include "Value.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace orbisk::db {

struct ConnectString {
    std::string host;
    std::uint16_t port = 0;
    std::string name_space;
};

// nullopt for anything but "cn_iptcp:host[port]:namespace" with a port of 1 to 65535.
std::optional<ConnectString> parse_connect_string(const QString& text);

class Factory {
public:
    explicit Factory(Options options = {});
    Factory(const Factory&) = delete;
    Factory& operator=(const Factory&) = delete;
    // Closes the connection; handles still held fail from then on.
    ~Factory();

    // True when the server greeted us. False for a malformed string, an unreachable server or
    // a refusal, within Options::connect_timeout; last_error() tells why.
    bool Connect(const QString& connect_string);
    // Looks at the socket only: false once the server has closed the connection.
    bool IsConnected();
    void Disconnect();
    QString last_error() const { return last_error_; }

    // The stored object; Error with is_no_object() when there is none.
    ServerObject OpenId(const QString& class_name, const QString& id);
    // A new, unsaved object. The initial value, when given, is passed by reference.
    ServerObject New(const QString& class_name);
    ServerObject New(const QString& class_name, const Ref& initial);
    // The class's methods by name. Costs no round trip: the class is checked at the first call.
    ServerObject ClassObject(const QString& class_name);
    db::ResultSet ResultSet(const QString& class_name, const QString& query);

    // Requests answered since the factory was made, the greeting included.
    std::uint64_t round_trips() const;

private:
    ServerObject make_new(const QString& class_name, const std::optional<Ref>& initial);
    Connection& connection();

    Options options_;
    std::shared_ptr<Connection> connection_;
    std::uint64_t earlier_round_trips_ = 0;
    QString last_error_;
};

}  // namespace orbisk::db
