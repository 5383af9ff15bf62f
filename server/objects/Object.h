#pragma once
// One object of a class, as a session holds it: its id (empty until its first save), its
// property values as M strings, and what its next save must store.

#include "Class.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orbisk::objects {

class Object {
public:
    Object(const ClassDef& definition, std::string id, std::vector<std::string> values)
        : class_(&definition), id_(std::move(id)), values_(std::move(values)) {}

    const ClassDef& class_def() const { return *class_; }
    const std::string& id() const { return id_; }
    bool stored() const { return !id_.empty(); }
    wire::Handle handle() const { return handle_; }

    // Raise ObjectError unknown_property. set keeps the value until the next save.
    const std::string& get(std::string_view property) const;
    void set(std::string_view property, std::string value);
    bool changed() const { return changed_; }
    // Every property's value, by property index.
    const std::vector<std::string>& values() const { return values_; }
    // As a relationship member inserted and not yet stored: its key.
    const std::string& key() const { return key_; }

private:
    friend class ObjectSession;

    struct Inserted {
        std::size_t relationship;  // index in the class's relationships
        std::shared_ptr<Object> member;
    };

    std::size_t index_of(std::string_view property) const;

    const ClassDef* class_;
    wire::Handle handle_ = 0;
    std::string id_;
    std::vector<std::string> values_;  // by property index
    bool changed_ = false;
    // As a member inserted into a parent and not yet stored with it.
    std::string key_;
    std::weak_ptr<Object> parent_;
    // As a parent: members inserted since its last save.
    std::vector<Inserted> inserted_;
};

}  // namespace orbisk::objects
