// Applies a WindowAppearance to a GTK window; other widgets are left untouched.
#pragma once

#include "Decorator.hpp"
#include "WindowAppearance.hpp"

namespace quorvel::src::Decorators {

class WindowDecorator : public Decorator {
public:
    // The appearance when it is a WindowAppearance, else null.
    Appearances::WindowAppearance* get_windowappearance() const;
    void decorate_widget(GtkWidget* widget, PictureCache* pictures = nullptr) override;
};

}  // namespace quorvel::src::Decorators
