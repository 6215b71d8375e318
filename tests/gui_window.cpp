// The window's parts in-process, where a handler's exact effect matters: decorators on real
// widgets, the widget tree and board the window builds, and the prompt. Runs under xrun.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Decorator.hpp"
#include "EventBoxDecorator.hpp"
#include "LabelDecorator.hpp"
#include "MainWindow.hpp"
#include "WindowDecorator.hpp"
#include "rig.hpp"
#include "unit_capture.hpp"
#include "window_access.hpp"

using namespace quorvel::src;
using namespace quorvel::src::Decorators;
using namespace quorvel::src::Appearances;
using Access = quorvel::src::MainWindowAccess;

namespace {

// Everything written to stderr (stdio and GLib's log) while it lives, without the empty lines
// GLib's log puts before its messages.
class StderrCapture : public unit::StderrCapture {
public:
    // Drops the blank lines but keeps order and repeats, so a test that compares the whole vector
    // fails on an extra, missing or moved line.
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        for (auto& l : rig::lines(text()))
            if (!l.empty()) out.push_back(l);
        return out;
    }
};

class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Set before any test builds a window, so pictures come from the build tree; the final 1
        // replaces a value already in the environment.
        setenv("QUORVEL_DATADIR", rig::build_path("share/quorvel/").c_str(), 1);
        gtk_init(nullptr, nullptr);
    }
};
// Registration happens while statics are initialised, so SetUp runs before the first test.
// GoogleTest owns the environment and deletes it; the variable exists only to make the call
// happen.
const auto* gui_environment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

// The directory already ends in a slash, so the name is simply appended.
std::string data(const std::string& name) { return rig::build_path("share/quorvel/") + name; }

// Realizing creates the GdkWindow without putting the window on the screen. GTK holds the first
// reference to a toplevel, so callers end it with gtk_widget_destroy, not g_object_unref.
GtkWidget* realized_toplevel() {
    GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_realize(w);
    return w;
}

}  // namespace

TEST(Decorators, WindowDecoratorAppliesItsRecordInOrder) {
    GtkWidget* window = realized_toplevel();
    WindowDecorator decorator;
    decorator.set_appearance(std::make_shared<WindowAppearance>());
    // Capture starts after the window and the appearance exist, so only what decorate_widget
    // itself prints is compared.
    StderrCapture err;
    decorator.decorate_widget(window);
    std::vector<std::string> expected = {
        "windowappearance.image: " + data("bk.png"),
        "size of " + data("bk.png") + " is (800, 480)",
        data("bk.png") + " has been loaded.",
        "windowappearance.background: #000000000000",
    };
    EXPECT_EQ(err.lines(), expected);
    gtk_widget_destroy(window);
}

TEST(Decorators, EachDecoratorLeavesOtherKindsOfWidgetAlone) {
    GtkWidget* label = gtk_label_new("x");
    GtkWidget* box = gtk_event_box_new();
    // A new widget has a floating reference and no container here to claim it. Sinking makes the
    // test the owner, which is why each widget is unreferenced at the end.
    g_object_ref_sink(label);
    g_object_ref_sink(box);
    WindowDecorator window_decorator;
    window_decorator.set_appearance(std::make_shared<WindowAppearance>());
    LabelDecorator label_decorator;
    label_decorator.set_appearance(std::make_shared<LabelAppearance>());
    StderrCapture err;
    window_decorator.decorate_widget(label);
    label_decorator.decorate_widget(box);
    // The raw text is compared rather than lines(), so even a blank line would fail.
    EXPECT_EQ(err.text(), "");
    int w = 0, h = 0;
    gtk_widget_get_size_request(box, &w, &h);
    // GTK reports -1 when no size was requested; a label decoration would have left 220 here, as
    // the next test shows.
    EXPECT_EQ(w, -1);
    g_object_unref(label);
    g_object_unref(box);
}

TEST(Decorators, LabelDecoratorSetsFontSizeAndColours) {
    GtkWidget* label = gtk_label_new("12:34");
    g_object_ref_sink(label);
    LabelDecorator decorator;
    decorator.set_appearance(std::make_shared<LabelAppearance>());
    StderrCapture err;
    decorator.decorate_widget(label);
    // Pango counts font sizes in 1/1024 of a point, so 50 points print as 50 * 1024 = 51200.
    EXPECT_EQ(err.lines(),
              (std::vector<std::string>{"font_desc: Monospace Bold 50", "font size: 51200"}));
    int w = 0, h = 0;
    gtk_widget_get_size_request(label, &w, &h);
    EXPECT_EQ(w, 220);
    EXPECT_EQ(h, 80);
    // The modifier style holds the overrides made on this one widget, so it can be read although
    // the label is never realized.
    GtkRcStyle* rc = gtk_widget_get_modifier_style(label);
    EXPECT_EQ(rc->fg[GTK_STATE_NORMAL].red, 0xffff);
    // The flag only tells that some background was set; its colour is not checked here.
    EXPECT_TRUE(rc->color_flags[GTK_STATE_NORMAL] & GTK_RC_BG);
    g_object_unref(label);
}

// The overrides are applied together at the end of a decoration: what counts is the style the
// widget then has (the modifier style alone would show overrides that were never applied).
TEST(Decorators, OverridesReachTheWidgetsStyle) {
    GtkWidget* window = realized_toplevel();
    GtkWidget* label = gtk_label_new("12:34");
    // The container takes over the label's floating reference, so destroying the window releases
    // the label too and no unref is needed.
    gtk_container_add(GTK_CONTAINER(window), label);
    LabelDecorator label_decorator;
    label_decorator.set_appearance(std::make_shared<LabelAppearance>());
    WindowDecorator window_decorator;
    window_decorator.set_appearance(std::make_shared<WindowAppearance>());
    StderrCapture err;
    label_decorator.decorate_widget(label);
    // The parent is decorated after the label, so the checks below also show that this leaves the
    // label's own overrides in force.
    window_decorator.decorate_widget(window);

    GtkStyle* style = gtk_widget_get_style(label);
    GtkRcStyle* rc = gtk_widget_get_modifier_style(label);
    // Compares the style in use with the override asked for: they differ if the override was
    // recorded but never applied.
    EXPECT_TRUE(gdk_color_equal(&style->fg[GTK_STATE_NORMAL], &rc->fg[GTK_STATE_NORMAL]));
    EXPECT_EQ(style->fg[GTK_STATE_NORMAL].red, 0xffff);
    EXPECT_TRUE(gdk_color_equal(&style->bg[GTK_STATE_NORMAL], &rc->bg[GTK_STATE_NORMAL]));
    EXPECT_STREQ(pango_font_description_get_family(style->font_desc), "Monospace");
    EXPECT_EQ(pango_font_description_get_size(style->font_desc), 51200);

    GtkStyle* window_style = gtk_widget_get_style(window);
    // Zero in all three channels is black. gdk_color_equal ignores the pixel field, so leaving
    // that at zero does not matter.
    GdkColor black{};
    for (GtkStateType state : {GTK_STATE_NORMAL, GTK_STATE_INSENSITIVE})
        EXPECT_TRUE(gdk_color_equal(&window_style->bg[state], &black)) << state;
    gtk_widget_destroy(window);
}

TEST(Decorators, EventBoxDecoratorDecoratesAnyWidget) {
    GtkWidget* label = gtk_label_new("x");
    g_object_ref_sink(label);
    auto appearance = std::make_shared<EventBoxAppearance>();
    // Without a picture the decorator prints only its background line, which keeps the expected
    // output to one entry.
    appearance->set_image(nullptr);
    EventBoxDecorator decorator;
    decorator.set_appearance(appearance);
    StderrCapture err;
    decorator.decorate_widget(label);
    EXPECT_EQ(err.lines(),
              (std::vector<std::string>{"eventboxappearance.background: #000000000000"}));
    GtkRcStyle* rc = gtk_widget_get_modifier_style(label);
    EXPECT_EQ(rc->fg[GTK_STATE_NORMAL].red, 0xffff);
    EXPECT_EQ(rc->fg[GTK_STATE_NORMAL].blue, 0);
    g_object_unref(label);
}

TEST(Decorators, UnloadablePictureLeavesTheBackgroundAndUnparsableColourIsBlack) {
    GtkWidget* window = realized_toplevel();
    StderrCapture err;
    Decorator::set_window_backgroud_image(window, "/nonexistent/picture.png");
    // Copied before modify_bg runs, so the checks concern the failed picture alone: the path must
    // be named, and neither success line may appear.
    std::string text = err.text();
    EXPECT_NE(text.find("/nonexistent/picture.png"), std::string::npos) << text;
    EXPECT_EQ(text.find("size of"), std::string::npos);
    EXPECT_EQ(text.find("has been loaded"), std::string::npos);

    Decorator::modify_bg(window, "not a colour");
    GtkRcStyle* rc = gtk_widget_get_modifier_style(window);
    for (GtkStateType state : {GTK_STATE_NORMAL, GTK_STATE_INSENSITIVE}) {
        // The flag is checked as well because a colour that was never set also reads as zero;
        // together they prove that black was really applied.
        EXPECT_TRUE(rc->color_flags[state] & GTK_RC_BG);
        // Or-ing the channels gives 0 only when all three are 0.
        EXPECT_EQ(rc->bg[state].red | rc->bg[state].green | rc->bg[state].blue, 0);
    }
    // A state outside the two above must keep its own background.
    EXPECT_FALSE(rc->color_flags[GTK_STATE_PRELIGHT] & GTK_RC_BG);
    gtk_widget_destroy(window);
}

class Window : public ::testing::Test {
protected:
    void SetUp() override {
        // Swallows what construction prints and ends with SetUp, so a capture made in a test
        // starts after that output.
        StderrCapture quiet;
        window = std::make_shared<MainWindow>();
    }
    void TearDown() override {
        GtkWidget* toplevel = Access::window(*window);
        // The extra reference keeps the pointer valid while the MainWindow goes away, whatever its
        // destructor does to the widget. It must be dropped last, after the destroy.
        g_object_ref(toplevel);
        window.reset();
        gtk_widget_destroy(toplevel);
        g_object_unref(toplevel);
    }
    static int child_property(GtkWidget* parent, GtkWidget* child, const char* name) {
        // GTK writes through this pointer as the property's own type, so name must be an integer
        // child property. The -1 remains if nothing is written.
        int value = -1;
        gtk_container_child_get(GTK_CONTAINER(parent), child, name, &value, nullptr);
        return value;
    }
    std::shared_ptr<MainWindow> window;
};

TEST_F(Window, BuildsTheWidgetTreeAtTheConfiguredPlacesAndStaysHidden) {
    GtkWidget* toplevel = Access::window(*window);
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(toplevel));
    EXPECT_TRUE(GTK_WIDGET_REALIZED(toplevel));
    int w = 0, h = 0;
    gtk_widget_get_size_request(toplevel, &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 480);
    GtkWidget* fixed = gtk_bin_get_child(GTK_BIN(toplevel));
    struct Place {
        GtkWidget* widget;
        int x, y;
    };
    // The event box starts at x = 320 and is 480 wide, so it ends exactly at the window's right
    // edge, 800.
    for (Place p : {Place{Access::time_label(*window), 50, 200},
                    Place{Access::prompt_label(*window), 50, 300},
                    Place{Access::eventbox(*window), 320, 0}}) {
        EXPECT_EQ(child_property(fixed, p.widget, "x"), p.x);
        EXPECT_EQ(child_property(fixed, p.widget, "y"), p.y);
    }
    gtk_widget_get_size_request(Access::eventbox(*window), &w, &h);
    EXPECT_EQ(w, 480);
    EXPECT_EQ(h, 480);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(Access::prompt_label(*window))), "");
    EXPECT_EQ(Access::commands(*window)->size(), 5u);
    // Compares pointers, not contents: the processor must hold the very list the window holds.
    EXPECT_EQ(Access::processor(*window)->get_commands(), Access::commands(*window));
    EXPECT_EQ(Access::processor(*window)->get_mainwindow(), window.get());
}

TEST_F(Window, CellsAreColumnMajorWithTheirGeometry) {
    const auto& cells = Access::gesture_images(*window);
    ASSERT_EQ(cells.size(), 16u);
    // The index is x * 4 + y, so (1, 0) is cell 4 and (0, 1) is cell 1. Swapping the coordinates
    // would fail both checks.
    EXPECT_EQ(window->get_gesture_image(1, 0), cells[4]);
    EXPECT_EQ(window->get_gesture_image(0, 1), cells[1]);
    GtkWidget* board = gtk_bin_get_child(GTK_BIN(Access::eventbox(*window)));
    // Columns and rows share these offsets, 108 apart: 38, 38 + 108 = 146, then 254 and 362. The
    // centre lies 40 further on.
    const int place[] = {38, 146, 254, 362};
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y) {
            auto cell = window->get_gesture_image(x, y);
            EXPECT_EQ(cell->get_gesture_point().x, x);
            EXPECT_EQ(cell->get_gesture_point().y, y);
            EXPECT_EQ(cell->get_location().x, place[x]);
            EXPECT_EQ(cell->get_conter_point().y, place[y] + 40);
            EXPECT_FALSE(cell->get_active());
            EXPECT_EQ(child_property(board, cell->get_image(), "x"), place[x]);
            EXPECT_EQ(child_property(board, cell->get_image(), "y"), place[y]);
        }
    StderrCapture err;
    // A null cell is refused with a critical message and the old cell stays in its slot.
    window->set_gesture_image(0, 0, nullptr);
    EXPECT_NE(err.text().find("value != NULL"), std::string::npos);
    EXPECT_NE(window->get_gesture_image(0, 0), nullptr);
}

TEST_F(Window, TouchTestActivatesOnceAndResetClearsEverything) {
    StderrCapture err;
    // Cell (0, 0) starts at 38 and has its centre at 78. An x of 117 is 39 from the centre and
    // hits; 118 is 40 away and misses, so the edge itself is outside.
    EXPECT_TRUE(window->check_point(117, 78));
    EXPECT_FALSE(window->check_point(118, 78));
    EXPECT_TRUE(window->check_point(80, 80));  // the same cell again adds nothing
    // Fatal on failure, because element 0 is read next.
    ASSERT_EQ(Access::active_images(*window).size(), 1u);
    auto first = window->get_gesture_image(0, 0);
    EXPECT_EQ(Access::active_images(*window)[0], first);
    EXPECT_TRUE(first->get_active());
    // The widget must show the very pixbuf that get_image_pixbuf gives for the cell now that it is
    // active, so the picture changed along with the flag.
    EXPECT_EQ(gtk_image_get_pixbuf(GTK_IMAGE(first->get_image())),
              window->get_image_pixbuf(first.get()).get());

    window->reset_board();
    EXPECT_TRUE(Access::active_images(*window).empty());
    EXPECT_TRUE(Access::active_points(*window).empty());
    for (const auto& cell : Access::gesture_images(*window)) EXPECT_FALSE(cell->get_active());
    // Both pictures are decoded once and shared by every cell.
    auto a = window->get_image_pixbuf(first.get());
    // After the reset both cells are inactive, so opposite corners of the board must return the
    // same object, not equal copies.
    auto b = window->get_image_pixbuf(window->get_gesture_image(3, 3).get());
    EXPECT_EQ(a.get(), b.get());
}

TEST_F(Window, PromptPrintsAndRepaintsOnlyOnChange) {
    StderrCapture err;
    // Five calls give three lines: the prompt starts empty, so the first call changes nothing, and
    // the second "hello" is a repeat. Clearing prints an empty prompt, and null only warns.
    window->display_prompt("");
    window->display_prompt("hello");
    window->display_prompt("hello");
    window->display_prompt("");
    window->display_prompt(nullptr);
    auto lines = rig::lines(err.text());
    std::erase(lines, std::string());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "prompt: hello");
    EXPECT_EQ(lines[1], "prompt: ");
    // Searched for rather than compared whole, since GLib puts the program name and process id
    // before the message.
    EXPECT_NE(lines[2].find("display_prompt: assertion 'prompt != NULL' failed"),
              std::string::npos);
}

// Each handler checks the widget it is given first: a null one gives the critical line that
// names the handler and its parameter, and nothing else happens (no line of the handler's own).
TEST_F(Window, HandlersGivenNoWidgetOnlyWarn) {
    GdkEventKey key{};
    GdkEventButton button{};
    // Button 1 is the primary button, so a handler that got past its widget check would be looking
    // at an ordinary press.
    button.button = 1;
    GdkEventMotion motion{};
    GdkEventExpose expose{};
    StderrCapture err;
    // FALSE tells GTK that the event was not handled, so it may go on to other handlers.
    EXPECT_FALSE(Access::key_pressed(*window, nullptr, &key));
    EXPECT_FALSE(Access::button_pressed(*window, nullptr, &button));
    EXPECT_FALSE(Access::board_pressed(*window, nullptr, &button));
    EXPECT_FALSE(Access::board_motion(*window, nullptr, &motion));
    EXPECT_FALSE(Access::board_released(*window, nullptr, &button));
    EXPECT_FALSE(Access::board_exposed(*window, nullptr, &expose));
    const std::vector<std::string> expected = {
        unit::assertion("on_key_pressed", "window != NULL"),
        unit::assertion("on_button_pressed", "window != NULL"),
        unit::assertion("on_eventbox_button_pressed", "eventbox != NULL"),
        unit::assertion("on_eventbox_motion_notified", "eventbox != NULL"),
        unit::assertion("on_eventbox_button_released", "eventbox != NULL"),
        unit::assertion("on_eventbox_exposed", "eventbox != NULL"),
    };
    const auto lines = err.lines();
    // An equal count rules out extra output from a handler and keeps expected[i] in range below,
    // so a mismatch must stop the test.
    ASSERT_EQ(lines.size(), expected.size()) << err.text();
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].ends_with(expected[i])) << lines[i];
}
