/*
 * Parses connect strings and runs one Connection per successful Connect. Connect first drops any
 * earlier connection, then opens a fresh one. Every object-making method goes through
 * connection(), which throws once there is none. Each of those methods wraps the ObjectData it
 * gets in a ServerObject or ResultSet that shares the connection. Round trips of dropped
 * connections are added to earlier_round_trips_ so that round_trips() counts across reconnects.
 */
#include "Factory.h"

namespace orbisk::db {

namespace {

std::string latin1(const QString& s) { return Value(s).to_bytes(); }

}  // namespace

std::optional<ConnectString> parse_connect_string(const QString& text) {
    static const QString prefix = QStringLiteral("cn_iptcp:");
    // The prefix matches in any case, so "CN_IPTCP:" is taken as well.
    if (!text.startsWith(prefix, Qt::CaseInsensitive)) return std::nullopt;
    QString rest = text.mid(prefix.size());
    qsizetype open = rest.indexOf(u'['), close = rest.indexOf(u']');
    // open <= 0 refuses an empty host ("[1972]:USER"), and a second '[' is refused too.
    if (open <= 0 || close < open || rest.indexOf(u'[', open + 1) >= 0) return std::nullopt;
    if (close + 1 >= rest.size() || rest[close + 1] != u':') return std::nullopt;
    // Example: "cn_iptcp:localhost[1972]:USER" leaves rest "localhost[1972]:USER" with open 9 and
    // close 14, giving host "localhost", port "1972" and name_space "USER".
    QString host = rest.left(open), port = rest.mid(open + 1, close - open - 1),
            name_space = rest.mid(close + 2);
    bool ok = false;
    uint number = port.toUInt(&ok);
    // Only plain digits count, so a port that toUInt would accept with anything besides digits is
    // refused. An empty port already fails toUInt.
    for (QChar c : port)
        if (!c.isDigit()) ok = false;
    if (!ok || number < 1 || number > 65535 || name_space.isEmpty() || host.contains(u':') ||
        name_space.contains(u':'))
        return std::nullopt;
    // Host and namespace must be ASCII without spaces, so toStdString gives one byte per
    // character.
    for (const QString& part : {host, name_space})
        for (QChar c : part)
            if (c.unicode() > 0x7F || c.isSpace()) return std::nullopt;
    return ConnectString{host.toStdString(), static_cast<std::uint16_t>(number), name_space.toStdString()};
}

Factory::Factory(Options options) : options_(std::move(options)) {}

Factory::~Factory() { Disconnect(); }

bool Factory::Connect(const QString& connect_string) {
    // A failed attempt also leaves no earlier connection, and that connection's round trips are
    // kept in the count first.
    Disconnect();
    auto target = parse_connect_string(connect_string);
    if (!target) {
        last_error_ = QStringLiteral("malformed connect string: ") + connect_string;
        return false;
    }
    connection_ = std::make_shared<Connection>(options_);
    try {
        connection_->open(target->host, target->port, target->name_space);
    } catch (const Error& e) {
        last_error_ = e.description();
        // Whatever round trips the failed open counted stay in round_trips().
        earlier_round_trips_ += connection_->round_trips();
        connection_.reset();
        return false;
    }
    last_error_.clear();
    return true;
}

// No round trip; a null connection_ answers false.
bool Factory::IsConnected() { return connection_ && connection_->peer_alive(); }

void Factory::Disconnect() {
    if (!connection_) return;
    connection_->close();
    // Added before the reset, which would otherwise lose this connection's count.
    earlier_round_trips_ += connection_->round_trips();
    connection_.reset();
}

std::uint64_t Factory::round_trips() const {
    return earlier_round_trips_ + (connection_ ? connection_->round_trips() : 0);
}

Connection& Factory::connection() {
    // After Disconnect or a failed Connect, each call fails with an Error whose
    // is_connection_lost() is true.
    if (!connection_) throw Error(wire::error::connection_lost, "not connected to the server");
    return *connection_;
}

ServerObject Factory::OpenId(const QString& class_name, const QString& id) {
    auto reply = connection().call_for<wire::ObjectReply>(wire::OpenId{latin1(class_name), latin1(id)});
    return ServerObject(connection_, connection_->adopt(reply.object));
}

ServerObject Factory::New(const QString& class_name) { return make_new(class_name, std::nullopt); }

ServerObject Factory::New(const QString& class_name, const Ref& initial) { return make_new(class_name, initial); }

ServerObject Factory::make_new(const QString& class_name, const std::optional<Ref>& initial) {
    wire::New request{latin1(class_name), std::nullopt};
    if (initial) request.initial = initial->value().to_wire();
    auto reply = connection().call_for<wire::CallReply>(request);
    std::shared_ptr<ObjectData> made;
    // The reply may carry several object states; all are adopted, and the made one is the state
    // whose handle equals the answer's integer.
    for (const wire::ObjectState& state : reply.objects) {
        auto data = connection_->adopt(state);
        if (state.handle == reply.answer.integer) made = data;
    }
    if (!made) throw Error(wire::error::protocol, "the server made no object");
    // The server's first written-back value goes into the caller's Ref, so it sees changes made to
    // the value passed by reference.
    if (initial && !reply.written_back.empty()) initial->write_back(Value::from_wire(reply.written_back[0].value));
    return ServerObject(connection_, made);
}

ServerObject Factory::ClassObject(const QString& class_name) {
    // Called only for its throw when not connected.
    connection();
    // Made here, not adopted, so it is not entered in the connection's handle map.
    auto data = std::make_shared<ObjectData>();
    data->class_name = latin1(class_name);
    return ServerObject(connection_, data);
}

db::ResultSet Factory::ResultSet(const QString& class_name, const QString& query) {
    auto reply = connection().call_for<wire::HandleReply>(wire::ResultSetOpen{latin1(class_name), latin1(query)});
    return db::ResultSet(connection_, reply.handle);
}

}  // namespace orbisk::db
