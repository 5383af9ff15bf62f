#include "Stored.h"

#include "server/mumps/Evaluator.h"
#include "server/store/Key.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace orbisk::objects {
namespace {

store::Subscripts below(store::Subscripts node, const Field& field) {
    node.insert(node.end(), field.below.begin(), field.below.end());
    return node;
}

// The class's stored nodes by the bytes of their keys below the object's node: a scan's nodes
// are told apart by their keys as they come, without decoding a subscript.
class NodeKeys {
public:
    explicit NodeKeys(const ClassDef& c) : c_(c) {
        keys_.reserve(c.stored_nodes.size());
        for (const StoredNode& n : c.stored_nodes) {
            std::string& k = keys_.emplace_back();
            for (const std::string& s : n.below) store::key::append_subscript(k, s);
        }
    }
    // The node at these key bytes, or null when no property lies there.
    const StoredNode* find(std::string_view below) const {
        for (std::size_t i = 0; i < keys_.size(); ++i)
            if (keys_[i] == below) return &c_.stored_nodes[i];
        return nullptr;
    }

private:
    const ClassDef& c_;
    std::vector<std::string> keys_;
};

// The properties of one node, its value split once at the delimiter: the pieces come in order,
// and each piece is looked at once.
void take_node(const ClassDef& c, const StoredNode& n, std::string_view value, std::vector<std::string>& values,
               const std::vector<bool>* only = nullptr) {
    const std::string_view d = c.delimiter;
    // Where the piece that begins at `from` ends. The delimiters are one character: looked for
    // byte by byte, as the pieces are short.
    auto end_of = [&](std::size_t from) {
        if (d.size() == 1) {
            while (from < value.size() && value[from] != d[0]) ++from;
            return from;
        }
        const std::size_t at = value.find(d, from);
        return at == std::string_view::npos ? value.size() : at;
    };
    int at = 1;               // the piece that begins at start
    std::size_t start = 0;
    bool past_end = false;    // the value has no piece after the one read last
    int last = 0;             // the piece read last, and its text: two properties of one piece read it once
    std::string_view last_text;
    for (const auto& [piece, index] : n.pieces) {
        if (only && !(*only)[index]) continue;
        std::string& out = values[index];
        if (piece == 0) {
            out.assign(value);
            continue;
        }
        if (piece == last) {
            out.assign(last_text);
            continue;
        }
        while (!past_end && at < piece && !d.empty()) {
            const std::size_t end = end_of(start);
            if (end == value.size()) past_end = true;
            else start = end + d.size(), ++at;
        }
        if (past_end || at != piece || d.empty()) {
            out.clear();
            continue;
        }
        const std::size_t end = end_of(start);
        last = piece;
        last_text = value.substr(start, end - start);
        out.assign(last_text);
        if (end == value.size()) past_end = true;
        else start = end + d.size(), ++at;
    }
}

}  // namespace

// One range scan of the object's subtree: each node that holds properties is split once.
std::optional<Object> read_stored(store::Connection& store, const ClassDef& c, std::string_view id) {
    if (!c.has_objects() || id.empty()) return std::nullopt;
    const NodeKeys nodes(c);
    std::vector<std::string> values(c.properties.size());
    bool stored = false;
    std::size_t seen = 0;
    store.scan_keys(c.global, c.node(id), {}, {}, [&](std::string_view below, std::string_view value) {
        stored = true;
        if (const StoredNode* n = nodes.find(below)) {
            take_node(c, *n, value, values);
            if (++seen == c.stored_nodes.size()) return false;
        }
        return true;
    });
    if (!stored) return std::nullopt;
    return Object(c, std::string(id), std::move(values));
}

// A member begins where the first subscript of a key differs from the one before: its key is
// decoded then, once; the nodes below it are found by their bytes.
std::vector<std::pair<std::string, Object>> read_stored_members(store::Connection& store, const ClassDef& member,
                                                                std::string_view parent_id, std::string_view first,
                                                                std::string_view last, const std::vector<bool>* only) {
    std::vector<std::pair<std::string, Object>> out;
    if (!member.has_objects() || parent_id.empty()) return out;
    if (only && only->size() != member.properties.size()) throw std::logic_error("read_stored_members: wrong mask");
    const std::string prefix = std::string(parent_id) + "||";
    store::Subscripts under = member.node(prefix);
    under.pop_back();
    const NodeKeys nodes(member);
    std::vector<std::string> values;
    std::string key, key_bytes;
    bool open = false;
    auto flush = [&] {
        if (open) out.emplace_back(key, Object(member, prefix + key, std::move(values)));
    };
    store.scan_keys(member.global, under, first, last, [&](std::string_view below, std::string_view value) {
        if (below.empty()) return true;  // the parent's own node, read when no bounds are given
        std::size_t end = 0;
        store::key::skip_subscript(below, end);
        if (!open || below.substr(0, end) != key_bytes) {
            flush();
            open = true;
            key_bytes.assign(below.substr(0, end));
            std::size_t at = 0;
            store::key::decode_subscript_into(key, below, at);
            values.assign(member.properties.size(), std::string());
        }
        if (const StoredNode* n = nodes.find(below.substr(end))) take_node(member, *n, value, values, only);
        return true;
    });
    flush();
    return out;
}

Object fresh_object(const ClassDef& c, std::string id) {
    return Object(c, std::move(id), std::vector<std::string>(c.properties.size()));
}

void write_stored(store::Connection& store, const Object& o) {
    const ClassDef& c = o.class_def();
    const store::Subscripts node = c.node(o.id());
    // Each node as stored (none when it is not) and as it is to be written.
    struct Node {
        std::optional<std::string> stored;
        std::string value;
    };
    std::map<store::Subscripts, Node> nodes;
    auto node_value = [&](const store::Subscripts& subs) -> std::string& {
        auto at = nodes.find(subs);
        if (at == nodes.end()) {
            std::optional<std::string> stored = store.get(c.global, subs);
            std::string value = stored.value_or("");
            at = nodes.emplace(subs, Node{std::move(stored), std::move(value)}).first;
        }
        return at->second.value;
    };
    node_value(node);
    const std::vector<std::string>& values = o.values();
    for (std::size_t i = 0; i < c.properties.size(); ++i) {
        const Field& f = c.properties[i].field;
        std::string& value = node_value(below(node, f));
        value = f.piece ? mumps::detail::set_piece(value, c.delimiter, f.piece, f.piece, values[i]) : values[i];
    }
    // A node that holds what it held stays as it is: a save of an unchanged header writes nothing.
    for (const auto& [subs, n] : nodes)
        if (n.stored != n.value) store.set(c.global, subs, n.value);
}

}  // namespace orbisk::objects
