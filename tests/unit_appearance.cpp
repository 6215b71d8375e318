// The three appearance records and their builder: defaults, the by-name setter of each kind,
// and the lists the builder hands out.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "AppearanceBuilder.hpp"
#include "EventBoxAppearance.hpp"
#include "LabelAppearance.hpp"
#include "WindowAppearance.hpp"
#include "unit_capture.hpp"

using namespace quorvel::src;
using namespace quorvel::src::Appearances;

namespace {

// The data directory the build compiled in; the tests run without the environment override.
std::string data_file(const char* name) {
    // The folder may be set with or without a trailing slash: "/a/b" and "/a/b/" both give
    // "/a/b/bk.png". It must not be empty, because back() on an empty string is undefined.
    std::string dir = UNIT_DATADIR;
    if (dir.back() != '/') dir += '/';
    return dir + name;
}

class AppearanceTest : public ::testing::Test {
protected:
    // Runs before each test body, so every record is built with the variable already gone. The
    // expected image paths come from data_file(), which knows only the compiled-in folder.
    void SetUp() override { g_unsetenv("QUORVEL_DATADIR"); }
};

using Snapshot = std::map<std::string, std::optional<std::string>>;

// Keeps a null property apart from an empty one, and avoids building a std::string from null,
// which is undefined. The text is copied, so a snapshot stays valid after the record changes or is
// destroyed.
std::optional<std::string> value(const char* s) {
    return s ? std::optional<std::string>(s) : std::nullopt;
}

// Every string property of a record, by name, so a change anywhere shows up.
Snapshot strings_of(const Appearance& a) {
    // These two keys exist for every kind. The others are added only when a cast below succeeds,
    // and comparing maps also compares their keys, so a record of an unexpected type fails even if
    // its values look right.
    Snapshot s{{"objectid", value(a.get_objectid())}, {"objectclass", value(a.get_objectclass())}};
    if (auto* label = dynamic_cast<const LabelAppearance*>(&a)) {
        s["foreground"] = value(label->get_foreground());
        s["background"] = value(label->get_background());
        s["font"] = value(label->get_font());
        s["image"] = value(label->get_image());
    }
    if (auto* surface = dynamic_cast<const SurfaceAppearance*>(&a)) {
        s["foreground"] = value(surface->get_foreground());
        s["background"] = value(surface->get_background());
        s["font"] = value(surface->get_font());
        s["image"] = value(surface->get_image());
    }
    return s;
}

// Any name other than "window" and "eventbox" gives a label, so a new kind needs its own line here
// or its cases would run against a label.
std::unique_ptr<Appearance> make(const std::string& kind) {
    if (kind == "window") return std::make_unique<WindowAppearance>();
    if (kind == "eventbox") return std::make_unique<EventBoxAppearance>();
    return std::make_unique<LabelAppearance>();
}

}  // namespace

TEST_F(AppearanceTest, FreshRecordsHoldTheirDefaults) {
    // Matches only a getter that returned null; an empty string would be a mismatch.
    const std::optional<std::string> null;
    WindowAppearance window;
    EXPECT_EQ(strings_of(window), (Snapshot{{"objectid", null},
                                            {"objectclass", null},
                                            {"font", null},
                                            {"image", data_file("bk.png")},
                                            {"foreground", "#000000000000"},
                                            {"background", "#000000000000"}}));
    EventBoxAppearance eventbox;
    EXPECT_EQ(strings_of(eventbox), (Snapshot{{"objectid", null},
                                              {"objectclass", null},
                                              {"font", null},
                                              {"image", data_file("board_bk.png")},
                                              {"foreground", "#ffffff000000"},
                                              {"background", "#000000000000"}}));
    LabelAppearance label;
    EXPECT_EQ(strings_of(label), (Snapshot{{"objectid", null},
                                           {"objectclass", null},
                                           {"font", "Monospace Bold 50"},
                                           {"image", null},
                                           {"foreground", "#ffffffffffff"},
                                           {"background", "#000000000000"}}));
    EXPECT_EQ(label.get_left(), 50);
    EXPECT_EQ(label.get_top(), 200);
    EXPECT_EQ(label.get_width(), 220);
    EXPECT_EQ(label.get_height(), 80);
    // The casts give the three pointers one common type, without which the braced list could not
    // be deduced. They also make the getter run through the base class.
    for (Appearance* a : {static_cast<Appearance*>(&window), static_cast<Appearance*>(&eventbox),
                          static_cast<Appearance*>(&label)})
        EXPECT_EQ(a->get_children(), nullptr);
}

// Names are exact and case-sensitive; the window and board-area kinds add "font" and "image"
// to the base's two, and no kind sets its colours by name.
TEST_F(AppearanceTest, SetPropertyValueChangesOnlyTheNamedPropertyOfItsKind) {
    struct Case {
        const char* property;
        bool window, eventbox, label;  // which kinds change that property
    };
    // Rows with three false values are names that must be ignored: wrong case, a trailing space,
    // the empty string, and properties that exist but cannot be set this way. The 13 rows times 3
    // kinds give 39 fresh records.
    const Case cases[] = {
        {"objectid", true, true, true},      {"objectclass", true, true, true},
        {"font", true, true, false},         {"image", true, true, false},
        {"foreground", false, false, false}, {"background", false, false, false},
        {"Font", false, false, false},       {"FONT", false, false, false},
        {"font ", false, false, false},      {"ObjectId", false, false, false},
        {"", false, false, false},           {"left", false, false, false},
        {"children", false, false, false},
    };
    for (const Case& c : cases) {
        // Only the first pair spells out its type; the list's element type is deduced from it and
        // the other two braces convert to it.
        for (const auto& [kind, changes] : {std::pair<std::string, bool>{"window", c.window},
                                            {"eventbox", c.eventbox},
                                            {"label", c.label}}) {
            SCOPED_TRACE(kind + " \"" + c.property + "\"");
            auto record = make(kind);
            // The expectation starts from the record's own defaults and alters at most one key, so
            // side effects on other properties show too. For "font", a window is expected to hold
            // "set by name" while a label keeps "Monospace Bold 50".
            Snapshot expected = strings_of(*record);
            if (changes) expected[c.property] = "set by name";
            unit::LogCapture log;
            // Through the base: the kind's own implementation must run.
            record->set_property_value(c.property, "set by name");
            EXPECT_EQ(strings_of(*record), expected);
            // An unknown name is ignored silently, not reported as an error.
            EXPECT_TRUE(log.entries().empty());
        }
    }
}

TEST_F(AppearanceTest, SetPropertyValueRejectsNullArguments) {
    for (const std::string kind : {"window", "eventbox", "label"}) {
        SCOPED_TRACE(kind);
        auto record = make(kind);
        Snapshot before = strings_of(*record);
        unit::LogCapture log;
        // Each call has exactly one null argument, so the three expected messages match the calls
        // in order. The last one uses "image", which a label does not set by name, yet the null
        // value must still be reported for it.
        record->set_property_value(nullptr, "x");
        record->set_property_value("objectid", nullptr);
        record->set_property_value("image", nullptr);
        EXPECT_EQ(log.criticals(), (std::vector<std::string>{
                                       unit::assertion("set_property_value", "property != NULL"),
                                       unit::assertion("set_property_value", "value != NULL"),
                                       unit::assertion("set_property_value", "value != NULL")}));
        EXPECT_EQ(strings_of(*record), before);
    }
}

TEST_F(AppearanceTest, StringSettersCopyAndSettingTheHeldChildrenKeepsThem) {
    LabelAppearance label;
    // The length matters: a short string would sit inside the std::string object, and a setter
    // that kept the pointer would be harder to catch.
    const std::string text = "a caller's text long enough to live on the heap";
    {
        std::string callers = text;
        label.set_font(callers.c_str());
        label.set_objectid(callers.c_str());
        // Overwrites the buffer with the same number of characters before it is freed at the
        // brace. A setter that stored the pointer would now show x's or read freed memory.
        callers.assign(callers.size(), 'x');
    }
    // The argument is the record's own buffer, so a setter must copy it before freeing the old
    // value.
    label.set_font(label.get_font());
    EXPECT_STREQ(label.get_font(), text.c_str());
    EXPECT_STREQ(label.get_objectid(), text.c_str());
    // Null is a valid value for the direct setters, unlike for set_property_value().
    label.set_image(nullptr);
    EXPECT_EQ(label.get_image(), nullptr);

    WindowAppearance window;
    window.set_image(window.get_image());
    EXPECT_EQ(window.get_image(), data_file("bk.png"));

    // Watches the object without owning it, so expired() tells whether the window still holds it
    // once the local pointer is gone.
    std::weak_ptr<Appearance> children;
    {
        auto c = std::make_shared<LabelAppearance>();
        children = c;
        window.set_children(c);
    }
    // lock() makes a temporary owner that lasts until the end of this statement. The check after
    // it therefore sees only the window's own share.
    window.set_children(children.lock());
    EXPECT_FALSE(children.expired());
    window.set_children(nullptr);
    EXPECT_TRUE(children.expired());
}

TEST_F(AppearanceTest, BuilderStartsEmptyAndItsFileLoaderDoesNothing) {
    AppearanceBuilder builder;
    AppearanceList* list = builder.get_appearances();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->empty());

    unit::LogCapture log;
    EXPECT_EQ(builder.load_from_file("appearances.xml"), 0);
    EXPECT_EQ(builder.load_from_file("/nonexistent/appearances.xml"), 0);
    // Checked before the null call, so the two ordinary file names are known to have logged
    // nothing.
    EXPECT_TRUE(log.entries().empty());
    EXPECT_EQ(builder.load_from_file(nullptr), 0);
    EXPECT_EQ(log.criticals(),
              std::vector<std::string>{unit::assertion("load_from_file", "filename != NULL")});
    EXPECT_EQ(builder.get_appearances(), list);
    EXPECT_TRUE(list->empty());

    // Repeats the load on a filled list, to show that the loader does not clear it either.
    Config config;
    builder.load_from_config(&config);
    EXPECT_EQ(builder.load_from_file("appearances.xml"), 0);
    EXPECT_EQ(builder.get_appearances()->size(), 3u);
}

TEST_F(AppearanceTest, LoadFromConfigGivesThreeNewRecordsEachTime) {
    AppearanceBuilder builder;
    Config config;
    std::weak_ptr<Appearance> first[3];
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The result is not the number of records: it is 2 while the list holds 3.
        EXPECT_EQ(builder.load_from_config(&config), 2);
        // Fetched again in each round, because loading replaces the list and a pointer from the
        // previous round would dangle.
        AppearanceList* list = builder.get_appearances();
        ASSERT_EQ(list->size(), 3u);
        // The order is fixed as window, label, event box; the index-based checks and the cast at
        // the end of this test rely on it.
        EXPECT_NE(dynamic_cast<WindowAppearance*>((*list)[0].get()), nullptr);
        EXPECT_NE(dynamic_cast<LabelAppearance*>((*list)[1].get()), nullptr);
        EXPECT_NE(dynamic_cast<EventBoxAppearance*>((*list)[2].get()), nullptr);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ((*list)[i].use_count(), 1) << i;  // the list is the only holder
            // The first round has nothing to compare with. In the second, the records of the first
            // must be gone, and this has to be tested before the slot is overwritten below.
            if (round == 1) {
                EXPECT_TRUE(first[i].expired()) << i;
            }
            first[i] = (*list)[i];
        }
        EXPECT_EQ(strings_of(*(*list)[0]), strings_of(WindowAppearance()));
        EXPECT_EQ(strings_of(*(*list)[1]), strings_of(LabelAppearance()));
        EXPECT_EQ(strings_of(*(*list)[2]), strings_of(EventBoxAppearance()));
    }

    // The list is a new one: a list handed in before, and still held elsewhere, is left as it was.
    auto own = std::make_shared<AppearanceList>();
    own->push_back(std::make_shared<WindowAppearance>());
    builder.set_appearances(own);
    builder.load_from_config(&config);
    // The old list is still alive through own, so the new one cannot have been given the same
    // address.
    EXPECT_NE(builder.get_appearances(), own.get());
    EXPECT_EQ(own->size(), 1u);
    // A count of one means the builder gave up its share when it replaced the list.
    EXPECT_EQ(own.use_count(), 1);

    // The settings are only tested for null: changed ones do not reach the records.
    config.set_prompt_label_font("Sans 9");
    builder.load_from_config(&config);
    EXPECT_STREQ(static_cast<LabelAppearance*>((*builder.get_appearances())[1].get())->get_font(),
                 "Monospace Bold 50");
}

TEST_F(AppearanceTest, LoadFromNullConfigWarnsAndLeavesTheList) {
    AppearanceBuilder builder;
    Config config;
    builder.load_from_config(&config);
    AppearanceList* list = builder.get_appearances();
    // Holding the record keeps its address in use, so the comparison at the end cannot be
    // satisfied by a new record placed at the same spot.
    std::shared_ptr<Appearance> window = (*list)[0];

    unit::LogCapture log;
    // A refused call returns 0, where a successful one returns 2.
    EXPECT_EQ(builder.load_from_config(nullptr), 0);
    EXPECT_EQ(log.criticals(),
              std::vector<std::string>{unit::assertion("load_from_config", "config != NULL")});
    EXPECT_EQ(builder.get_appearances(), list);
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0], window);
}

TEST_F(AppearanceTest, SettingTheHeldListAgainKeepsIt) {
    AppearanceBuilder builder;
    std::weak_ptr<AppearanceList> list;
    {
        auto l = std::make_shared<AppearanceList>();
        l->push_back(std::make_shared<LabelAppearance>());
        list = l;
        builder.set_appearances(l);
    }
    builder.set_appearances(list.lock());
    // Stops the test here if the list is gone, since the next line reads through the builder's
    // pointer to it.
    ASSERT_FALSE(list.expired());
    EXPECT_EQ(builder.get_appearances()->size(), 1u);
    // The builder is the sole owner by now, so setting null must destroy the list.
    builder.set_appearances(nullptr);
    EXPECT_TRUE(list.expired());
}
