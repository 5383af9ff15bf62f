#pragma once
// A result set of a class query. Rows arrive in batches: execute brings the first, Next asks for
// another only when the batch it holds is used up. Read whole (execute_all), they arrive in parts
// the server sends at once, and Next takes the next part when one is used up.

#include "Value.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace orbisk::db {

class Connection;
struct Stream;

class ResultSet {
public:
    ResultSet() = default;
    ResultSet(std::shared_ptr<Connection> connection, std::uint32_t handle);

    bool is_nothing() const { return !data_; }

    // Runs the query with its arguments in the query's order; its rows are fixed now.
    void execute(const std::vector<Value>& arguments = {});
    // The same for a reader of every row: the server sends them all at once, in parts that
    // arrive while it still makes the rest, and Next reads them as they come. A query that
    // fails after its first part is reported by the Next that reaches the rows sent before.
    void execute_all(const std::vector<Value>& arguments = {});
    // Moves to the next row; false after the last.
    bool Next();
    // A column of the current row, counted from 1; empty without a current row.
    Value GetData(int column) const;
    // The same written over text as Value::assign_to writes it, straight from the row: a list's
    // cell filled again costs no copy of the value and no new string.
    void assign_to(int column, QString& text) const;
    int column_count() const;
    QString column_name(int column) const;
    // Frees the result set on the server. sys_close is the same.
    void Close();
    void sys_close() { Close(); }

private:
    static wire::RowBatch no_batch()
    {
        wire::RowBatch b;
        b.end = true;
        return b;
    }
    struct Data {
        std::uint32_t handle = 0;
        wire::RowBatch batch = no_batch();          // the batch held, with the columns; none before execute
        std::size_t current = 0;                     // 1-based in the batch; 0 before the first
        std::uint64_t received = 0;                  // rows received since execute
        bool end = true;
        bool closed = false;
        std::shared_ptr<Stream> stream;             // set by execute_all
    };
    void start(Data& d);
    Data& usable() const;
    // The current row's value of the column; nullptr where GetData answers the empty value.
    const wire::RowBatch::Slot* slot(int column) const;
    std::uint32_t next_batch() const;
    // Larger batches save no round trip worth having and make the client hold (and the
    // system map) room for all of their values at once.
    static constexpr std::uint64_t max_batch_rows = 10'000;

    std::shared_ptr<Connection> connection_;
    std::shared_ptr<Data> data_;
};

}  // namespace orbisk::db
