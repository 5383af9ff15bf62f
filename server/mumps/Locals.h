#pragma once
// A session's local variables, each a tree of subscripted nodes in M collation.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbisk::mumps {

using Subscripts = std::vector<std::string>;

class Locals {
public:
    std::optional<std::string> get(std::string_view name, const Subscripts& subs = {}) const;
    void set(std::string_view name, const Subscripts& subs, std::string value);
    void set(std::string_view name, std::string value) { set(name, {}, std::move(value)); }
    // The node and its subtree.
    void kill(std::string_view name, const Subscripts& subs = {});
    void kill_all();
    // $DATA: 0, 1, 10, 11.
    int data(std::string_view name, const Subscripts& subs = {}) const;
    // $ORDER on the last subscript (subs must not be empty); "" when there is no sibling.
    std::string order(std::string_view name, const Subscripts& subs, int direction) const;

private:
    struct Collation {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };
    struct Node {
        std::optional<std::string> value;
        std::map<std::string, Node, Collation> children;
        bool empty() const { return !value && children.empty(); }
    };
    const Node* find(std::string_view name, const Subscripts& subs) const;

    std::map<std::string, Node, std::less<>> variables_;
};

}  // namespace orbisk::mumps
