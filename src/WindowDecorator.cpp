/*
 * Hands a window's appearance fields to decorate_surface, doing nothing for other widgets or
 * appearance types.
 */
#include "WindowDecorator.hpp"

#include "GObjectRef.hpp"
#include "Support.hpp"

namespace quorvel::src::Decorators {

Appearances::WindowAppearance* WindowDecorator::get_windowappearance() const {
    // Casting null gives null, so one check covers both an absent and a differently typed
    // appearance.
    return dynamic_cast<Appearances::WindowAppearance*>(get_appearance());
}

void WindowDecorator::decorate_widget(GtkWidget* widget, PictureCache* pictures) {
    QV_RETURN_IF_FAIL("decorate_widget", widget != NULL);
    if (!GTK_IS_WINDOW(widget)) return;
    auto* a = get_windowappearance();
    if (!a) return;
    // Held until return, so the widget outlasts decorate_surface.
    auto hold = GObjectRef<GtkWidget>::hold(widget);
    decorate_surface(widget, "windowappearance", a->get_image(), a->get_font(), a->get_background(),
                     a->get_foreground(), pictures);
}

}  // namespace quorvel::src::Decorators
