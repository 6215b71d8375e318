// How one widget of the lock window looks. The three kinds (window, board area, label) derive
// from this base, which adds two names and a by-name setter.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::src::Appearances {

class Appearance {
public:
    Appearance() = default;
    virtual ~Appearance() = default;
    Appearance(const Appearance&) = delete;
    Appearance& operator=(const Appearance&) = delete;

    const char* get_objectid() const;
    void set_objectid(const char* value);
    const char* get_objectclass() const;
    void set_objectclass(const char* value);
    Appearance* get_children() const { return children_.get(); }
    void set_children(std::shared_ptr<Appearance> children) { children_ = std::move(children); }

    // Sets a property named by its exact, case-sensitive name; unknown names are ignored.
    // The base knows "objectid" and "objectclass".
    virtual void set_property_value(const char* property, const char* value);

private:
    std::optional<std::string> objectid_;
    std::optional<std::string> objectclass_;
    std::shared_ptr<Appearance> children_;
};

using AppearanceList = std::vector<std::shared_ptr<Appearance>>;

// A string property of a record: lent as a C string, stored as a private copy.
class StringProperty {
public:
    explicit StringProperty(const char* initial = nullptr);
    const char* get() const;
    void set(const char* value);

private:
    std::optional<std::string> value_;
};

}  // namespace quorvel::src::Appearances
