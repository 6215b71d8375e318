// Applies a LabelAppearance to a GTK label: picture, font, requested size and colours.
#pragma once

#include "Decorator.hpp"
#include "LabelAppearance.hpp"

namespace quorvel::src::Decorators {

class LabelDecorator : public Decorator {
public:
    // The appearance when it is a LabelAppearance, else null.
    Appearances::LabelAppearance* get_labelappearance() const;
    void decorate_widget(GtkWidget* widget, PictureCache* pictures = nullptr) override;
};

}  // namespace quorvel::src::Decorators
