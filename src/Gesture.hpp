// A named, ordered sequence of board cells.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "GesturePoint.hpp"

namespace quorvel::src {

class Gesture {
public:
    Gesture() = default;

    const char* get_name() const;
    void set_name(const char* name);
    // The cells in drawing order, lent (null until set).
    GesturePointList* get_points() const { return points_.get(); }
    void set_points(std::shared_ptr<GesturePointList> points) { points_ = std::move(points); }

private:
    std::optional<std::string> name_;
    std::shared_ptr<GesturePointList> points_;
};

}  // namespace quorvel::src
