// The remote-control service under a flood of messages no well-behaved client sends: random
// members and interfaces, arguments of every type in wrong signatures, strings up to the bus's
// message limit, Set with a variant of every type, calls without an interface, signals and
// calls to other paths; then a flood of valid calls. The service must answer each one the way
// it answers a single one, keep its window, and hold on to no memory for what it was sent.
#include <dbus/dbus.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <random>

#include "bus.hpp"
#include "lockscreen.hpp"
#include "robust.hpp"

using namespace rig;

namespace {

using namespace rig::bus;

// The largest message the protocol allows; a string a little shorter fills one.
constexpr size_t kMaxMessage = DBUS_MAXIMUM_MESSAGE_LENGTH;

using Message = std::unique_ptr<DBusMessage, decltype(&dbus_message_unref)>;
// Takes over the caller's reference to m: the returned Message unrefs it when it is destroyed or
// reset, so the caller must not unref it as well. A null m is held as null and never unreffed.
Message adopt(DBusMessage* m) { return Message(m, dbus_message_unref); }

// What the service must answer to one message.
enum class Expect {
    UnknownMethod,  // the bus library's unknown-method error
    AnyError,       // some error (other object paths)
    EmptyReturn,    // a method return without arguments (Set)
    Shown,          // Get: variant boolean true
    ShownAll,       // GetAll: {"Mainwindow": variant boolean true}
    // The 32-bit integer 1, expected from ShowMainwindow and from QuitMainwindow when its argument
    // is true.
    Int1,
    // The 32-bit integer 2, expected from QuitMainwindow when its argument is false, which must
    // leave the service running.
    Int2,
    Introspection,  // a string holding the node's end tag
    Nothing,        // a signal: no reply at all
};

// Pairs a message with its verdict in advance, since the code that builds a message is what knows
// whether it is valid. It can be moved but not copied, because the message has a single owner.
struct Request {
    Message message;
    Expect expect;
};

// Random but reproducible messages and values of every type.
class Generator {
public:
    explicit Generator(unsigned seed, bool fds) : rng_(seed), fds_(fds) {
        // One descriptor serves every 'h' value. The library duplicates it when it is appended to
        // a message, so this one stays with the generator until the destructor closes it.
        null_fd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    ~Generator() {
        if (null_fd_ >= 0) close(null_fd_);
    }

    // Uniform in 0 to n - 1. n must be at least 1, because the distribution needs its upper bound
    // to be no lower than its lower one.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(int percent) { return below(100) < percent; }

    // A name element: letters, digits and underscores, not starting with a digit.
    std::string element(int max_length = 24) {
        static const char first[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
        static const char rest[] =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789";
        // The - 1 keeps the array's terminating NUL from being picked. With one first character
        // and 0 to max_length - 1 more, the result has 1 to max_length characters and is never
        // empty.
        std::string s(1, first[below(sizeof first - 1)]);
        int n = below(max_length);
        for (int i = 0; i < n; ++i) s += rest[below(sizeof rest - 1)];
        return s;
    }
    std::string member() {
        static const char* const near[] = {"ShowMainwindow", "QuitMainwindow", "Get", "Set",
                                           "GetAll",         "Introspect"};
        for (;;) {
            // One name in five is a served name with one to three characters added, to catch
            // matching by prefix. Such a name can itself be served, as "Get" plus "All" gives
            // "GetAll", so the result is compared with the whole list and drawn again if it is
            // there.
            std::string m = chance(20) ? std::string(near[below(6)]) + element(3) : element();
            bool known = false;
            for (const char* k : near) known = known || m == k;
            if (!known) return m;
        }
    }
    std::string interface() {
        // Two to five elements: the protocol requires an interface name to have at least two, and
        // the library refuses to build a message with an invalid name.
        int parts = 2 + below(4);
        std::string s = element(12);
        for (int i = 1; i < parts; ++i) s += "." + element(12);
        return s;
    }
    std::string path() {
        std::string s;
        // Zero to three elements. Zero gives the root path "/", since an empty string is not a
        // valid object path.
        int parts = below(4);
        for (int i = 0; i < parts; ++i) s += "/" + element(10);
        return s.empty() ? "/" : s;
    }
    // Valid UTF-8 with letters, controls, multi-byte characters; occasionally long.
    std::string text(size_t length = 0) {
        static const char* const pieces[] = {"a",  "Z", " ",  "\t", "\n", "\x01", "\x7f", "é",
                                             "正", "😀", "%s", "%n", "\\", "\"",   "<",    "&"};
        // About 3 in 100 strings aim at 1 to 65536 bytes, the others at 0 to 39, so empty strings
        // occur too.
        if (length == 0) length = chance(3) ? 1 + below(65536) : below(40);
        // Whole pieces are added until the length is reached, so a multi-byte character is never
        // cut and the text stays valid UTF-8. The result can overshoot: one byte short of the
        // target, a four-byte piece ends three bytes past it.
        std::string s;
        while (s.size() < length) s += pieces[below(sizeof pieces / sizeof *pieces)];
        return s;
    }

    // One complete type of at most depth levels of nesting.
    std::string type(int depth = 3) {
        static const char basic[] = "ybnqiuxtdsog";
        // Picks 0 to 12 are types without contents and 13 to 17 are containers. At depth 0 only
        // the first group can be drawn, which ends the recursion.
        int pick = below(depth > 0 ? 18 : 13);
        if (pick < 12) return std::string(1, basic[pick]);
        // A descriptor can only be sent over a connection that negotiated passing them, so without
        // that a string takes its place.
        if (pick == 12) return fds_ ? "h" : "s";
        if (pick == 13 || pick == 14) return "a" + type(depth - 1);
        if (pick == 15) return "v";
        // A dict entry exists only as an array's element, so it is always made together with its
        // 'a', and its key must be a basic type.
        if (pick == 16) return std::string("a{") + basic[below(12)] + type(depth - 1) + "}";
        std::string s = "(";
        // One to four members, because the protocol has no empty struct.
        int n = 1 + below(4);
        for (int i = 0; i < n; ++i) s += type(depth - 1);
        return s + ")";
    }
    // A signature of up to five complete types.
    std::string signature(int max_types = 5) {
        std::string s;
        int n = below(max_types + 1);
        for (int i = 0; i < n; ++i) {
            std::string t = type();
            // The protocol limits a signature to 255 bytes. A single type here has at most 106: a
            // struct of four members grows from 6 bytes at depth 1 to 26 at depth 2 and 106 at
            // depth 3. Stopping at 200 therefore keeps the whole within the limit.
            if (s.size() + t.size() > 200) break;
            s += t;
        }
        return s;
    }

    // Appends one value of the complete type at sig (advanced past it).
    void append(DBusMessageIter* iter, const char*& sig) {
        const char code = *sig;
        switch (code) {
            case 'y':
            case 'b':
            case 'n':
            case 'q':
            case 'i':
            case 'u':
            case 'x':
            case 't':
            case 'd':
            case 's':
            case 'o':
            case 'g':
            case 'h':
                append_basic(iter, code);
                ++sig;
                return;
            case 'v': {
                // The variant's type is not part of the outer signature, so it is drawn here, and
                // sig moves on by the single 'v' only.
                std::string inner = type(2);
                DBusMessageIter sub;
                dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, inner.c_str(), &sub);
                const char* p = inner.c_str();
                append(&sub, p);
                dbus_message_iter_close_container(iter, &sub);
                ++sig;
                return;
            }
            case 'a': {
                const char* element_sig = sig + 1;
                // The element's signature is cut out so that it can be walked afresh for each
                // element. For "a{sv}i" it is "{sv}", and sig ends up at the 'i'.
                std::string element(element_sig, end_of_type(element_sig));
                DBusMessageIter sub;
                dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, element.c_str(), &sub);
                // Arrays hold zero to three elements, except that one byte array in ten may have
                // up to 99999, which makes a large message cheaply.
                int n = element == "y" && chance(10) ? below(100000) : below(4);
                for (int i = 0; i < n; ++i) {
                    const char* p = element.c_str();
                    // The opening brace is stepped over, then key and value are appended in turn,
                    // each call leaving p at the next type. The closing brace is left unread,
                    // since p starts again for the next element.
                    if (element[0] == '{') {
                        DBusMessageIter entry;
                        dbus_message_iter_open_container(&sub, DBUS_TYPE_DICT_ENTRY, nullptr,
                                                         &entry);
                        ++p;
                        append(&entry, p);
                        append(&entry, p);
                        dbus_message_iter_close_container(&sub, &entry);
                    } else {
                        append(&sub, p);
                    }
                }
                dbus_message_iter_close_container(iter, &sub);
                // Computed from the signature rather than taken from p, because an empty array
                // never walks its element type.
                sig = end_of_type(element_sig);
                return;
            }
            case '(': {
                DBusMessageIter sub;
                dbus_message_iter_open_container(iter, DBUS_TYPE_STRUCT, nullptr, &sub);
                // Past the parenthesis, each nested append moves sig over one member, until the
                // closing one is reached and skipped too.
                ++sig;
                while (*sig != ')') append(&sub, sig);
                dbus_message_iter_close_container(iter, &sub);
                ++sig;
                return;
            }
        }
        ADD_FAILURE() << "unexpected type code " << code;
        // Moving on even here lets the loop in append_all come to the end of the signature instead
        // of repeating the failure for ever.
        ++sig;
    }

    void append_all(DBusMessage* m, const std::string& sig) {
        DBusMessageIter iter;
        dbus_message_iter_init_append(m, &iter);
        const char* p = sig.c_str();
        while (*p) append(&iter, p);
    }

private:
    // Appends one value of the basic type code.
    void append_basic(DBusMessageIter* iter, char code) {
        static const double doubles[] = {0.0, -0.0, 1e308, -1e-308, 3.5, 1.0 / 0.0, 0.0 / 0.0};
        DBusBasicValue v{};
        // Declared outside the switch because v.str points into it until the append has copied the
        // text.
        std::string text_value;
        switch (code) {
            case 'y':
                v.byt = static_cast<unsigned char>(below(256));
                break;
            case 'b':
                // The protocol allows only 0 and 1 for a boolean, although it takes four bytes.
                v.bool_val = below(2);
                break;
            case 'n':
            case 'q':
                // Signed and unsigned types of one width share a case: the library reads the value
                // back by its type code, so the same random bits serve for both, negative values
                // included.
                v.u16 = static_cast<dbus_uint16_t>(rng_());
                break;
            case 'i':
            case 'u':
                v.u32 = static_cast<dbus_uint32_t>(rng_());
                break;
            case 'x':
            case 't':
                v.u64 = (dbus_uint64_t(rng_()) << 32) | rng_();
                break;
            case 'd':
                v.dbl = doubles[below(7)];
                break;
            case 's':
                text_value = text();
                break;
            case 'o':
                text_value = path();
                break;
            case 'g':
                text_value = signature(3);
                break;
            case 'h':
                v.fd = null_fd_;
                break;
        }
        if (code == 's' || code == 'o' || code == 'g') v.str = text_value.data();
        dbus_message_iter_append_basic(iter, code, &v);
    }
    // Past the complete type that starts at sig.
    static const char* end_of_type(const char* sig) {
        // An array ends where its element ends, and a struct or dict entry after its matching
        // bracket. For "a{s(ib)}v" the 'a' recurses to the brace, the loop passes 's' and "(ib)",
        // and the result points at the 'v'. The signature must be well formed, or the loop would
        // run past its end.
        if (*sig == 'a') return end_of_type(sig + 1);
        if (*sig == '(' || *sig == '{') {
            char close = *sig == '(' ? ')' : '}';
            ++sig;
            while (*sig != close) sig = end_of_type(sig);
            return sig + 1;
        }
        return sig + 1;
    }

    std::mt19937 rng_;
    bool fds_;
    int null_fd_ = -1;
};

Message call(const char* interface, const char* member, const char* path = kPath) {
    return adopt(dbus_message_new_method_call(kService, path, interface, member));
}

Message call_with(Generator& g, const char* interface, const char* member, const std::string& sig) {
    Message m = call(interface, member);
    g.append_all(m.get(), sig);
    return m;
}

Message strings(const char* member, std::vector<std::string> args,
                const char* interface = kProperties) {
    Message m = call(interface, member);
    // Each string is appended after those before it, so the order of args is the order in the
    // message. The library takes the address of the pointer and copies the text, so args need only
    // last for the call.
    for (const auto& a : args) {
        const char* p = a.c_str();
        dbus_message_append_args(m.get(), DBUS_TYPE_STRING, &p, DBUS_TYPE_INVALID);
    }
    return m;
}

Message boolean_call(const char* interface, const char* member, bool value,
                     const char* path = kPath) {
    Message m = call(interface, member, path);
    // The library reads a dbus_bool_t, which is wider than a C++ bool, so the address of value
    // itself must not be passed.
    dbus_bool_t b = value ? TRUE : FALSE;
    dbus_message_append_args(m.get(), DBUS_TYPE_BOOLEAN, &b, DBUS_TYPE_INVALID);
    return m;
}

// Properties.Set of the named property to a variant of value_type holding a random value.
Message set_call(Generator& g, std::vector<std::string> names, const std::string& value_type = "b",
                 const char* interface = kProperties) {
    Message m = strings("Set", std::move(names), interface);
    DBusMessageIter iter, variant;
    // Appending resumes after the strings already in the message, so two names and this variant
    // give the signature "ssv" that Set takes.
    dbus_message_iter_init_append(m.get(), &iter);
    dbus_message_iter_open_container(&iter, DBUS_TYPE_VARIANT, value_type.c_str(), &variant);
    const char* p = value_type.c_str();
    g.append(&variant, p);
    dbus_message_iter_close_container(&iter, &variant);
    return m;
}

// One message a hostile or careless client could send.
Request hostile(Generator& g) {
    static const char* const known[] = {"ShowMainwindow", "QuitMainwindow", "Get", "Set", "GetAll"};
    static const char* const valid_sig[] = {"b", "b", "ss", "ssv", "s"};
    static const char* const home[] = {kInterface, kInterface, kProperties, kProperties,
                                       kProperties};
    // Splits the messages by percentage: 30 wrong signatures, 25 unknown members, 15 Set with a
    // value of some type, 12 property requests with foreign names, 8 altered booleans, 5 to other
    // paths and 5 signals.
    const int kind = g.below(100);

    if (kind < 30) {
        // A known member with a signature it does not take, on its interface, on none, or on
        // the wrong one.
        int k = g.below(5);
        std::string sig;
        // Drawn again while it happens to be the one signature the member takes, since that call
        // would be valid and not answered with the expected error. An empty signature is kept:
        // none of the five members takes no arguments.
        do sig = g.signature();
        while (sig == valid_sig[k]);
        const int where = g.below(3);
        const std::string other = g.interface();
        // A null interface leaves the field out of the message, which the protocol permits for
        // method calls. The wrong signature must then be refused by member name alone.
        const char* interface = where == 0 ? home[k] : where == 1 ? nullptr : other.c_str();
        return {call_with(g, interface, known[k], sig), Expect::UnknownMethod};
    }
    if (kind < 55) {
        // A member nobody serves, anywhere.
        const std::string member = g.member();
        const int where = g.below(4);
        const std::string other = g.interface();
        const char* interface = where == 0   ? kInterface
                                : where == 1 ? kProperties
                                : where == 2 ? nullptr
                                             : other.c_str();
        return {call_with(g, interface, member.c_str(), g.signature()), Expect::UnknownMethod};
    }
    if (kind < 70) {
        // Set with a value of any type: accepted, and changes nothing.
        const std::string value_type = g.type();
        return {set_call(g, {kInterface, "Mainwindow"}, value_type,
                         g.chance(50) ? kProperties : nullptr),
                Expect::EmptyReturn};
    }
    if (kind < 82) {
        // Property requests with the right signature and names that are not ours.
        static const char* const names[] = {"Mainwindow", "mainwindow", "MainWindow", "Mainwindow ",
                                            ""};
        static const char* const interfaces[] = {kInterface, "org.fendmoor.quorvelserver", "",
                                                 kProperties};
        std::string interface = g.chance(50) ? g.text() : interfaces[g.below(4)];
        std::string name = g.chance(50) ? g.text() : names[g.below(5)];
        // Either name may be right by itself, but both together would be a valid Get or Set, so
        // the property name is altered.
        if (interface == kInterface && name == "Mainwindow") name = "Mainwindow2";
        switch (g.below(3)) {
            case 0:
                return {strings("Get", {interface, name}), Expect::UnknownMethod};
            case 1: {
                // GetAll sends no property name, so the right interface alone would make it valid,
                // even where the name beside it is wrong.
                if (interface == kInterface) interface += "X";
                return {strings("GetAll", {interface}), Expect::UnknownMethod};
            }
            default:
                return {set_call(g, {interface, name}), Expect::UnknownMethod};
        }
    }
    if (kind < 90) {
        // The two methods with their boolean wrapped, doubled or given as another type.
        static const char* const sigs[] = {"v", "(b)", "bb", "ab", "i", "s", "y", "bv", "a{sb}"};
        const char* member = g.chance(50) ? "ShowMainwindow" : "QuitMainwindow";
        return {call_with(g, g.chance(50) ? kInterface : nullptr, member, sigs[g.below(9)]),
                Expect::UnknownMethod};
    }
    if (kind < 95) {
        // The right calls sent to paths where nothing is registered.
        static const char* const paths[] = {
            "/", "/org", "/org/fendmoor", "/org/fendmoor/quorvel/child", "/org/fendmoor/quorvelx"};
        // The argument is false, the value that hides the window at the end of the test. A call
        // served in spite of its path would thus fail twice: by a reply that is no error, and by
        // the missing window.
        return {boolean_call(g.chance(50) ? kInterface : nullptr, "ShowMainwindow", false,
                             paths[g.below(5)]),
                Expect::AnyError};
    }
    // Signals at the service's object, named like its methods or not at all.
    const std::string interface = g.chance(50) ? std::string(kInterface) : g.interface();
    const std::string member = g.chance(50) ? std::string(known[g.below(5)]) : g.member();
    Message m = adopt(dbus_message_new_signal(kPath, interface.c_str(), member.c_str()));
    // A signal without a destination is a broadcast, which reaches only those who subscribed.
    // Addressing it makes the bus deliver it to the service.
    dbus_message_set_destination(m.get(), kService);
    g.append_all(m.get(), g.signature());
    return {std::move(m), Expect::Nothing};
}

Request valid(Generator& g) {
    // These requests are chosen to leave the service as it was: Show only with true, Quit only
    // with false, and Set, whose value is random but has no effect. That is why Shown and ShownAll
    // can always expect true, whatever was sent before.
    switch (g.below(10)) {
        case 0:
        case 1:
            return {
                strings("Get", {kInterface, "Mainwindow"}, g.chance(80) ? kProperties : nullptr),
                Expect::Shown};
        case 2:
        case 3:
            return {strings("GetAll", {kInterface}), Expect::ShownAll};
        case 4:
            return {call(g.chance(50) ? kIntrospectable : nullptr, "Introspect"),
                    Expect::Introspection};
        case 5:
        case 6:
            return {boolean_call(g.chance(80) ? kInterface : nullptr, "QuitMainwindow", false),
                    Expect::Int2};
        case 7:
            return {boolean_call(kInterface, "ShowMainwindow", true), Expect::Int1};
        default:
            return {set_call(g, {kInterface, "Mainwindow"}), Expect::EmptyReturn};
    }
}

// What is wrong with reply as the answer that expect asks for; empty when it is right.
std::string judge(DBusMessage* reply, Expect expect) {
    if (!reply) return "no reply";
    const int type = dbus_message_get_type(reply);
    const char* error =
        type == DBUS_MESSAGE_TYPE_ERROR ? dbus_message_get_error_name(reply) : nullptr;
    // Describes the reply for a failure message: the error's name and, if its first argument is a
    // string, its text, or else the signature of the return.
    auto got = [&] {
        std::string s = error ? std::string("error ") + error
                              : "return " + std::string(dbus_message_get_signature(reply));
        if (error) {
            const char* text = nullptr;
            if (dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID))
                s += std::string(": ") + text;
        }
        return s;
    };
    DBusMessageIter iter, inner;
    switch (expect) {
        case Expect::UnknownMethod:
            return error && std::string(error) == kUnknownMethod ? "" : got();
        case Expect::AnyError:
            return error ? "" : got();
        case Expect::EmptyReturn:
            return !error && std::string(dbus_message_get_signature(reply)).empty() ? "" : got();
        case Expect::Shown:
        case Expect::ShownAll: {
            if (error || !dbus_message_iter_init(reply, &iter)) return got();
            if (expect == Expect::ShownAll) {
                // The signature is checked before the iterators descend, because recursing into a
                // value or reading it as the wrong type is not allowed by the library.
                if (std::string(dbus_message_get_signature(reply)) != "a{sv}") return got();
                DBusMessageIter entry;
                dbus_message_iter_recurse(&iter, &entry);
                dbus_message_iter_recurse(&entry, &inner);
                const char* key = nullptr;
                dbus_message_iter_get_basic(&inner, &key);
                if (std::string(key) != "Mainwindow") return std::string("key ") + key;
                dbus_message_iter_next(&inner);
                // Leaves iter at the entry's value, so that from here on GetAll's variant is read
                // by the same lines as Get's, where iter is at the first argument.
                iter = inner;
            } else if (std::string(dbus_message_get_signature(reply)) != "v") {
                return got();
            }
            dbus_message_iter_recurse(&iter, &inner);
            if (dbus_message_iter_get_arg_type(&inner) != DBUS_TYPE_BOOLEAN)
                return "variant not boolean";
            dbus_bool_t shown = FALSE;
            dbus_message_iter_get_basic(&inner, &shown);
            return shown ? "" : "window not shown";
        }
        case Expect::Int1:
        case Expect::Int2: {
            dbus_int32_t value = 0;
            if (error ||
                !dbus_message_get_args(reply, nullptr, DBUS_TYPE_INT32, &value, DBUS_TYPE_INVALID))
                return got();
            return value == (expect == Expect::Int1 ? 1 : 2) ? ""
                                                             : "result " + std::to_string(value);
        }
        case Expect::Introspection: {
            const char* text = nullptr;
            if (error ||
                !dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID))
                return got();
            std::string s = text;
            // The end tag and its newline are 8 characters. The size test comes first so that
            // size() - 8 cannot wrap around on a short string.
            return s.size() > 9 && s.compare(s.size() - 8, 8, "</node>\n") == 0
                       ? ""
                       : "introspection " + s;
        }
        case Expect::Nothing:
            return "";
    }
    return "?";
}

class Bus {
public:
    // A private connection is this object's own to close, whereas a shared one must not be closed
    // by its users. If connecting fails, connection_ stays null, which the caller has to check
    // through get() before using the other methods.
    Bus() {
        DBusError error;
        dbus_error_init(&error);
        connection_ = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
        dbus_error_free(&error);
        // Connections to a bus end the process by default when the bus goes away; switched off, a
        // lost bus shows up as failed requests in the test instead.
        if (connection_) dbus_connection_set_exit_on_disconnect(connection_, FALSE);
    }
    ~Bus() {
        // A private connection must be closed before its last reference is dropped.
        if (!connection_) return;
        dbus_connection_close(connection_);
        dbus_connection_unref(connection_);
    }
    DBusConnection* get() const { return connection_; }
    bool can_pass_fds() const {
        return dbus_connection_can_send_type(connection_, DBUS_TYPE_UNIX_FD);
    }

    // Sends every request, a window of them at a time, and returns how many were answered
    // wrongly (the first few are reported).
    int exchange(std::vector<Request>& requests, int timeout_ms = 60000) {
        int wrong = 0;
        constexpr size_t kWindow = 256;
        for (size_t start = 0; start < requests.size(); start += kWindow) {
            std::vector<DBusPendingCall*> pending;
            const size_t end = std::min(requests.size(), start + kWindow);
            for (size_t i = start; i < end; ++i) {
                DBusPendingCall* p = nullptr;
                if (requests[i].expect == Expect::Nothing)
                    dbus_connection_send(connection_, requests[i].message.get(), nullptr);
                else if (!dbus_connection_send_with_reply(connection_, requests[i].message.get(),
                                                          &p, timeout_ms))
                    p = nullptr;
                // Pushed for signals as well, as null, so that pending[i - start] stays the entry
                // of requests[i].
                pending.push_back(p);
            }
            // Sending only queues a message; this blocks until the queue has been written out.
            dbus_connection_flush(connection_);
            for (size_t i = start; i < end; ++i) {
                DBusPendingCall* p = pending[i - start];
                if (requests[i].expect == Expect::Nothing) continue;
                std::string verdict = "not sent";
                // The pointer is null when the send failed or the connection was already closed.
                // The verdict then stays "not sent" and counts as a wrong answer.
                if (p) {
                    dbus_pending_call_block(p);
                    // Stealing hands the reply's reference to this code, so it is unreffed once
                    // judged, separately from the pending call.
                    DBusMessage* reply = dbus_pending_call_steal_reply(p);
                    verdict = judge(reply, requests[i].expect);
                    if (reply) dbus_message_unref(reply);
                    dbus_pending_call_unref(p);
                }
                // The count comes second, so it rises only for wrong answers; all are counted, but
                // only five per exchange are printed, so that a broken service does not flood the
                // log.
                if (!verdict.empty() && ++wrong <= 5) {
                    DBusMessage* m = requests[i].message.get();
                    const char* interface = dbus_message_get_interface(m);
                    ADD_FAILURE() << "request " << i << ": " << (interface ? interface : "(none)")
                                  << "."
                                  << (dbus_message_get_member(m) ? dbus_message_get_member(m) : "?")
                                  << " (" << dbus_message_get_signature(m) << ") on "
                                  << dbus_message_get_path(m) << ": " << verdict;
                }
            }
            // Done after judging, because the failure text reads the request's message. It frees
            // the window's messages before the next window is sent.
            for (size_t i = start; i < end; ++i) requests[i].message.reset();
        }
        return wrong;
    }

private:
    DBusConnection* connection_ = nullptr;
};

// Generates all requests before the first is sent, so the time spent building them does not thin
// out the flood.
std::vector<Request> batch(Generator& g, int count, Request (*make)(Generator&)) {
    std::vector<Request> out;
    out.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) out.push_back(make(g));
    return out;
}

// Requests whose strings make the message as large as the bus lets it be.
std::vector<Request> huge(size_t max_string) {
    std::vector<Request> out;
    // Each size gives three messages, nine in all: an unknown property, an unknown interface, and
    // a string where ShowMainwindow takes a boolean. They exist together and fit in one window of
    // exchange, so the strings alone take about 435 MiB in the test process.
    for (size_t size : {size_t(1) << 20, size_t(16) << 20, max_string}) {
        const std::string big(size, 'x');
        out.push_back({strings("Get", {kInterface, big}), Expect::UnknownMethod});
        out.push_back({strings("GetAll", {big}), Expect::UnknownMethod});
        Message m = call(kInterface, "ShowMainwindow");
        const char* p = big.c_str();
        dbus_message_append_args(m.get(), DBUS_TYPE_STRING, &p, DBUS_TYPE_INVALID);
        out.push_back({std::move(m), Expect::UnknownMethod});
    }
    return out;
}

}  // namespace

TEST(HostileBus, ServiceAnswersEveryMessageRightAndKeepsItsWindowAndMemory) {
    X x;
    LockScreen lock;
    ASSERT_TRUE(lock.start_shown(x)) << lock.child().err();
    const pid_t pid = lock.child().pid();
    const unsigned long window = x.mapped_window_of(pid);
    ASSERT_NE(window, 0u);
    // Kept to compare after the flood, so that an extra window, even one never mapped, is noticed.
    const auto toplevels = x.windows_of(pid);  // the window and the toolkit's hidden leader

    Bus bus;
    ASSERT_NE(bus.get(), nullptr);
    // The fixed seed repeats the same messages on each run with the same descriptor support. The
    // one generator is used throughout, so successive rounds continue its sequence and differ from
    // one another.
    Generator g(20240611u, bus.can_pass_fds());
    // The string that fills a message to the protocol's limit, less room for the header.
    const size_t max_string = kMaxMessage - 4096;

    // A first round of every kind, so that what the toolkit and the bus library set up once
    // (and the allocator's arenas) are in place before memory is measured.
    // Each round is a thousand generated messages, or the few huge ones.
    struct Rounds {
        const char* kind;
        Request (*make)(Generator&);  // null: the huge requests
        int count;
    };
    auto send = [&](const Rounds& r) {
        for (int round = 0; round < r.count; ++round) {
            auto requests = r.make ? batch(g, 1000, r.make) : huge(max_string);
            EXPECT_EQ(bus.exchange(requests), 0) << r.kind << " round " << round;
        }
    };
    for (const Rounds& r : {Rounds{"warm-up hostile", hostile, 1},
                            Rounds{"warm-up huge", nullptr, 1}, Rounds{"warm-up valid", valid, 1}})
        send(r);
    ASSERT_TRUE(lock.child().running()) << lock.child().err();
    const long before = robust::resident_kib(pid);
    // Counted after the warm-up like the memory, so descriptors the service opens once and keeps
    // are in both counts.
    const size_t fds_before = robust::open_fds(pid);

    for (const Rounds& r :
         {Rounds{"hostile", hostile, 10}, Rounds{"huge", nullptr, 1}, Rounds{"valid", valid, 10}})
        send(r);
    ASSERT_TRUE(lock.child().running()) << lock.child().err();
    const long after = robust::resident_kib(pid);

    EXPECT_EQ(x.mapped_window_of(pid), window) << "the service lost or replaced its window";
    EXPECT_EQ(x.windows_of(pid), toplevels);
    // Must be checked before the calls further down, which hide the window and end the service on
    // purpose.
    for (const char* line : {"hide mainwindow.", "quit mainwindow."})
        EXPECT_EQ(lock.child().count_line(line), 0) << line;
    EXPECT_EQ(robust::open_fds(pid), fds_before) << "descriptors received with messages were kept";
    std::cerr << "resident memory: " << before << " KiB before, " << after << " KiB after\n";
    // AddressSanitizer holds freed memory back for a while, so resident memory grows there without
    // a leak. Otherwise the limit of 1024 KiB is spread over some 20000 messages, about 52 bytes
    // each, so even a small block kept per message exceeds it. Shrinking gives a negative
    // difference and passes.
    if (!robust::kUnderAsan) {
        EXPECT_LT(after - before, 1024) << "KiB of growth";
    }

    // It still does what it is asked, on the same window.
    auto ask = [&](const char* member, bool value) {
        std::vector<Request> one;
        one.push_back({boolean_call(kInterface, member, value), Expect::Int1});
        EXPECT_EQ(bus.exchange(one), 0) << member << "(" << value << ")";
    };
    ask("ShowMainwindow", false);
    EXPECT_TRUE(x.wait_unmapped(pid));
    ask("ShowMainwindow", true);
    EXPECT_TRUE(lock.wait_shown(x));
    // The same window id after hiding and showing means the window was unmapped and mapped again,
    // not destroyed and created anew.
    EXPECT_EQ(x.mapped_window_of(pid), window);

    // Drawing a gesture shows that pointer input still works after the flood, not only the bus
    // interface.
    x.stroke(cell_path(kSleepCells));
    EXPECT_TRUE(lock.child().wait_for_line("sleep: 2000", 20000)) << lock.child().err();

    // The reply must arrive although the service is about to end, and then the process has to exit
    // with status 0 by itself within 20 seconds.
    ask("QuitMainwindow", true);
    EXPECT_EQ(lock.child().wait(20000), 0) << lock.child().err().substr(0, 4000);
}
