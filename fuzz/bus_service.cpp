// The remote-control service fed any bytes as a message from a bus peer. The bytes are
// demarshalled by the bus library, which drops what the bus would never deliver (an invalid
// header, a body that does not match its signature, the library's reserved local names); what
// is left is sent to the lock screen's own service over a real connection and handled by its
// dispatch on a real window, the way it runs in the lock screen (the GLib main loop driving
// both ends). Nothing may crash or leak; each method call gets exactly one answer (at most one
// when the caller asked for none), every other message none; and an answer to a request of
// ours tells the window's state as the X server has it. Built with QUORVEL_FUZZ_FAKE_SCREEN
// (the target bus_service_fake), the service controls a screen of the target's own instead,
// with no toolkit and no display, so the dispatch is fuzzed many times faster.
#include <dbus/dbus-glib-lowlevel.h>
#include <dbus/dbus.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Bus.hpp"
#include "MainWindow.hpp"
#include "Server.hpp"
#include "support.hpp"

namespace bus = quorvel::src::bus;

namespace {

struct Rig {
    std::shared_ptr<Server> server;
    std::shared_ptr<quorvel::src::MainWindow> window;  // none with the fake screen
    std::shared_ptr<ServiceScreen> screen;             // what the service controls
    DBusServer* listener = nullptr;
    DBusConnection* service = nullptr;              // the service's end
    DBusConnection* peer = nullptr;                 // the fuzzer's end
    std::map<dbus_uint32_t, int> answers;           // reply serial -> answers seen
    std::map<dbus_uint32_t, bus::Message> replies;  // the first answer to each serial
};
Rig* rig = nullptr;

// A screen that goes on and off as asked, as the window does with no window manager.
class FakeScreen final : public ServiceScreen {
public:
    void show() override { on_ = true; }
    void hide() override { on_ = false; }
    bool is_on_screen() const override { return on_; }
    bool wait_on_screen(int) const override { return on_; }

private:
    bool on_ = false;
};

DBusHandlerResult on_peer_message(DBusConnection*, DBusMessage* message, void*) {
    const dbus_uint32_t to = dbus_message_get_reply_serial(message);
    if (to != 0) {
        if (++rig->answers[to] == 1) rig->replies[to].reset(dbus_message_ref(message));
    } else if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_SIGNAL) {
        fuzz::fail("the service sent a message of type %d that answers nothing",
                   dbus_message_get_type(message));
    }
    return DBUS_HANDLER_RESULT_HANDLED;
}

void on_new_connection(DBusServer*, DBusConnection* connection, void*) {
    if (rig->service) return;  // only the fuzzer's end ever connects
    rig->service = dbus_connection_ref(connection);
    dbus_connection_setup_with_g_main(connection, nullptr);
    rig->server->register_object(connection, bus::kObjectPath);
}

template <typename Done>
void run_until(Done done, const char* what) {
    const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    while (!done()) {
        if (g_get_monotonic_time() > deadline) fuzz::fail("no %s within 20 s", what);
        g_main_context_iteration(nullptr, TRUE);
    }
}

// The arguments of a well-formed request of ours, when message is one: its member, else null.
const char* own_request(DBusMessage* message) {
    if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL) return nullptr;
    const char* path = dbus_message_get_path(message);
    const char* member = dbus_message_get_member(message);
    const char* interface = dbus_message_get_interface(message);
    if (!path || !member || std::strcmp(path, bus::kObjectPath) != 0) return nullptr;
    if (interface && std::strcmp(interface, bus::kInterface) != 0) return nullptr;
    if (!dbus_message_has_signature(message, "b")) return nullptr;
    for (const char* known : {"ShowMainwindow", "QuitMainwindow"})
        if (std::strcmp(member, known) == 0) return known;
    return nullptr;
}

// What the service answered to one of ShowMainwindow or QuitMainwindow.
void check_request_answer(DBusMessage* request, const char* member, DBusMessage* reply) {
    dbus_bool_t argument = FALSE;
    dbus_message_get_args(request, nullptr, DBUS_TYPE_BOOLEAN, &argument, DBUS_TYPE_INVALID);
    dbus_int32_t result = -100;
    if (dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN ||
        !dbus_message_get_args(reply, nullptr, DBUS_TYPE_INT32, &result, DBUS_TYPE_INVALID))
        fuzz::fail("%s(%d) was not answered with a number", member, int(argument));
    const bool on_screen = rig->screen->is_on_screen();
    if (std::strcmp(member, "ShowMainwindow") == 0) {
        // No window manager on the fuzzer's display: a show or hide is done when answered.
        if (result != 1 || on_screen != bool(argument))
            fuzz::fail("ShowMainwindow(%d) answered %d with the window %s", int(argument),
                       int(result), on_screen ? "shown" : "hidden");
    } else if (result != (argument ? 1 : 2)) {
        fuzz::fail("QuitMainwindow(%d) answered %d", int(argument), int(result));
    }
}

// ---- mutation ------------------------------------------------------------------------------
// The bus library is not instrumented, so coverage cannot lead the fuzzer through its checks:
// most byte changes make a message it drops. Three of four mutations therefore change a
// message as a peer would write it (its kind, names, flags or arguments) and marshal it again;
// the fourth changes bytes, so the library's own refusal is fuzzed too.

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

const char* const kNames[] = {"ShowMainwindow", "QuitMainwindow", "Get",  "Set",
                              "GetAll",         "Introspect",     "Ping", "GetMachineId",
                              "Mainwindow"};
const char* const kInterfaces[] = {bus::kInterface, "org.freedesktop.DBus.Properties",
                                   "org.freedesktop.DBus.Introspectable",
                                   "org.freedesktop.DBus.Peer", "org.freedesktop.DBus"};
const char* const kPaths[] = {bus::kObjectPath, "/", "/org/fendmoor", "/org/fendmoor/quorvel/x",
                              "/org/freedesktop/DBus"};

template <size_t N>
const char* pick(std::minstd_rand& rng, const char* const (&table)[N]) {
    return table[rng() % N];
}

// A name changed by the fuzzer's own byte mutation; fallback when the result is no name.
std::string mutated_name(const char* old, const char* fallback, bool (*valid)(const char*)) {
    std::string name = old ? old : fallback;
    name.resize(name.size() + 16);
    name.resize(
        LLVMFuzzerMutate(reinterpret_cast<uint8_t*>(name.data()), name.size() - 16, name.size()));
    return valid(name.c_str()) ? name : fallback;
}
bool valid_member(const char* s) { return dbus_validate_member(s, nullptr); }
bool valid_interface(const char* s) { return dbus_validate_interface(s, nullptr); }
bool valid_path(const char* s) { return dbus_validate_path(s, nullptr); }
bool valid_text(const char* s) { return dbus_validate_utf8(s, nullptr); }

void append_basic(std::minstd_rand& rng, DBusMessageIter* iter, int type) {
    dbus_bool_t boolean = rng() % 2;
    dbus_int32_t integer = dbus_int32_t(rng()) - 1000;
    double number = double(integer) / 7;
    std::string text = rng() % 2 ? pick(rng, kInterfaces) : pick(rng, kNames);
    if (rng() % 3 == 0) text = mutated_name(text.c_str(), pick(rng, kNames), valid_text);
    const char* string = type == DBUS_TYPE_OBJECT_PATH ? pick(rng, kPaths) : text.c_str();
    switch (type) {
        case DBUS_TYPE_BOOLEAN:
            dbus_message_iter_append_basic(iter, type, &boolean);
            break;
        case DBUS_TYPE_INT32:
            dbus_message_iter_append_basic(iter, type, &integer);
            break;
        case DBUS_TYPE_DOUBLE:
            dbus_message_iter_append_basic(iter, type, &number);
            break;
        case DBUS_TYPE_OBJECT_PATH:
            dbus_message_iter_append_basic(iter, type, &string);
            break;
        default:
            dbus_message_iter_append_basic(iter, DBUS_TYPE_STRING, &string);
    }
}

// Arguments as callers write them: mostly the shapes the service's methods take.
void append_arguments(std::minstd_rand& rng, DBusMessage* message) {
    static const char* const kShapes[] = {"", "b", "s", "ss", "ssv", "i", "bb", "v", "sb", "o"};
    const char* shape = pick(rng, kShapes);
    DBusMessageIter iter;
    dbus_message_iter_init_append(message, &iter);
    for (const char* c = shape; *c; ++c) {
        if (*c != 'v') {
            append_basic(rng, &iter, *c);
            continue;
        }
        static const int kInner[] = {DBUS_TYPE_BOOLEAN, DBUS_TYPE_INT32, DBUS_TYPE_STRING,
                                     DBUS_TYPE_DOUBLE, DBUS_TYPE_OBJECT_PATH};
        const int inner = kInner[rng() % 5];
        const char signature[2] = {char(inner), 0};
        DBusMessageIter variant;
        dbus_message_iter_open_container(&iter, DBUS_TYPE_VARIANT, signature, &variant);
        append_basic(rng, &variant, inner);
        dbus_message_iter_close_container(&iter, &variant);
    }
}

// A new message of type, without arguments, with the names of old where it has them.
bus::Message remade(std::minstd_rand& rng, DBusMessage* old, int type) {
    const char* path = old ? dbus_message_get_path(old) : nullptr;
    const char* interface = old ? dbus_message_get_interface(old) : nullptr;
    const char* member = old ? dbus_message_get_member(old) : nullptr;
    if (!path) path = pick(rng, kPaths);
    if (!member) member = pick(rng, kNames);
    bus::Message m;
    switch (type) {
        case DBUS_MESSAGE_TYPE_SIGNAL:
            m.reset(dbus_message_new_signal(path, interface ? interface : bus::kInterface, member));
            break;
        case DBUS_MESSAGE_TYPE_METHOD_RETURN:
        case DBUS_MESSAGE_TYPE_ERROR:
            m.reset(dbus_message_new(type));
            dbus_message_set_reply_serial(m.get(), 1 + rng() % 5);
            if (type == DBUS_MESSAGE_TYPE_ERROR)
                dbus_message_set_error_name(m.get(), "org.freedesktop.DBus.Error.Failed");
            if (rng() % 2) dbus_message_set_path(m.get(), path);
            break;
        default:
            m.reset(dbus_message_new_method_call(nullptr, path, interface, member));
    }
    return m;
}

bus::Message mutated(std::minstd_rand& rng, DBusMessage* old) {
    const int type = old ? dbus_message_get_type(old) : DBUS_MESSAGE_TYPE_METHOD_CALL;
    bus::Message m;
    switch (rng() % 8) {
        case 0: {  // another kind of message
            static const int kTypes[] = {DBUS_MESSAGE_TYPE_METHOD_CALL, DBUS_MESSAGE_TYPE_SIGNAL,
                                         DBUS_MESSAGE_TYPE_METHOD_RETURN, DBUS_MESSAGE_TYPE_ERROR};
            m = remade(rng, old, kTypes[rng() % 4]);
            append_arguments(rng, m.get());
            return m;
        }
        case 1:  // other arguments
            m = remade(rng, old, type);
            append_arguments(rng, m.get());
            return m;
        default:
            break;
    }
    // One header field or flag of the message changed, its arguments kept.
    m.reset(old ? dbus_message_copy(old) : nullptr);
    if (!m) m = remade(rng, nullptr, DBUS_MESSAGE_TYPE_METHOD_CALL);
    DBusMessage* const message = m.get();
    const bool call = dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL;
    switch (rng() % 6) {
        case 0: {
            const std::string name = rng() % 2 ? pick(rng, kNames)
                                               : mutated_name(dbus_message_get_member(message),
                                                              pick(rng, kNames), valid_member);
            dbus_message_set_member(message, name.c_str());
            break;
        }
        case 1: {
            const std::string name = rng() % 2
                                         ? pick(rng, kInterfaces)
                                         : mutated_name(dbus_message_get_interface(message),
                                                        pick(rng, kInterfaces), valid_interface);
            // A call may leave its interface out.
            dbus_message_set_interface(message, call && rng() % 3 == 0 ? nullptr : name.c_str());
            break;
        }
        case 2: {
            const std::string path = rng() % 2 ? pick(rng, kPaths)
                                               : mutated_name(dbus_message_get_path(message),
                                                              pick(rng, kPaths), valid_path);
            dbus_message_set_path(message, path.c_str());
            break;
        }
        case 3:
            dbus_message_set_no_reply(message, !dbus_message_get_no_reply(message));
            break;
        default:  // other arguments
            m = remade(rng, message, dbus_message_get_type(message));
            append_arguments(rng, m.get());
    }
    return m;
}

// The boolean inside the variant at iter, or -1 when there is none.
int variant_boolean(DBusMessageIter* iter) {
    if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_VARIANT) return -1;
    DBusMessageIter inner;
    dbus_message_iter_recurse(iter, &inner);
    if (dbus_message_iter_get_arg_type(&inner) != DBUS_TYPE_BOOLEAN) return -1;
    dbus_bool_t value = FALSE;
    dbus_message_iter_get_basic(&inner, &value);
    return value ? 1 : 0;
}

// What the service answered to a Get or GetAll of its own property: the window's state.
void check_property_answer(DBusMessage* request, DBusMessage* reply) {
    const char* path = dbus_message_get_path(request);
    const char* member = dbus_message_get_member(request);
    const char* interface = dbus_message_get_interface(request);
    const char *asked_interface = nullptr, *property = nullptr;
    if (dbus_message_get_type(request) != DBUS_MESSAGE_TYPE_METHOD_CALL || !path || !member ||
        std::strcmp(path, bus::kObjectPath) != 0 ||
        (interface && std::strcmp(interface, DBUS_INTERFACE_PROPERTIES) != 0))
        return;
    const bool get = std::strcmp(member, "Get") == 0 && dbus_message_has_signature(request, "ss") &&
                     dbus_message_get_args(request, nullptr, DBUS_TYPE_STRING, &asked_interface,
                                           DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID) &&
                     std::strcmp(property, "Mainwindow") == 0;
    const bool all = std::strcmp(member, "GetAll") == 0 &&
                     dbus_message_has_signature(request, "s") &&
                     dbus_message_get_args(request, nullptr, DBUS_TYPE_STRING, &asked_interface,
                                           DBUS_TYPE_INVALID);
    if ((!get && !all) || std::strcmp(asked_interface, bus::kInterface) != 0) return;
    const int shown = rig->screen->is_on_screen() ? 1 : 0;
    DBusMessageIter iter;
    int value = -1;
    if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN &&
        dbus_message_iter_init(reply, &iter)) {
        if (get) {
            value = variant_boolean(&iter);
        } else if (dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_ARRAY) {
            DBusMessageIter dict, entry;
            dbus_message_iter_recurse(&iter, &dict);
            const char* name = nullptr;
            if (dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY) {
                dbus_message_iter_recurse(&dict, &entry);
                dbus_message_iter_get_basic(&entry, &name);
                dbus_message_iter_next(&entry);
                if (name && std::strcmp(name, "Mainwindow") == 0) value = variant_boolean(&entry);
            }
        }
    }
    if (value != shown)
        fuzz::fail("%s of Mainwindow answered %d with the window %s", member, value,
                   shown ? "shown" : "hidden");
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size,
                                          unsigned int seed) {
    std::minstd_rand rng(seed);
    if (rng() % 4 == 0) return LLVMFuzzerMutate(data, size, max_size);
    bus::Message old(
        dbus_message_demarshal(reinterpret_cast<const char*>(data), int(size), nullptr));
    bus::Message m = mutated(rng, old.get());
    if (!m) return LLVMFuzzerMutate(data, size, max_size);
    dbus_message_set_serial(m.get(), 1);
    char* bytes = nullptr;
    int length = 0;
    if (!dbus_message_marshal(m.get(), &bytes, &length))
        return LLVMFuzzerMutate(data, size, max_size);
    size_t out = 0;
    if (size_t(length) <= max_size) {
        std::memcpy(data, bytes, size_t(length));
        out = size_t(length);
    }
    dbus_free(bytes);
    return out ? out : LLVMFuzzerMutate(data, size, max_size);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The window's pictures and a backlight file of the target's own.
    setenv("QUORVEL_DATADIR", QUORVEL_FUZZ_DATADIR, 0);
    setenv("QUORVEL_BACKLIGHT_FILE", fuzz::write_scratch("backlight", "1\n", 2).c_str(), 1);
    rig = new Rig;
    rig->server = std::make_shared<Server>();
#ifdef QUORVEL_FUZZ_FAKE_SCREEN
    fuzz::report_fd();
    rig->screen = std::make_shared<FakeScreen>();
    rig->screen->show();
#else
    fuzz::start_toolkit();
    rig->window = std::make_shared<quorvel::src::MainWindow>();
    rig->screen = rig->window;
    rig->window->show_all();
#endif
    rig->server->set_mainwindow(rig->screen);

    DBusError error;
    dbus_error_init(&error);
    const std::string address = "unix:dir=" + fuzz::scratch_dir();
    rig->listener = dbus_server_listen(address.c_str(), &error);
    if (!rig->listener) fuzz::fail("cannot listen on %s: %s", address.c_str(), error.message);
    dbus_server_set_new_connection_function(rig->listener, on_new_connection, nullptr, nullptr);
    dbus_server_setup_with_g_main(rig->listener, nullptr);
    char* where = dbus_server_get_address(rig->listener);
    rig->peer = dbus_connection_open_private(where, &error);
    dbus_free(where);
    if (!rig->peer) fuzz::fail("cannot connect to the service: %s", error.message);
    dbus_connection_setup_with_g_main(rig->peer, nullptr);
    dbus_connection_add_filter(rig->peer, on_peer_message, nullptr, nullptr);
    run_until([] { return rig->service && dbus_connection_get_is_authenticated(rig->peer); },
              "connection");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DBusError error;
    dbus_error_init(&error);
    // What the bus would refuse to pass on never reaches the service.
    bus::Message received(
        dbus_message_demarshal(reinterpret_cast<const char*>(data), int(size), &error));
    if (!received) {
        dbus_error_free(&error);
        return 0;
    }
    // A copy has no serial: the connection numbers it, so each answer is told by its serial.
    bus::Message message(dbus_message_copy(received.get()));
    if (!message) fuzz::fail("cannot copy a message");
    const int type = dbus_message_get_type(message.get());
    const bool wants_answer = type == DBUS_MESSAGE_TYPE_METHOD_CALL;
    const bool may_go_unanswered = dbus_message_get_no_reply(message.get());
    // The library answers the peer interface before any handler of ours sees the message, and
    // answers any message on it (a signal too, even with no answer asked for): its own business.
    const bool library_answers = dbus_message_has_interface(message.get(), DBUS_INTERFACE_PEER);

    dbus_uint32_t serial = 0;
    if (!dbus_connection_send(rig->peer, message.get(), &serial)) fuzz::fail("cannot send");
    // The library answers a ping itself; it is handled after the message, so once its answer
    // is back every answer the message got in its turn is back too.
    bus::Message ping(dbus_message_new_method_call(nullptr, "/", DBUS_INTERFACE_PEER, "Ping"));
    dbus_uint32_t ping_serial = 0;
    dbus_connection_send(rig->peer, ping.get(), &ping_serial);
    run_until(
        [&] {
            if (!dbus_connection_get_is_connected(rig->peer) ||
                !dbus_connection_get_is_connected(rig->service))
                fuzz::fail("the connection to the service was dropped");
            return rig->answers.count(ping_serial) &&
                   (!wants_answer || may_go_unanswered || library_answers ||
                    rig->answers.count(serial));
        },
        "answer");

    for (const auto& [to, count] : rig->answers) {
        if (count > 1) fuzz::fail("message %u was answered %d times", unsigned(to), count);
        if (to != serial && to != ping_serial)
            fuzz::fail("an answer to message %u, after it was done with (now %u)", unsigned(to),
                       unsigned(serial));
    }
    if (!wants_answer && !library_answers && rig->answers.count(serial)) {
        DBusMessage* reply = rig->replies[serial].get();
        fuzz::fail("a message of type %d was answered (%s %s)", type,
                   dbus_message_type_to_string(dbus_message_get_type(reply)),
                   dbus_message_get_error_name(reply) ? dbus_message_get_error_name(reply) : "");
    }
    if (rig->server->get_mainwindow() != rig->screen.get()) fuzz::fail("the window was replaced");

    if (rig->replies.count(serial)) {
        if (const char* member = own_request(message.get()))
            check_request_answer(message.get(), member, rig->replies[serial].get());
        check_property_answer(message.get(), rig->replies[serial].get());
    }
    // Serials only grow: an answer to this message arriving with a later one is caught there
    // as an answer to a message not sent.
    rig->answers.clear();
    rig->replies.clear();
    return 0;
}
