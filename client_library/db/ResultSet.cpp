#include "ResultSet.h"

#include "Connection.h"

#include <algorithm>

namespace orbisk::db {

namespace {

// The room of the last batch read to the end, for the next result set of this thread (a
// factory and its handles belong to one thread): a long list read again and again then
// touches no fresh memory.
thread_local wire::RowBatch spare_batch;

void keep_room(wire::RowBatch& batch) {
    if (batch.values.capacity() > spare_batch.values.capacity()) std::swap(spare_batch.values, batch.values);
}

}  // namespace

ResultSet::ResultSet(std::shared_ptr<Connection> connection, std::uint32_t handle)
    : connection_(std::move(connection)), data_(std::make_shared<Data>()) {
    data_->handle = handle;
}

ResultSet::Data& ResultSet::usable() const {
    if (!data_) throw Error(wire::error::bad_handle, "no result set");
    if (data_->closed) throw Error(wire::error::bad_handle, "the result set is closed");
    return *data_;
}

// Before a new execute: the parts of an earlier stream are no longer wanted, and the room of
// a batch read before is used again.
void ResultSet::start(Data& d) {
    d.stream.reset();
    if (spare_batch.values.capacity() > d.batch.values.capacity()) std::swap(spare_batch.values, d.batch.values);
}

void ResultSet::execute(const std::vector<Value>& arguments) {
    Data& d = usable();
    wire::ResultSetExecute request{d.handle, {}, connection_->options().batch_rows};
    for (const Value& a : arguments) request.arguments.push_back(a.to_wire());
    start(d);
    connection_->call_rows(request, d.batch);
    d.current = 0;
    d.received = d.batch.row_count();
}

void ResultSet::execute_all(const std::vector<Value>& arguments) {
    Data& d = usable();
    wire::ResultSetStream request{d.handle, {}, connection_->options().stream_rows};
    for (const Value& a : arguments) request.arguments.push_back(a.to_wire());
    start(d);
    d.current = 0;
    d.received = 0;
    // The first part brings the columns, and the failure of a query that fails at once.
    try {
        d.stream = connection_->open_stream(request);
        connection_->next_part(*d.stream, d.batch);
    } catch (...) {
        // No rows of an earlier execute are left to read.
        d.stream.reset();
        d.batch = no_batch();
        throw;
    }
    d.received = d.batch.row_count();
    if (d.batch.end) d.stream.reset();
}

// Rows to ask for next: a fixed batch, or a multiple of the rows read so far.
std::uint32_t ResultSet::next_batch() const {
    const Options& o = connection_->options();
    if (o.batch_growth == 0) return o.batch_rows;
    const std::uint64_t grown = data_->received * o.batch_growth;
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(grown, o.batch_rows, max_batch_rows));
}

bool ResultSet::Next() {
    Data& d = usable();
    while (d.current >= d.batch.row_count()) {
        if (d.batch.end) {
            d.current = d.batch.row_count() + 1;
            keep_room(d.batch);
            return false;
        }
        // The columns came with the first batch only.
        std::vector<std::string> columns = std::move(d.batch.columns);
        if (d.stream) {
            try {
                if (!connection_->next_part(*d.stream, d.batch)) d.batch = no_batch();
            } catch (...) {
                d.stream.reset();
                d.batch = no_batch();
                d.batch.columns = std::move(columns);
                throw;
            }
            if (d.batch.end) d.stream.reset();
        } else {
            connection_->call_rows(wire::ResultSetNext{d.handle, next_batch()}, d.batch);
        }
        d.batch.columns = std::move(columns);
        d.batch.end = d.batch.end || d.batch.row_count() == 0;
        d.received += d.batch.row_count();
        d.current = 0;
    }
    ++d.current;
    return true;
}

const wire::RowBatch::Slot* ResultSet::slot(int column) const {
    const Data& d = usable();
    if (d.current == 0 || d.current > d.batch.row_count() || column < 1) return nullptr;
    const std::size_t from = d.batch.starts[d.current - 1], to = d.batch.starts[d.current];
    if (static_cast<std::size_t>(column) > to - from) return nullptr;
    return &d.batch.values[from + static_cast<std::size_t>(column) - 1];
}

Value ResultSet::GetData(int column) const {
    const wire::RowBatch::Slot* s = slot(column);
    return s ? Value::from_wire(s->kind, data_->batch.bytes(*s), s->integer) : Value();
}

void ResultSet::assign_to(int column, QString& text) const {
    const wire::RowBatch::Slot* s = slot(column);
    if (!s || s->kind == wire::ValueKind::Empty)
        text.resize(0);
    else if (s->kind == wire::ValueKind::Text || s->kind == wire::ValueKind::Number)
        assign_bytes(data_->batch.bytes(*s), text);
    else
        assign_digits(s->integer, text);
}

int ResultSet::column_count() const { return static_cast<int>(usable().batch.columns.size()); }

QString ResultSet::column_name(int column) const {
    const Data& d = usable();
    if (column < 1 || static_cast<std::size_t>(column) > d.batch.columns.size()) return {};
    const std::string& name = d.batch.columns[static_cast<std::size_t>(column) - 1];
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

void ResultSet::Close() {
    Data& d = usable();
    d.stream.reset();
    connection_->call_for<wire::Done>(wire::Close{d.handle});
    d.closed = true;
    keep_room(d.batch);
    d.batch = {};
}

}  // namespace orbisk::db
