/*
 * Stores each local variable as a tree of nodes keyed by subscript, with siblings ordered by
 * store::collate so walks follow the same order as globals. find descends one map level per
 * subscript and is shared by get, data and order. set creates missing levels on the way down. kill
 * removes the target and then prunes the ancestors it leaves with neither value nor children, so
 * no branch is left hollow for data or order to report.
 */
#include "Locals.h"

#include "server/store/Store.h"

namespace orbisk::mumps {

bool Locals::Collation::operator()(std::string_view a, std::string_view b) const {
    return store::collate(a, b) < 0;
}

const Locals::Node* Locals::find(std::string_view name, const Subscripts& subs) const {
    // A variable that was never set, or was killed, is simply absent from variables_, which is
    // what makes every lookup through find return null for it.
    auto var = variables_.find(name);
    if (var == variables_.end()) return nullptr;
    const Node* node = &var->second;
    for (const std::string& sub : subs) {
        auto child = node->children.find(sub);
        if (child == node->children.end()) return nullptr;
        node = &child->second;
    }
    return node;
}

std::optional<std::string> Locals::get(std::string_view name, const Subscripts& subs) const {
    const Node* node = find(name, subs);
    return node ? node->value : std::nullopt;
}

void Locals::set(std::string_view name, const Subscripts& subs, std::string value) {
    auto var = variables_.find(name);
    // Only set creates a variable's root entry.
    if (var == variables_.end()) var = variables_.emplace(std::string(name), Node{}).first;
    Node* node = &var->second;
    // operator[] creates each missing level on the way down, so intermediate nodes exist without
    // values but always with a child.
    for (const std::string& sub : subs) node = &node->children[sub];
    node->value = std::move(value);
}

void Locals::kill(std::string_view name, const Subscripts& subs) {
    auto var = variables_.find(name);
    if (var == variables_.end()) return;
    if (subs.empty()) {
        variables_.erase(var);
        return;
    }
    // Walk down remembering the path, so that emptied parents disappear too.
    std::vector<std::pair<Node*, std::string_view>> path;
    Node* node = &var->second;
    for (const std::string& sub : subs) {
        auto child = node->children.find(sub);
        if (child == node->children.end()) return;
        path.emplace_back(node, sub);
        node = &child->second;
    }
    // The first step up erases the target node and its subtree outright. Each ancestor link is
    // then erased only if that removal left the child with neither value nor children.
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        auto child = it->first->children.find(it->second);
        if (it == path.rbegin() || child->second.empty()) it->first->children.erase(child);
    }
    // A root left empty is removed, so $DATA on the bare name then reads 0.
    if (var->second.empty()) variables_.erase(var);
}

void Locals::kill_all() { variables_.clear(); }

int Locals::data(std::string_view name, const Subscripts& subs) const {
    const Node* node = find(name, subs);
    if (!node) return 0;
    // Example: a node with a value and at least one child gives 1 + 10 = 11.
    return (node->value ? 1 : 0) + (node->children.empty() ? 0 : 10);
}

std::string Locals::order(std::string_view name, const Subscripts& subs, int direction) const {
    if (subs.empty()) return "";
    // The siblings are the children of the node one level up, so the last subscript is dropped to
    // find that parent.
    const Subscripts parent_subs(subs.begin(), subs.end() - 1);
    const Node* parent = find(name, parent_subs);
    if (!parent || parent->children.empty()) return "";
    const auto& children = parent->children;
    const std::string& from = subs.back();
    if (direction > 0) {
        // An empty last subscript means start from the edge. Otherwise upper_bound finds the first
        // sibling strictly after from in collation order.
        auto it = from.empty() ? children.begin() : children.upper_bound(from);
        return it == children.end() ? "" : it->first;
    }
    // Going backwards, lower_bound followed by prev gives the last sibling strictly before from,
    // or "" when from is at or before the first sibling.
    auto it = from.empty() ? children.end() : children.lower_bound(from);
    return it == children.begin() ? "" : std::prev(it)->first;
}

}  // namespace orbisk::mumps
