/*
 * Implements the store's Connection on SQLite. Each global node that has a value is one row, keyed
 * by the order-preserving encoding from Key.h, so a node's subtree is the key range from its key
 * up to that key plus kSubtreeEnd. SqliteConnection prepares all its statements once. Each use
 * goes through Use, which resets the statement when the use ends, so no read snapshot is held.
 * Operations that run several queries open a read transaction of their own when none is open, so
 * they see one snapshot. A running scan or child listing forbids writes and a second scan. Walk
 * keeps an $ORDER cursor open inside a transaction, and every write, begin, commit and rollback
 * closes it.
 */
#include "Store.h"

#include "Key.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace orbisk::store {

namespace {

// How long SQLite retries a lock held by another connection before a call fails as busy.
constexpr int kBusyTimeoutMs = 30'000;

// Only nodes with a value have a row; a node with descendants alone is implied by their keys.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS globals (key BLOB PRIMARY KEY, value BLOB NOT NULL) WITHOUT ROWID";

// Reads the connection's latest error message, so it must be called right after the failing call.
[[noreturn]] void fail(sqlite3* db, std::string_view what) {
    throw StoreError(std::string(what) + ": " + sqlite3_errmsg(db));
}

// Owns one prepared statement and finalizes it on destruction, so it cannot be copied. The
// persistent flag tells SQLite that the statement is kept for many uses.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK) {
            fail(db, sql);
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // SQLITE_TRANSIENT makes SQLite copy the bytes, so they may die at once.
    Statement& bind(int index, std::string_view bytes) { return bind(index, bytes, SQLITE_TRANSIENT); }
    // The bytes must outlive every step until the next reset.
    Statement& bind_static(int index, std::string_view bytes) { return bind(index, bytes, SQLITE_STATIC); }

    // True while there is a row; false when done.
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        // The message is taken before the reset, which readies the statement for its next use.
        const std::string message = sqlite3_errmsg(db_);
        sqlite3_reset(stmt_);
        throw StoreError(message);
    }

    // An empty or NULL blob yields a null pointer and is returned as an empty view. The view is
    // valid only until the next step or reset.
    std::string_view column(int index) const {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, index));
        return {data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index))};
    }

    std::int64_t integer(int index) const { return sqlite3_column_int64(stmt_, index); }

    void reset() { sqlite3_reset(stmt_); }

private:
    Statement& bind(int index, std::string_view bytes, sqlite3_destructor_type lifetime) {
        // A null pointer would bind NULL rather than an empty blob.
        const char* data = bytes.data() ? bytes.data() : "";
        if (sqlite3_bind_blob64(stmt_, index, data, bytes.size(), lifetime) != SQLITE_OK) fail(db_, "bind");
        return *this;
    }

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Resets a statement however its use ends, so it holds no read snapshot.
class Use {
public:
    // Holds a reference only; the statement must outlive the Use.
    explicit Use(Statement& s) : s_(s) {}
    ~Use() { s_.reset(); }
    Statement* operator->() { return &s_; }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
private:
    Statement& s_;
};

// For example, key P gives P followed by 0xff. Used as the exclusive upper bound of P's subtree.
std::string subtree_end(std::string key) {
    key += key::kSubtreeEnd;
    return key;
}

// An $ORDER scan kept open inside a transaction, so that a walk over siblings
// steps the cursor instead of seeking again for every subscript.
class Walk {
public:
    Walk(sqlite3* db, const char* sql, bool forward) : scan_(db, sql), forward_(forward) {}

    // Resets the scan, dropping its snapshot; the next call to next seeks again.
    void close() {
        scan_.reset();
        open_ = false;
    }

    // The next sibling; "" when there is none. Valid until the next call.
    const std::string& next(std::string_view global, const Subscripts& subs) {
        // The cursor can simply step on only when the call asks for the sibling after the one last
        // returned under the same global and parent. For example, after ^g(1,"") returned "a",
        // ^g(1,"a") continues the scan.
        const bool continues = open_ && subs.back() == last_subscript_ && global == global_ &&
                               std::equal(subs.begin(), subs.end() - 1, prefix_.begin(), prefix_.end());
        std::optional<std::string_view> row;
        if (continues) {
            row = step();
            // A row inside the last sibling's subtree: seeking past it beats stepping through it.
            if (row && row->starts_with(node_)) row = seek(false);
        } else {
            // Any other call rebuilds the parent key and the key of the given sibling and seeks
            // afresh.
            remember_parent(global, subs);
            node_.assign(parent_);
            key::append_subscript(node_, subs.back());
            // An empty subscript asks for the first sibling (forward) or the last (backward).
            row = seek(subs.back().empty());
        }
        // No row means there is no further sibling: the scan is closed and "" is returned.
        if (!row) {
            close();
            last_subscript_.clear();
            return last_subscript_;
        }
        // The row may lie deep in a sibling's subtree. Only its first subscript after the parent
        // key is decoded, which names the sibling. node_ becomes that sibling's key, used by the
        // next call to notice rows inside it.
        std::size_t pos = parent_.size();
        key::decode_subscript_into(last_subscript_, *row, pos);
        // Siblings' keys are mostly of one length: the room is there, only the bytes change.
        node_.resize(pos);
        std::memcpy(node_.data(), row->data(), pos);
        return last_subscript_;
    }

private:
    void remember_parent(std::string_view global, const Subscripts& subs) {
        global_.assign(global);
        prefix_.assign(subs.begin(), subs.end() - 1);
        parent_.clear();
        key::append_name(parent_, global);
        for (const auto& s : prefix_) key::append_subscript(parent_, s);
    }

    std::optional<std::string_view> step() {
        if (!scan_.step()) return std::nullopt;
        return scan_.column(0);
    }

    // Forward binds key >= low_ and key < high_: everything after the node's subtree, up to the
    // end of the parent's subtree. Backward binds key > parent and key < node: the last such row
    // belongs to the previous sibling or its subtree, so no skipping is needed going back.
    std::optional<std::string_view> seek(bool from_edge) {
        scan_.reset();
        if (forward_) {
            // Past the node's own subtree; for "" that is before the first sibling.
            low_.assign(node_) += key::kSubtreeEnd;
            high_.assign(parent_) += key::kSubtreeEnd;
        } else {
            low_.assign(parent_);
            if (from_edge) {
                high_.assign(parent_) += key::kSubtreeEnd;
            } else {
                high_.assign(node_);
            }
        }
        // Static binding is sound because low_ and high_ are members left unchanged until the scan
        // is reset.
        scan_.bind_static(1, low_).bind_static(2, high_);
        open_ = true;
        return step();
    }

    Statement scan_;
    bool forward_;
    bool open_ = false;
    std::string low_, high_;  // bound to the scan while it is open
    // Where the scan stands: the parent's name, subscripts and key, and the last sibling returned.
    std::string global_;
    Subscripts prefix_;
    std::string parent_;
    std::string last_subscript_;
    std::string node_;
};

class SqliteConnection final : public Connection {
public:
    // WAL journalling and full syncing are set and the table is created before the statements are
    // prepared, since preparing needs the table. On failure the statements are finalized before
    // the handle is closed.
    SqliteConnection(const std::filesystem::path& file, Users users) : file_(file), db_(open_database(file, users)) {
        try {
            exec("PRAGMA journal_mode=WAL");
            exec("PRAGMA synchronous=FULL");
            exec(kSchema);
            prepare();
        } catch (...) {
            statements_.reset();
            sqlite3_close_v2(db_);
            throw;
        }
    }

    // An open transaction is rolled back. The statements are finalized before the close so that
    // the connection really closes.
    ~SqliteConnection() override {
        if (in_transaction()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        statements_.reset();
        sqlite3_close_v2(db_);
    }

    // The bytes bound are kept until the statement is reset (Use), so SQLite need not copy them.
    std::optional<std::string> get(std::string_view global, const Subscripts& subs) override {
        const std::string node = key::encode(global, subs);
        Use q(s().get);
        if (!q->bind_static(1, node).step()) return std::nullopt;
        return std::string(q->column(0));
    }

    void set(std::string_view global, const Subscripts& subs, std::string_view value) override {
        const std::string node = key::encode(global, subs);
        // A write under an open scan or walk would change the rows they step over, so a running
        // scan makes the write throw, and the walks are closed.
        no_scan();
        close_walks();
        Use q(s().set);
        q->bind_static(1, node).bind_static(2, value).step();
    }

    // Deletes the node and every row of its subtree: keys from node up to node plus 0xff.
    void kill(std::string_view global, const Subscripts& subs) override {
        const std::string node = key::encode(global, subs);
        const std::string end = subtree_end(node);
        no_scan();
        close_walks();
        Use q(s().kill);
        q->bind_static(1, node).bind_static(2, end).step();
    }

    // Derived from at most the first two rows of the subtree. No row gives 0. A first row other
    // than the node's own means descendants only, giving 10. Otherwise the node has a value,
    // giving 1, or 11 when a second row exists.
    int data(std::string_view global, const Subscripts& subs) override {
        const std::string node = key::encode(global, subs);
        const std::string end = subtree_end(node);
        Use q(s().first_two);
        q->bind_static(1, node).bind_static(2, end);
        if (!q->step()) return 0;
        if (q->column(0) != node) return 10;
        return q->step() ? 11 : 1;
    }

    std::string order(std::string_view global, const Subscripts& subs, int direction) override {
        if (subs.empty()) throw StoreError("$ORDER needs a subscript");
        // A direction of zero counts as forward.
        Walk& w = direction >= 0 ? s().forward : s().backward;
        try {
            std::string subscript = w.next(global, subs);
            // Outside a transaction a scan left open would pin an old snapshot.
            if (!in_transaction()) w.close();
            return subscript;
        } catch (...) {
            w.close();
            throw;
        }
    }

    // Forward, the terminator 0x00 becomes 0x01, so the first key at or after it belongs to the
    // next global. An empty name starts from the first key of all. Backward finds the last key
    // before the name and its terminator. The name is the key's bytes before its first 0.
    std::string order_global(std::string_view global, int direction) override {
        std::string key;
        if (direction >= 0) {
            std::string after;
            if (!global.empty()) {
                key::append_name(after, global);
                after.back() = '\x01';  // past every key of this global
            }
            Use q(s().first_from);
            if (!q->bind(1, after).step()) return {};
            key = q->column(0);
        } else if (global.empty()) {
            Use q(s().last);
            if (!q->step()) return {};
            key = q->column(0);
        } else {
            std::string before;
            key::append_name(before, global);
            Use q(s().last_before);
            if (!q->bind(1, before).step()) return {};
            key = q->column(0);
        }
        return key.substr(0, key.find('\0'));
    }

    // Hands visit each child's subscript in order, with the child's value when the row is the
    // child's own node. A false return from visit stops the listing. listing_ forbids a nested
    // listing and any write while visit runs.
    void each_child(std::string_view global, const Subscripts& parent, const VisitChild& visit) override {
        if (listing_) throw StoreError("children are already being listed on this connection");
        // Outside a transaction the seeks past subtrees would each see their own snapshot.
        std::optional<Transaction> snapshot;
        if (!in_transaction()) snapshot.emplace(*this, false);
        const std::string node = key::encode(global, parent);
        std::string low = node;
        const std::string high = subtree_end(node);
        std::string subscript, child_node;
        {
            listing_ = true;
            struct Done {
                bool& flag;
                ~Done() { flag = false; }
            } done{listing_};
            Use q(s().children);
            q->bind_static(1, low).bind_static(2, high);
            bool row = q->step();
            while (row) {
                const std::string_view k = q->column(0);
                std::size_t pos = node.size();
                key::decode_subscript_into(subscript, k, pos);
                // The child's own key, used to recognise rows in its subtree.
                child_node.assign(k.substr(0, pos));
                if (!visit(subscript, pos == k.size() ? std::optional(q->column(1)) : std::nullopt)) break;
                // A row inside this child's subtree: a few are stepped over (a record's one or
                // two sub-nodes), a larger subtree is left by a seek past its end.
                row = q->step();
                // The children statement is bound as key > ?1, so the reseek below starts after
                // the child's whole subtree.
                for (int stepped = 0; row && stepped < 4 && q->column(0).starts_with(child_node); ++stepped)
                    row = q->step();
                if (row && q->column(0).starts_with(child_node)) {
                    q->reset();
                    low.assign(child_node) += key::kSubtreeEnd;
                    q->bind_static(1, low).bind_static(2, high);
                    row = q->step();
                }
            }
        }
        if (snapshot) snapshot->commit();
    }

    void scan(std::string_view global, const Subscripts& parent, std::string_view first, std::string_view last,
              const Visit& visit) override {
        scan_in(s().scan, global, parent, first, last, visit);
    }

    void scan_back(std::string_view global, const Subscripts& parent, std::string_view first, std::string_view last,
                   const Visit& visit) override {
        scan_in(s().scan_back, global, parent, first, last, visit);
    }

    // Depth counts the subscripts below the parent: the parent's own row is depth 0, and a row two
    // levels down is depth 2.
    void scan_values(std::string_view global, const Subscripts& parent, const VisitValue& visit) override {
        range_scan(s().scan, global, parent, "", "", [&](std::size_t node_size, std::string_view k, std::string_view value) {
            std::size_t pos = node_size, depth = 0;
            for (; pos < k.size(); ++depth) key::skip_subscript(k, pos);
            return visit(depth, value);
        });
    }

    // Hands visit the key bytes after the parent's key, still encoded.
    void scan_keys(std::string_view global, const Subscripts& parent, std::string_view first, std::string_view last,
                   const VisitKey& visit) override {
        range_scan(s().scan, global, parent, first, last, [&](std::size_t node_size, std::string_view k, std::string_view value) {
            return visit(k.substr(node_size), value);
        });
    }

    void scan_in(Statement& statement, std::string_view global, const Subscripts& parent, std::string_view first,
                 std::string_view last, const Visit& visit) {
        // Kept across rows so that its strings' room is used again. The resize below drops
        // subscripts left over from a deeper row.
        Subscripts below;
        range_scan(statement, global, parent, first, last, [&](std::size_t node_size, std::string_view k, std::string_view value) {
            std::size_t pos = node_size, depth = 0;
            for (; pos < k.size(); ++depth) {
                if (depth == below.size()) below.emplace_back();
                key::decode_subscript_into(below[depth], k, pos);
            }
            below.resize(depth);
            return visit(below, value);
        });
    }

    // The rows of the parent's subtree, bounded as scan bounds them, each handed to each(the size of
    // the parent's key, the row's key, its value) in one snapshot.
    template <class Each>
    void range_scan(Statement& statement, std::string_view global, const Subscripts& parent, std::string_view first,
                    std::string_view last, Each&& each) {
        // low is the parent key plus first, when first is given; otherwise the parent's own row is
        // included. high is the parent key plus last plus 0xff, so last's whole subtree is
        // included. With last empty, the bound is the end of the parent's subtree.
        if (scanning_) throw StoreError("a scan is already running on this connection");
        std::optional<Transaction> snapshot;
        if (!in_transaction()) snapshot.emplace(*this, false);
        const std::string node = key::encode(global, parent);
        std::string low = node, high = node;
        if (!first.empty()) key::append_subscript(low, first);
        if (!last.empty()) key::append_subscript(high, last);
        high += key::kSubtreeEnd;
        {
            scanning_ = true;
            struct Done {
                bool& flag;
                ~Done() { flag = false; }
            } done{scanning_};
            Use q(statement);
            q->bind_static(1, low).bind_static(2, high);
            while (q->step())
                if (!each(node.size(), q->column(0), q->column(1))) break;
        }
        if (snapshot) snapshot->commit();
    }

    // A write transaction begins with BEGIN IMMEDIATE, taking the write lock at once; a read
    // transaction uses a plain deferred BEGIN.
    void begin(bool write) override {
        if (in_transaction()) throw StoreError("a transaction is already open");
        close_walks();
        Use q(write ? s().begin_write : s().begin_read);
        q->step();
    }

    void commit() override {
        if (!in_transaction()) throw StoreError("no transaction is open");
        close_walks();
        Use q(s().commit);
        q->step();
    }

    void rollback() override {
        // An error may already have rolled the transaction back.
        close_walks();
        if (!in_transaction()) return;
        Use q(s().rollback);
        q->step();
    }

    // SQLite leaves autocommit mode exactly while a transaction is open.
    bool in_transaction() const override { return sqlite3_get_autocommit(db_) == 0; }
    std::filesystem::path file() const override { return file_; }

    // data_version changes with the commits of other connections, total_changes with every
    // row this one writes.
    std::pair<std::int64_t, std::int64_t> change_mark() override {
        // Returns this connection's data_version together with its total_changes.
        Use q(s().data_version);
        q->step();
        return {q->integer(0), sqlite3_total_changes64(db_)};
    }

private:
    // Every statement is prepared in the constructor, and all are destroyed together before the
    // database handle closes.
    struct Statements {
        explicit Statements(sqlite3* db)
            : get(db, "SELECT value FROM globals WHERE key = ?1"),
              set(db, "INSERT OR REPLACE INTO globals (key, value) VALUES (?1, ?2)"),
              kill(db, "DELETE FROM globals WHERE key >= ?1 AND key < ?2"),
              first_two(db, "SELECT key FROM globals WHERE key >= ?1 AND key < ?2 ORDER BY key LIMIT 2"),
              first_from(db, "SELECT key FROM globals WHERE key >= ?1 ORDER BY key LIMIT 1"),
              last_before(db, "SELECT key FROM globals WHERE key < ?1 ORDER BY key DESC LIMIT 1"),
              last(db, "SELECT key FROM globals ORDER BY key DESC LIMIT 1"),
              children(db, "SELECT key, value FROM globals WHERE key > ?1 AND key < ?2 ORDER BY key"),
              scan(db, "SELECT key, value FROM globals WHERE key >= ?1 AND key < ?2 ORDER BY key"),
              scan_back(db, "SELECT key, value FROM globals WHERE key >= ?1 AND key < ?2 ORDER BY key DESC"),
              begin_read(db, "BEGIN"),
              begin_write(db, "BEGIN IMMEDIATE"),
              commit(db, "COMMIT"),
              rollback(db, "ROLLBACK"),
              data_version(db, "PRAGMA data_version"),
              forward(db, "SELECT key FROM globals WHERE key >= ?1 AND key < ?2 ORDER BY key", true),
              backward(db, "SELECT key FROM globals WHERE key > ?1 AND key < ?2 ORDER BY key DESC", false) {}
        Statement get, set, kill, first_two, first_from, last_before, last, children, scan, scan_back;
        Statement begin_read, begin_write, commit, rollback, data_version;
        Walk forward, backward;
    };

    // A write under a running scan would change the rows it steps over.
    void no_scan() const {
        if (scanning_ || listing_) throw StoreError("no write while a scan is running");
    }

    void close_walks() {
        s().forward.close();
        s().backward.close();
    }

    // SQLITE_OPEN_NOMUTEX drops SQLite's per-connection mutex, so one connection must never be
    // used by two threads at once.
    static sqlite3* open_database(const std::filesystem::path& file, Users users) {
        sqlite3* db = nullptr;
        // "unix-excl" keeps the WAL index in this process's memory: a transaction then takes and
        // drops no file lock, which every call would otherwise pay for in system calls.
        const char* vfs = users == Users::this_process ? "unix-excl" : nullptr;
        const int rc = sqlite3_open_v2(file.c_str(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, vfs);
        if (rc != SQLITE_OK) {
            // A failed open can still return a handle that carries the message. It must be closed
            // as well.
            const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            sqlite3_close_v2(db);
            throw StoreError("cannot open " + file.string() + ": " + message);
        }
        // Turns on extended result codes for this connection.
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        return db;
    }

    void exec(const char* sql) {
        char* error = nullptr;
        // Takes SQLite's own error text when it has one, and frees it after copying.
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : sqlite3_errmsg(db_);
            sqlite3_free(error);
            throw StoreError(std::string(sql) + ": " + message);
        }
    }

    void prepare() { statements_ = std::make_unique<Statements>(db_); }
    Statements& s() { return *statements_; }

    std::filesystem::path file_;
    sqlite3* db_;
    std::unique_ptr<Statements> statements_;
    bool scanning_ = false;
    bool listing_ = false;  // each_child holds its statement
};

}  // namespace

std::unique_ptr<Connection> Connection::open(const std::filesystem::path& file, Users users) {
    return std::make_unique<SqliteConnection>(file, users);
}

// Collects each_child's results into owned copies, since the views handed to the visitor do not
// outlive the step.
std::vector<Child> Connection::children(std::string_view global, const Subscripts& parent) {
    std::vector<Child> out;
    each_child(global, parent, [&](std::string_view subscript, std::optional<std::string_view> value) {
        out.push_back({std::string(subscript), value ? std::optional<std::string>(*value) : std::nullopt});
        return true;
    });
    return out;
}

}  // namespace orbisk::store
