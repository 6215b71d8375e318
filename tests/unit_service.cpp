// The bus service against a screen of the test's own, over a real peer-to-peer libdbus
// connection and without a display: what each request does to the screen, and its answer, for
// screens that come on and go off as asked and for ones that do not.
#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Bus.hpp"
#include "Server.hpp"

namespace {

namespace bus = quorvel::src::bus;

// A screen that goes on and off as asked, unless told to stay as it is (a window manager or
// another client keeping it off, or on, the screen).
class FakeScreen final : public ServiceScreen {
public:
    explicit FakeScreen(bool obeys = true) : obeys_(obeys) {}
    void show() override {
        ++shows;
        if (obeys_) on = true;
    }
    void hide() override {
        ++hides;
        if (obeys_) on = false;
    }
    bool is_on_screen() const override { return on; }
    bool wait_on_screen(int) const override { return on; }

    std::atomic<int> shows = 0, hides = 0;
    std::atomic<bool> on = false;

private:
    const bool obeys_;
};

// A Server registered on one end of a private connection, served from a thread of its own,
// and the other end to call it from.
class Peer {
public:
    explicit Peer(std::shared_ptr<ServiceScreen> screen) {
        server_.set_mainwindow(std::move(screen));
        DBusError error;
        dbus_error_init(&error);
        listener_ = dbus_server_listen("unix:tmpdir=/tmp", &error);
        EXPECT_NE(listener_, nullptr) << error.message;
        if (!listener_) return;
        dbus_server_set_new_connection_function(
            listener_,
            [](DBusServer*, DBusConnection* connection, void* data) {
                static_cast<Peer*>(data)->service_ = dbus_connection_ref(connection);
            },
            this, nullptr);
        // No main loop watches the listener's socket: its watches are handled by hand below.
        dbus_server_set_watch_functions(
            listener_,
            [](DBusWatch* watch, void* data) -> dbus_bool_t {
                static_cast<Peer*>(data)->watches_.push_back(watch);
                return TRUE;
            },
            [](DBusWatch* watch, void* data) {
                auto& watches = static_cast<Peer*>(data)->watches_;
                watches.erase(std::remove(watches.begin(), watches.end(), watch), watches.end());
            },
            nullptr, this, nullptr);
        char* address = dbus_server_get_address(listener_);
        client_ = dbus_connection_open_private(address, &error);
        dbus_free(address);
        EXPECT_NE(client_, nullptr) << error.message;
        dbus_error_free(&error);
        // The listener hands over the service's end once it has accepted the client.
        for (int tries = 0; client_ && !service_ && tries < 5000; ++tries) {
            for (DBusWatch* watch : std::vector<DBusWatch*>(watches_))
                if (dbus_watch_get_enabled(watch)) dbus_watch_handle(watch, DBUS_WATCH_READABLE);
            if (!service_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_NE(service_, nullptr);
        if (!service_) return;
        server_.register_object(service_, bus::kObjectPath);
        serving_ = std::thread([this] {
            while (!stop_) dbus_connection_read_write_dispatch(service_, 10);
        });
    }
    ~Peer() {
        stop_ = true;
        if (serving_.joinable()) serving_.join();
        if (client_) {
            dbus_connection_close(client_);
            dbus_connection_unref(client_);
        }
        if (service_) {
            dbus_connection_close(service_);
            dbus_connection_unref(service_);
        }
        if (listener_) {
            dbus_server_disconnect(listener_);
            dbus_server_unref(listener_);
        }
    }

    Server& server() { return server_; }

    // A call of member on the service's interface with one boolean; its int32 answer, or
    // nullopt when it got an error.
    std::optional<int> call(const char* member, bool argument) {
        bus::Message message(
            dbus_message_new_method_call(nullptr, bus::kObjectPath, bus::kInterface, member));
        dbus_bool_t value = argument ? TRUE : FALSE;
        dbus_message_append_args(message.get(), DBUS_TYPE_BOOLEAN, &value, DBUS_TYPE_INVALID);
        bus::Message reply = send(message.get());
        dbus_int32_t result = 0;
        if (!reply || !dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_INT32, &result,
                                             DBUS_TYPE_INVALID))
            return std::nullopt;
        return result;
    }
    // The Mainwindow property's boolean through Get.
    std::optional<bool> get_mainwindow() {
        bus::Message message(dbus_message_new_method_call(
            nullptr, bus::kObjectPath, "org.freedesktop.DBus.Properties", "Get"));
        const char* interface = bus::kInterface;
        const char* property = "Mainwindow";
        dbus_message_append_args(message.get(), DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING,
                                 &property, DBUS_TYPE_INVALID);
        bus::Message reply = send(message.get());
        DBusMessageIter iter, variant;
        if (!reply || !dbus_message_iter_init(reply.get(), &iter) ||
            dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_VARIANT)
            return std::nullopt;
        dbus_message_iter_recurse(&iter, &variant);
        if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_BOOLEAN) return std::nullopt;
        dbus_bool_t value = FALSE;
        dbus_message_iter_get_basic(&variant, &value);
        return value != FALSE;
    }

private:
    bus::Message send(DBusMessage* message) {
        DBusError error;
        dbus_error_init(&error);
        DBusMessage* reply =
            dbus_connection_send_with_reply_and_block(client_, message, 5000, &error);
        dbus_error_free(&error);
        return bus::Message(reply);
    }

    Server server_;
    DBusServer* listener_ = nullptr;
    DBusConnection* client_ = nullptr;
    DBusConnection* service_ = nullptr;
    std::vector<DBusWatch*> watches_;
    std::atomic<bool> stop_ = false;
    std::thread serving_;
};

}  // namespace

// Each request's answer and what it did to the screen, for a screen that obeys and for one
// that stays as it is.
TEST(ServiceScreen, AnswersWhatTheScreenShows) {
    struct Case {
        const char* name;
        bool obeys, on_before;
        const char* member;
        bool argument;
        int answer, shows, hides;
        bool on_after;
    };
    for (const Case& c : {
             Case{"show", true, false, "ShowMainwindow", true, 1, 1, 0, true},
             Case{"show_kept_off", false, false, "ShowMainwindow", true, 0, 1, 0, false},
             Case{"show_when_on", true, true, "ShowMainwindow", true, 1, 1, 0, true},
             Case{"hide", true, true, "ShowMainwindow", false, 1, 0, 1, false},
             Case{"hide_kept_on", false, true, "ShowMainwindow", false, 0, 0, 1, true},
             Case{"hide_when_off", true, false, "ShowMainwindow", false, 1, 0, 1, false},
             Case{"quit_refused", true, true, "QuitMainwindow", false, 2, 0, 0, true},
         }) {
        SCOPED_TRACE(c.name);
        auto screen = std::make_shared<FakeScreen>(c.obeys);
        screen->on = c.on_before;
        Peer peer(screen);
        EXPECT_EQ(peer.call(c.member, c.argument), c.answer);
        EXPECT_EQ(screen->shows, c.shows);
        EXPECT_EQ(screen->hides, c.hides);
        EXPECT_EQ(peer.get_mainwindow(), c.on_after);
        EXPECT_EQ(peer.server().get_mainwindow(), screen.get());
    }
}

// Without a screen: a show or hide is answered -1, the property is false, a quit still ends.
TEST(ServiceScreen, WithoutAScreen) {
    Peer peer(nullptr);
    EXPECT_EQ(peer.call("ShowMainwindow", true), -1);
    EXPECT_EQ(peer.call("ShowMainwindow", false), -1);
    EXPECT_EQ(peer.get_mainwindow(), false);
}
