// Gestures, commands and board cells as data: their defaults, strings they own, and the
// ownership of the objects they hold.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "Command.hpp"
#include "Gesture.hpp"
#include "GestureImage.hpp"
#include "GesturePoint.hpp"

using namespace quorvel::src;

namespace {

// Checks who owns what in the model objects: strings are copied in, gestures and point lists are
// shared, and a cell holds a reference to its widget. String properties go through one common
// check, expect_owned_copy, which reaches each getter and setter through a StringProp built by
// PROP. Shared objects are watched through weak pointers and widgets through Finalized, neither of
// which keeps its object alive, so the tests can see the moment the last owner lets go.
struct StringProp {
    std::string name;
    std::function<const char*()> get;
    std::function<void(const char*)> set;
};

// The lambdas capture the object by reference, so it must outlive the StringProp. The name is
// pasted into get_ and set_, and the text "object.name" labels failures.
#define PROP(object, name)                                                                        \
    StringProp {                                                                                  \
#object "." #name,                                                                        \
            [&] { return (object).get_##name(); }, [&](const char* v) { (object).set_##name(v); } \
    }

void expect_owned_copy(const StringProp& p) {
    SCOPED_TRACE(p.name);
    const std::string text = "a caller's text long enough to live on the heap";
    {
        // The caller's buffer is overwritten and then freed, so a setter that merely kept the
        // pointer would be caught reading x's or dead memory.
        std::string callers = text;
        p.set(callers.c_str());
        callers.assign(callers.size(), 'x');
    }
    EXPECT_EQ(std::string(p.get() ? p.get() : "(null)"), text);
    // The argument is the property's own buffer: a setter that frees the old string before copying
    // would read freed memory here.
    p.set(p.get());
    EXPECT_EQ(std::string(p.get() ? p.get() : "(null)"), text);
    p.set(nullptr);
    EXPECT_EQ(p.get(), nullptr);
}

// Counts finalizations of a GObject.
struct Finalized {
    // The weak reference stores this object's address and is never withdrawn, so the watched
    // object has to go first; otherwise the callback would write into a Finalized that no longer
    // exists.
    explicit Finalized(gpointer object) {
        g_object_weak_ref(G_OBJECT(object), &Finalized::note, this);
    }
    static void note(gpointer self, GObject*) { static_cast<Finalized*>(self)->done = true; }
    bool done = false;
};

}  // namespace

// The plain fields: what a fresh object holds, and a value given read back unchanged.
TEST(Model, PlainFieldsStartAtTheirDefaultsAndKeepWhatTheyAreGiven) {
    using XY = std::pair<int32_t, int32_t>;
    // Turns a point into a pair, whose two numbers GoogleTest prints when a comparison fails.
    const auto xy = [](GesturePoint p) { return XY{p.x, p.y}; };
    EXPECT_EQ(xy(GesturePoint{}), XY(0, 0));
    EXPECT_EQ(xy(GesturePoint::new_gesturepoint(3, 0)), XY(3, 0)) << "column, then row";

    Command command;
    EXPECT_TRUE(command.get_quit());
    EXPECT_FALSE(command.get_hide());
    EXPECT_EQ(command.get_keep(), 0);
    EXPECT_EQ(command.get_command_name(), nullptr);
    EXPECT_EQ(command.get_exec(), nullptr);
    EXPECT_EQ(command.get_prompt(), nullptr);
    EXPECT_EQ(command.get_gesture(), nullptr);
    command.set_quit(false);
    command.set_hide(true);
    // A negative keep is stored as given, neither refused nor raised to 0.
    command.set_keep(-1);
    EXPECT_FALSE(command.get_quit());
    EXPECT_TRUE(command.get_hide());
    EXPECT_EQ(command.get_keep(), -1);

    Gesture gesture;
    EXPECT_EQ(gesture.get_name(), nullptr);
    EXPECT_EQ(gesture.get_points(), nullptr);

    GestureImage image;
    EXPECT_FALSE(image.get_active());
    EXPECT_EQ(image.get_image(), nullptr);
    struct PointField {
        const char* name;
        GesturePoint (GestureImage::*get)() const;
        void (GestureImage::*set)(GesturePoint);
        GesturePoint given;
    };
    // All rows use the same image, and each field is checked for (0, 0) before it is set. A setter
    // that also wrote to a later field would therefore fail at that field's first check.
    for (const PointField& f : {
             PointField{"gesture_point",
                        &GestureImage::get_gesture_point,
                        &GestureImage::set_gesture_point,
                        {1, 2}},
             PointField{
                 "location", &GestureImage::get_location, &GestureImage::set_location, {146, 254}},
             PointField{"conter_point",
                        &GestureImage::get_conter_point,
                        &GestureImage::set_conter_point,
                        {186, 294}},
         }) {
        EXPECT_EQ(xy((image.*f.get)()), XY(0, 0)) << f.name;
        (image.*f.set)(f.given);
        EXPECT_EQ(xy((image.*f.get)()), xy(f.given)) << f.name;
    }
}

TEST(Model, StringPropertiesOwnTheirCopy) {
    Command command;
    Gesture gesture;
    for (const auto& p : {PROP(command, command_name), PROP(command, exec), PROP(command, prompt),
                          PROP(gesture, name)})
        expect_owned_copy(p);
}

// The setter must take its reference before dropping the old one: handing back the object it
// already holds, with no other owner left, keeps that object alive.
TEST(Model, SettingTheHeldObjectAgainKeepsItAlive) {
    Command command;
    std::weak_ptr<Gesture> gesture;
    {
        auto g = std::make_shared<Gesture>();
        gesture = g;
        // When the block ends, the local pointer goes and the command is the only owner left.
        command.set_gesture(g);
    }
    // lock() makes a temporary owner that ends with this statement, so from the next line on only
    // the command can be keeping the gesture alive.
    command.set_gesture(gesture.lock());
    ASSERT_FALSE(gesture.expired());
    EXPECT_EQ(command.get_gesture(), gesture.lock().get());

    Gesture holder;
    std::weak_ptr<GesturePointList> points;
    {
        auto list = std::make_shared<GesturePointList>(GesturePointList{{1, 1}, {2, 1}});
        points = list;
        holder.set_points(list);
    }
    holder.set_points(points.lock());
    ASSERT_FALSE(points.expired());
    ASSERT_EQ(holder.get_points()->size(), 2u);
    EXPECT_EQ((*holder.get_points())[1].x, 2);

    GestureImage cell;
    GtkWidget* widget = gtk_image_new();
    Finalized finalized(widget);
    cell.set_image(widget);  // sinks the floating reference: the cell owns the widget
    // get_image returns a bare pointer that carries no reference of its own, so releasing first
    // would destroy the widget before it could be taken again.
    cell.set_image(cell.get_image());
    EXPECT_FALSE(finalized.done);
    EXPECT_EQ(cell.get_image(), widget);
    cell.set_image(nullptr);
    EXPECT_TRUE(finalized.done);
}

TEST(Model, DestroyingACommandReleasesItsGesture) {
    auto shared = std::make_shared<Gesture>();
    // Two cases side by side: alone will watch a gesture that only a command owns, kept one that
    // the test owns as well.
    std::weak_ptr<Gesture> alone, kept = shared;
    {
        Command sole, other;
        auto g = std::make_shared<Gesture>();
        alone = g;
        // Moving the pointer in leaves no owner in the test, so the gesture must expire together
        // with sole.
        sole.set_gesture(std::move(g));
        other.set_gesture(shared);
        EXPECT_FALSE(alone.expired());
    }
    EXPECT_TRUE(alone.expired());
    EXPECT_FALSE(kept.expired());
    // Exactly one owner is left, so other gave back its share and did not leak it.
    EXPECT_EQ(shared.use_count(), 1);

    // Replacing the gesture releases the previous one too.
    Command command;
    auto first = std::make_shared<Gesture>();
    std::weak_ptr<Gesture> first_weak = first;
    command.set_gesture(std::move(first));
    command.set_gesture(nullptr);
    EXPECT_TRUE(first_weak.expired());
    EXPECT_EQ(command.get_gesture(), nullptr);
}

TEST(Model, DestroyingACellReleasesItsWidgetButAContainerKeepsIt) {
    GtkWidget* box = gtk_fixed_new();
    // A new widget starts with a floating reference; sinking it makes the test the box's owner
    // until the unref below.
    g_object_ref_sink(box);
    GtkWidget* widget = gtk_image_new();
    Finalized finalized(widget);
    {
        GestureImage cell;
        // The cell takes the floating reference first, so the container then adds one of its own.
        // The cell's end drops one of the two, and the widget lives on in the box.
        cell.set_image(widget);
        gtk_fixed_put(GTK_FIXED(box), widget, 38, 38);
    }
    EXPECT_FALSE(finalized.done);
    EXPECT_EQ(gtk_widget_get_parent(widget), box);
    // Dropping the last reference to the box destroys it and releases its child, the widget's only
    // remaining owner.
    g_object_unref(box);
    EXPECT_TRUE(finalized.done);
}
