#include "Stored.h"

#include "server/mumps/Evaluator.h"

#include <map>

namespace orbisk::objects {
namespace {

store::Subscripts below(store::Subscripts node, const Field& field) {
    node.insert(node.end(), field.below.begin(), field.below.end());
    return node;
}

}  // namespace

std::optional<Object> read_stored(store::Connection& store, const ClassDef& c, std::string_view id) {
    if (!c.has_objects() || id.empty()) return std::nullopt;
    const store::Subscripts node = c.node(id);
    if (store.data(c.global, node) == 0) return std::nullopt;
    std::map<store::Subscripts, std::string> nodes;
    std::vector<std::string> values;
    values.reserve(c.properties.size());
    for (const PropertyDef& p : c.properties) {
        const store::Subscripts subs = below(node, p.field);
        auto at = nodes.find(subs);
        if (at == nodes.end()) at = nodes.emplace(subs, store.get(c.global, subs).value_or("")).first;
        values.push_back(p.field.piece ? mumps::detail::piece(at->second, c.delimiter, p.field.piece, p.field.piece)
                                       : at->second);
    }
    return Object(c, std::string(id), std::move(values));
}

Object fresh_object(const ClassDef& c, std::string id) {
    return Object(c, std::move(id), std::vector<std::string>(c.properties.size()));
}

void write_stored(store::Connection& store, const Object& o) {
    const ClassDef& c = o.class_def();
    const store::Subscripts node = c.node(o.id());
    std::map<store::Subscripts, std::string> nodes;
    auto node_value = [&](const store::Subscripts& subs) -> std::string& {
        auto at = nodes.find(subs);
        if (at == nodes.end()) at = nodes.emplace(subs, store.get(c.global, subs).value_or("")).first;
        return at->second;
    };
    node_value(node);
    const std::vector<std::string>& values = o.values();
    for (std::size_t i = 0; i < c.properties.size(); ++i) {
        const Field& f = c.properties[i].field;
        std::string& value = node_value(below(node, f));
        value = f.piece ? mumps::detail::set_piece(value, c.delimiter, f.piece, f.piece, values[i]) : values[i];
    }
    for (const auto& [subs, value] : nodes) store.set(c.global, subs, value);
}

}  // namespace orbisk::objects
