#include "ResultSet.h"

#include "Connection.h"

namespace orbisk::db {

ResultSet::ResultSet(std::shared_ptr<Connection> connection, std::uint32_t handle)
    : connection_(std::move(connection)), data_(std::make_shared<Data>()) {
    data_->handle = handle;
}

ResultSet::Data& ResultSet::usable() const {
    if (!data_) throw Error(wire::error::bad_handle, "no result set");
    if (data_->closed) throw Error(wire::error::bad_handle, "the result set is closed");
    return *data_;
}

void ResultSet::execute(const std::vector<Value>& arguments) {
    Data& d = usable();
    wire::ResultSetExecute request{d.handle, {}, connection_->options().batch_rows};
    for (const Value& a : arguments) request.arguments.push_back(a.to_wire());
    auto rows = connection_->call_for<wire::Rows>(request);
    d.columns = std::move(rows.columns);
    d.rows = std::move(rows.rows);
    d.end = rows.end;
    d.current = 0;
}

bool ResultSet::Next() {
    Data& d = usable();
    while (d.current >= d.rows.size()) {
        if (d.end) {
            d.current = d.rows.size() + 1;
            return false;
        }
        auto rows = connection_->call_for<wire::Rows>(wire::ResultSetNext{d.handle, connection_->options().batch_rows});
        d.rows = std::move(rows.rows);
        d.end = rows.end || d.rows.empty();
        d.current = 0;
    }
    ++d.current;
    return true;
}

Value ResultSet::GetData(int column) const {
    const Data& d = usable();
    if (d.current == 0 || d.current > d.rows.size() || column < 1) return {};
    const auto& row = d.rows[d.current - 1];
    if (static_cast<std::size_t>(column) > row.size()) return {};
    return Value::from_wire(row[static_cast<std::size_t>(column) - 1]);
}

int ResultSet::column_count() const { return static_cast<int>(usable().columns.size()); }

QString ResultSet::column_name(int column) const {
    const Data& d = usable();
    if (column < 1 || static_cast<std::size_t>(column) > d.columns.size()) return {};
    const std::string& name = d.columns[static_cast<std::size_t>(column) - 1];
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

void ResultSet::Close() {
    Data& d = usable();
    connection_->call_for<wire::Done>(wire::Close{d.handle});
    d.closed = true;
    d.rows.clear();
}

}  // namespace orbisk::db
