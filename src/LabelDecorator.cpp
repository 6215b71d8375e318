/*
 * Applies a label record in one pass, with the font and colours gathered into a single style
 * update.
 */
#include "LabelDecorator.hpp"

#include "GObjectRef.hpp"
#include "Support.hpp"

namespace quorvel::src::Decorators {

Appearances::LabelAppearance* LabelDecorator::get_labelappearance() const {
    return dynamic_cast<Appearances::LabelAppearance*>(get_appearance());
}

void LabelDecorator::decorate_widget(GtkWidget* widget, PictureCache* pictures) {
    QV_RETURN_IF_FAIL("decorate_widget", widget != NULL);
    // Widgets of other kinds are left alone without a warning.
    if (!GTK_IS_LABEL(widget)) return;
    auto* a = get_labelappearance();
    if (!a) return;
    // Must be declared before changes: locals are destroyed in reverse order, so the widget stays
    // referenced until the StyleChanges destructor has applied the style to it.
    auto hold = GObjectRef<GtkWidget>::hold(widget);
    StyleChanges changes(widget);
    if (a->get_image()) set_window_backgroud_image(widget, a->get_image(), pictures);
    if (a->get_font()) modify_font(widget, a->get_font(), &changes);
    gtk_widget_set_size_request(widget, a->get_width(), a->get_height());
    if (a->get_background()) modify_bg(widget, a->get_background(), &changes);
    if (a->get_foreground()) modify_fg(widget, a->get_foreground(), &changes);
}

}  // namespace quorvel::src::Decorators
