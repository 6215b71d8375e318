/*
 * Passes the fields of an EventBoxAppearance to the shared decorate_surface steps.
 */
#include "EventBoxDecorator.hpp"

#include "Support.hpp"

namespace quorvel::src::Decorators {

Appearances::EventBoxAppearance* EventBoxDecorator::get_eventboxappearance() const {
    return dynamic_cast<Appearances::EventBoxAppearance*>(get_appearance());
}

void EventBoxDecorator::decorate_widget(GtkWidget* widget, PictureCache* pictures) {
    QV_RETURN_IF_FAIL("decorate_widget", widget != NULL);
    // The cast gives null for a missing record as well as for one of another kind; both leave the
    // widget untouched.
    auto* a = get_eventboxappearance();
    if (!a) return;
    decorate_surface(widget, "eventboxappearance", a->get_image(), a->get_font(),
                     a->get_background(), a->get_foreground(), pictures);
}

}  // namespace quorvel::src::Decorators
