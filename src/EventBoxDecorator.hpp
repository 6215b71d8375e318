// Applies an EventBoxAppearance to the board area (any widget is accepted).
#pragma once

#include "Decorator.hpp"
#include "EventBoxAppearance.hpp"

namespace quorvel::src::Decorators {

class EventBoxDecorator : public Decorator {
public:
    // The appearance when it is an EventBoxAppearance, else null.
    Appearances::EventBoxAppearance* get_eventboxappearance() const;
    void decorate_widget(GtkWidget* widget, PictureCache* pictures = nullptr) override;
};

}  // namespace quorvel::src::Decorators
