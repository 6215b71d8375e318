// The remote-control service as its clients meet it: a second start of the program, dbus-send,
// gdbus and a raw libdbus connection, all against the real lock screen on the rig's private bus.
#include <dbus/dbus.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <sstream>
#include <thread>

#include "bus.hpp"
#include "lockscreen.hpp"

using namespace rig;

namespace {

using namespace rig::bus;

// The interfaces as the first part of a dbus-send method name.
const std::string kServer = std::string(kInterface) + ".";
const std::string kProps = std::string(kProperties) + ".";

// The values of a dbus-send reply, one per line without the header, with runs of blanks
// squeezed to one ("variant boolean true").
std::vector<std::string> values(const Result& reply) {
    std::vector<std::string> out;
    auto all = lines(reply.out);
    for (size_t i = 1; i < all.size(); ++i) {
        std::string squeezed;
        for (char c : all[i]) {
            if (c == ' ' && (squeezed.empty() || squeezed.back() == ' ')) continue;
            squeezed += c;
        }
        out.push_back(squeezed);
    }
    return out;
}

using Values = std::vector<std::string>;

// Index of the first line equal to text at or after from; -1 when there is none.
int find_line(const std::vector<std::string>& all, const std::string& text, int from = 0) {
    for (size_t i = static_cast<size_t>(from); i < all.size(); ++i)
        if (all[i] == text) return static_cast<int>(i);
    return -1;
}

// The names of the attributes on an element's line, in their order.
std::vector<std::string> attribute_names(const std::string& line) {
    std::vector<std::string> names;
    size_t at = line.find(' ', line.find('<'));
    while (at != std::string::npos) {
        const size_t equals = line.find("=\"", at);
        if (equals == std::string::npos) break;
        names.push_back(line.substr(at + 1, equals - at - 1));
        const size_t end = line.find('"', equals + 2);
        if (end == std::string::npos) break;
        at = line.find(' ', end);
    }
    return names;
}

// A private libdbus connection, for what the command-line clients cannot do: calls without an
// interface field, and the reply's string byte for byte.
class RawBus {
public:
    RawBus() {
        DBusError error;
        dbus_error_init(&error);
        connection_ = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
        if (connection_) dbus_connection_set_exit_on_disconnect(connection_, FALSE);
        dbus_error_free(&error);
    }
    ~RawBus() {
        stop_ = true;
        if (answering_.joinable()) answering_.join();
        if (!connection_) return;
        dbus_connection_close(connection_);
        dbus_connection_unref(connection_);
    }
    bool connected() const { return connection_ != nullptr; }

    // Takes the service's well-known name without offering its object, and answers every call
    // from a thread of its own the way libdbus does for an unknown object, until destroyed.
    bool impersonate_service() {
        DBusError error;
        dbus_error_init(&error);
        int reply = dbus_bus_request_name(connection_, kService, 0, &error);
        dbus_error_free(&error);
        if (reply != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) return false;
        answering_ = std::thread([this] {
            while (!stop_) dbus_connection_read_write_dispatch(connection_, 20);
        });
        return true;
    }

    using Message = std::unique_ptr<DBusMessage, decltype(&dbus_message_unref)>;

    // The process that owns the service's name, and every connection in the name's queue
    // (the owner first); nullopt and 0 when nobody owns it.
    std::optional<pid_t> owner_pid() {
        std::optional<pid_t> pid;
        Message call(
            dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS,
                                         "GetConnectionUnixProcessID"),
            dbus_message_unref);
        const char* name = kService;
        dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
        std::string failed;
        Message reply = send(call.get(), failed);
        dbus_uint32_t value = 0;
        if (reply && dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_UINT32, &value,
                                           DBUS_TYPE_INVALID))
            pid = static_cast<pid_t>(value);
        return pid;
    }
    int queued_owners() {
        Message call(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                  DBUS_INTERFACE_DBUS, "ListQueuedOwners"),
                     dbus_message_unref);
        const char* name = kService;
        dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
        std::string failed;
        Message reply = send(call.get(), failed);
        char** owners = nullptr;
        int count = 0;
        if (reply && dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING,
                                           &owners, &count, DBUS_TYPE_INVALID))
            dbus_free_string_array(owners);
        return count;
    }

    // A call to the service with an optional interface and one optional boolean; the reply, or
    // null with the error's name in error.
    Message call(const char* interface, const char* member, const bool* argument,
                 std::string& error) {
        Message call(dbus_message_new_method_call(kService, kPath, interface, member),
                     dbus_message_unref);
        if (argument) {
            dbus_bool_t value = *argument ? TRUE : FALSE;
            dbus_message_append_args(call.get(), DBUS_TYPE_BOOLEAN, &value, DBUS_TYPE_INVALID);
        }
        return send(call.get(), error);
    }

    Message get_property(const char* interface, std::string& error) {
        Message call(dbus_message_new_method_call(kService, kPath, interface, "Get"),
                     dbus_message_unref);
        const char* server = kInterface;
        const char* property = "Mainwindow";
        dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &server, DBUS_TYPE_STRING, &property,
                                 DBUS_TYPE_INVALID);
        return send(call.get(), error);
    }

private:
    Message send(DBusMessage* call, std::string& error) {
        DBusError e;
        dbus_error_init(&e);
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection_, call, 5000, &e);
        error = dbus_error_is_set(&e) ? e.name : "";
        dbus_error_free(&e);
        return Message(reply, dbus_message_unref);
    }

    DBusConnection* connection_ = nullptr;
    std::atomic<bool> stop_ = false;
    std::thread answering_;
};

std::optional<int> int_result(DBusMessage* reply) {
    dbus_int32_t value = 0;
    if (!reply ||
        !dbus_message_get_args(reply, nullptr, DBUS_TYPE_INT32, &value, DBUS_TYPE_INVALID))
        return std::nullopt;
    return value;
}

std::optional<bool> variant_boolean(DBusMessage* reply) {
    DBusMessageIter iter, variant;
    if (!reply || !dbus_message_iter_init(reply, &iter) ||
        dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_VARIANT)
        return std::nullopt;
    dbus_message_iter_recurse(&iter, &variant);
    if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_BOOLEAN) return std::nullopt;
    dbus_bool_t value = FALSE;
    dbus_message_iter_get_basic(&variant, &value);
    return value != FALSE;
}

bool process_gone(pid_t pid) {
    // The process can be reaped between the open and the read, which then fails: gone too.
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    char buffer[1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n <= 0) return true;
    const std::string text(buffer, size_t(n));
    auto paren = text.rfind(')');
    return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'Z';
}

class Service : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(lock.start_shown(x)) << lock.child().err(); }

    X x;
    LockScreen lock;
};

}  // namespace

// Hiding twice, a refused quit, showing, the property's value, a Set that must not touch the
// window, and the quit that ends the program.
TEST_F(Service, ShowQuitAndPropertyRequests) {
    const pid_t pid = lock.child().pid();
    for (int round = 1; round <= 2; ++round) {
        Result hide = send(kServer + "ShowMainwindow", {"boolean:false"});
        EXPECT_EQ(values(hide), Values{"int32 1"}) << hide.err;
        EXPECT_TRUE(x.wait_unmapped(pid));
        EXPECT_EQ(lock.child().count_line("hide mainwindow."), round);
        EXPECT_EQ(lock.child().count_line("stop dark timeout."), round);
    }
    EXPECT_EQ(values(get_mainwindow()), Values{"variant boolean false"});

    Result refused = send(kServer + "QuitMainwindow", {"boolean:false"});
    EXPECT_EQ(values(refused), Values{"int32 2"}) << refused.err;
    sleep_ms(300);
    EXPECT_TRUE(lock.child().running());
    EXPECT_EQ(x.mapped_window_of(pid), 0u);
    EXPECT_EQ(lock.child().count_line("quit mainwindow."), 0);

    Result show = send(kServer + "ShowMainwindow", {"boolean:true"});
    EXPECT_EQ(values(show), Values{"int32 1"}) << show.err;
    EXPECT_TRUE(lock.wait_shown(x));
    auto err = lock.child().err_lines();
    int shown_at = find_line(err, "show mainwindow.");
    EXPECT_GE(shown_at, 0);
    EXPECT_GE(find_line(err, "reset dark timeout.", shown_at), 0) << lock.child().err();

    EXPECT_EQ(values(get_mainwindow()), Values{"variant boolean true"});
    EXPECT_EQ(values(send(kProps + "GetAll", {"string:org.fendmoor.QuorvelServer"})),
              (Values{"array [", "dict entry(", "string \"Mainwindow\"", "variant boolean true",
                      ")", "]"}));

    // Whatever a client sets, the service keeps its window: still shown, still controllable.
    for (const char* value : {"variant:boolean:false", "variant:int32:0", "variant:string:"}) {
        Result set =
            send(kProps + "Set", {"string:org.fendmoor.QuorvelServer", "string:Mainwindow", value});
        EXPECT_EQ(set.status, 0) << value << ": " << set.err;
        EXPECT_EQ(values(set), Values{}) << value;
    }
    EXPECT_NE(x.mapped_window_of(pid), 0u);
    EXPECT_EQ(values(get_mainwindow()), Values{"variant boolean true"});
    EXPECT_EQ(values(send(kServer + "ShowMainwindow", {"boolean:false"})), Values{"int32 1"});
    EXPECT_TRUE(x.wait_unmapped(pid));

    Result quit = send(kServer + "QuitMainwindow", {"boolean:true"});
    EXPECT_EQ(values(quit), Values{"int32 1"}) << quit.err;
    EXPECT_EQ(lock.child().wait(5000), 0);
    EXPECT_EQ(lock.child().count_line("quit mainwindow."), 1);
}

// Every request the service does not recognise exactly is left to the bus library, whose
// unknown-method error reaches the caller; the service and its window carry on unchanged.
TEST_F(Service, UnrecognisedRequestsGetUnknownMethodAndServiceGoesOn) {
    struct Case {
        std::string method;
        std::vector<std::string> args;
    };
    const std::string server = kServer, props = kProps;
    const std::vector<Case> cases = {
        {server + "ShowMainwindow", {}},
        {server + "ShowMainwindow", {"int32:1"}},
        {server + "ShowMainwindow", {"boolean:false", "boolean:false"}},
        {server + "QuitMainwindow", {}},
        {server + "QuitMainwindow", {"string:true"}},
        {server + "QuitMainwindow", {"boolean:true", "boolean:true"}},
        {server + "showmainwindow", {"boolean:false"}},
        {server + "Frobnicate", {"boolean:true"}},
        {"org.fendmoor.Other.QuitMainwindow", {"boolean:true"}},
        {props + "Get", {"string:org.fendmoor.QuorvelServer", "string:mainwindow"}},
        {props + "Get", {"string:org.fendmoor.QuorvelServerX", "string:Mainwindow"}},
        {props + "Get", {"string:org.fendmoor.QuorvelServer"}},
        {props + "Get", {"string:org.fendmoor.QuorvelServer", "string:Mainwindow", "int32:1"}},
        {props + "Set", {"string:org.fendmoor.QuorvelServer", "string:Mainwindow"}},
        {props + "Set",
         {"string:org.fendmoor.QuorvelServer", "string:MainWindow", "variant:boolean:false"}},
        {props + "Set",
         {"string:org.fendmoor.QuorvelServer", "string:Mainwindow", "boolean:false"}},
        {props + "GetAll", {}},
        {props + "GetAll", {"string:org.fendmoor.quorvelserver"}},
        {props + "GetAll", {"string:org.fendmoor.QuorvelServer", "string:Mainwindow"}},
    };
    const pid_t pid = lock.child().pid();
    for (const Case& c : cases) {
        std::string label = c.method;
        for (const auto& a : c.args) label += " " + a;
        Result r = send(c.method, c.args);
        EXPECT_NE(r.status, 0) << label;
        std::string member = c.method.substr(c.method.rfind('.') + 1);
        EXPECT_EQ(r.err.rfind("Error org.freedesktop.DBus.Error.UnknownMethod: Method \"" + member +
                                  "\" with signature ",
                              0),
                  0u)
            << label << ": " << r.err;
        EXPECT_EQ(values(get_mainwindow()), Values{"variant boolean true"}) << "after " << label;
    }
    EXPECT_TRUE(lock.child().running());
    EXPECT_NE(x.mapped_window_of(pid), 0u);
    for (const char* line : {"show mainwindow.", "hide mainwindow.", "quit mainwindow."})
        EXPECT_EQ(lock.child().count_line(line), 0) << line;

    // The exact text of the error, as a script that reports it would show it.
    Result r = send(server + "ShowMainwindow", {"int32:1"});
    EXPECT_EQ(r.err,
              "Error org.freedesktop.DBus.Error.UnknownMethod: Method \"ShowMainwindow\" with "
              "signature \"i\" on interface \"org.fendmoor.QuorvelServer\" doesn't exist\n\n");
}

// A call without an interface field is taken by the member name alone.
TEST_F(Service, CallsWithoutInterfaceGoByMemberName) {
    RawBus bus;
    ASSERT_TRUE(bus.connected());
    std::string error;
    const bool hide = false, keep = false, show = true;
    EXPECT_EQ(int_result(bus.call(nullptr, "ShowMainwindow", &hide, error).get()), 1) << error;
    EXPECT_TRUE(x.wait_unmapped(lock.child().pid()));
    EXPECT_EQ(variant_boolean(bus.get_property(nullptr, error).get()), false) << error;
    EXPECT_EQ(int_result(bus.call(nullptr, "QuitMainwindow", &keep, error).get()), 2) << error;
    EXPECT_EQ(int_result(bus.call(nullptr, "ShowMainwindow", &show, error).get()), 1) << error;
    EXPECT_TRUE(lock.wait_shown(x));
    EXPECT_EQ(variant_boolean(bus.get_property(nullptr, error).get()), true) << error;

    EXPECT_FALSE(bus.call(nullptr, "ShowMainwindow", nullptr, error));
    EXPECT_EQ(error, kUnknownMethod);
    EXPECT_EQ(variant_boolean(bus.get_property(nullptr, error).get()), true) << error;
}

TEST_F(Service, IntrospectionTextReadByGdbusAndInItsLineForm) {
    RawBus bus;
    ASSERT_TRUE(bus.connected());
    // With the interface named and without it: both reach the introspection handler, and the
    // text is the same.
    std::string text;
    for (const char* interface : {kIntrospectable, (const char*)nullptr}) {
        std::string error;
        auto reply = bus.call(interface, "Introspect", nullptr, error);
        ASSERT_TRUE(reply) << error;
        const char* got = nullptr;
        ASSERT_TRUE(
            dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_STRING, &got, DBUS_TYPE_INVALID));
        if (interface) text = got;
        EXPECT_EQ(std::string(got), text);
    }

    // What it says, as a real client reads it: every interface, method, argument (direction,
    // type, name) and the property, in order.
    Result gdbus =
        run({"gdbus", "introspect", "--session", "--dest", kService, "--object-path", kPath});
    ASSERT_EQ(gdbus.status, 0) << gdbus.err;
    EXPECT_EQ(gdbus.out,
              "node /org/fendmoor/quorvel {\n"
              "  interface org.freedesktop.DBus.Introspectable {\n"
              "    methods:\n"
              "      Introspect(out s data);\n"
              "    signals:\n"
              "    properties:\n"
              "  };\n"
              "  interface org.freedesktop.DBus.Properties {\n"
              "    methods:\n"
              "      Get(in  s interface,\n"
              "          in  s propname,\n"
              "          out v value);\n"
              "      Set(in  s interface,\n"
              "          in  s propname,\n"
              "          in  v value);\n"
              "      GetAll(in  s interface,\n"
              "             out a{sv} props);\n"
              "    signals:\n"
              "    properties:\n"
              "  };\n"
              "  interface org.fendmoor.QuorvelServer {\n"
              "    methods:\n"
              "      ShowMainwindow(in  b visible,\n"
              "                     out i result);\n"
              "      QuitMainwindow(in  b quit,\n"
              "                     out i result);\n"
              "    signals:\n"
              "    properties:\n"
              "      readwrite (null) Mainwindow = true;\n"
              "  };\n"
              "};\n");

    // The form of the text, which no parser shows: the standard DOCTYPE, one element per line
    // indented by two spaces a level, the arguments' attributes in the order of their
    // interface (name, direction, type in the two standard ones; name, type, direction in the
    // service's), empty elements closed right after their last attribute, a newline after the
    // last line.
    const std::string doctype = DBUS_INTROSPECT_1_0_XML_DOCTYPE_DECL_NODE;
    ASSERT_TRUE(starts_with(text, doctype)) << text;
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    auto body = lines(text.substr(doctype.size()));
    ASSERT_GE(body.size(), 2u);
    EXPECT_EQ(body.front(), "<node>");
    EXPECT_EQ(body.back(), "</node>");
    auto framed = [](const std::string& line, const std::string& head, const std::string& tail) {
        return line.size() > head.size() + tail.size() && starts_with(line, head) &&
               line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
    };
    const std::vector<std::string> standard_order{"name", "direction", "type"};
    const std::vector<std::string> service_order{"name", "type", "direction"};
    bool in_service = false;
    for (const auto& line : body) {
        if (starts_with(line, "<interface name="))
            in_service = line == std::string("<interface name=\"") + kInterface + "\">";
        if (line.find("<arg ") != std::string::npos) {
            EXPECT_TRUE(framed(line, "    <arg ", "\"/>")) << line;
            EXPECT_EQ(attribute_names(line), in_service ? service_order : standard_order) << line;
            continue;
        }
        const bool known =
            line == "<node>" || line == "</node>" || line == "</interface>" ||
            line == "  </method>" || framed(line, "<interface name=\"", "\">") ||
            framed(line, "  <method name=\"", "\">") ||
            line == "  <property name=\"Mainwindow\" type=\"(null)\" access=\"readwrite\"/>";
        EXPECT_TRUE(known) << line;
    }
}

// A second start hands its request to the running lock screen, prints the answer and ends.
struct SecondStart {
    const char* name;
    std::vector<std::string> args;
    const char* line;
    enum Effect { Shown, Hidden, Ended } effect;
};

void PrintTo(const SecondStart& c, std::ostream* os) { *os << c.name; }

// Below a cell's centre, clear of a horizontal stroke's trail: the picture's ring.
Rgb ring(X& x, int column, int row) {
    auto [px, py] = cell_px(column, row);
    return x.pixel(px, py + 30);
}

class SecondStartTest : public ::testing::TestWithParam<SecondStart> {};

TEST_P(SecondStartTest, PrintsTheAnswerAndActsOnTheRunningWindow) {
    const SecondStart& c = GetParam();
    X x;
    LockScreen lock;
    ASSERT_TRUE(lock.start_shown(x)) << lock.child().err();
    const pid_t pid = lock.child().pid();
    // Halfway between the first two cells of the stroke: trail while touched, panel once reset.
    const auto trail = board_px(cell_centre(0) + 54, cell_centre(0));
    if (c.effect == SecondStart::Shown) {
        // Leave touched cells behind and hide: showing must bring the window back with a
        // clean, painted board.
        x.stroke(cell_path({{0, 0}, {1, 0}, {2, 0}}));
        ASSERT_TRUE(wait_until([&] {
            return ring(x, 1, 0) == kActiveRing && x.pixel(trail.first, trail.second) == kTrailCore;
        })) << lock.child().err();
        ASSERT_EQ(values(send(kServer + "ShowMainwindow", {"boolean:false"})), Values{"int32 1"});
        ASSERT_TRUE(x.wait_unmapped(pid));
    }

    Result second = lock.run_again(c.args, 15000);
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(lines(second.err), std::vector<std::string>{c.line});
    EXPECT_EQ(second.out, "");

    switch (c.effect) {
        case SecondStart::Shown:
            EXPECT_TRUE(lock.wait_shown(x));
            for (auto [column, row] : {std::pair{0, 0}, {1, 0}, {2, 0}, {3, 3}})
                EXPECT_EQ(ring(x, column, row), kInactiveRing) << column << "," << row;
            EXPECT_EQ(x.pixel(trail.first, trail.second), kBoardPanel);
            EXPECT_TRUE(lock.child().running());
            break;
        case SecondStart::Hidden:
            EXPECT_TRUE(x.wait_unmapped(pid));
            sleep_ms(200);
            EXPECT_TRUE(lock.child().running());
            break;
        case SecondStart::Ended:
            EXPECT_EQ(lock.child().wait(5000), 0);
            break;
    }
    if (c.effect == SecondStart::Shown) x.key("q");
    // A hidden window gets no keys: end it over the bus instead.
    if (c.effect == SecondStart::Hidden) send(kServer + "QuitMainwindow", {"boolean:true"});
    EXPECT_EQ(lock.child().wait(5000), 0);
}

const char* const kShowLine = "send 'show_mainwindow(true)' signal, got result: 1.";

INSTANTIATE_TEST_SUITE_P(
    FirstArgument, SecondStartTest,
    ::testing::Values(SecondStart{"none", {}, kShowLine, SecondStart::Shown},
                      SecondStart{"hide",
                                  {"-h"},
                                  "send 'show_mainwindow(false)' signal, got result: 1.",
                                  SecondStart::Hidden},
                      SecondStart{"quit",
                                  {"-q"},
                                  "send 'quit_mainwindow(true)' signal, got result: 1.",
                                  SecondStart::Ended},
                      SecondStart{"hide_then_more",
                                  {"-h", "-q"},
                                  "send 'show_mainwindow(false)' signal, got result: 1.",
                                  SecondStart::Hidden},
                      SecondStart{"other_then_quit", {"-x", "-q"}, kShowLine, SecondStart::Shown},
                      SecondStart{"upper_case_hide", {"-H"}, kShowLine, SecondStart::Shown},
                      SecondStart{"joined_options", {"-hq"}, kShowLine, SecondStart::Shown}),
    [](const auto& info) { return std::string(info.param.name); });

// A start that cannot reach the bus, or whose name request the bus refuses, says why and ends
// with 1 in every role it might have had: a script must be able to tell that nothing was done.
// So does a first start that cannot open its display.
TEST(SessionBus, WithoutSessionBusOrNameReportsAndEndsWithOne) {
    // A bus of its own whose policy lets nobody own the service's name.
    const std::string dir = temp_dir();
    write_file(
        dir + "/bus.conf",
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>unix:dir=" +
            dir +
            "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
            "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
            "<allow own=\"*\"/><deny own=\"org.fendmoor.QuorvelService\"/>"
            "</policy></busconfig>\n");
    Child daemon = spawn({"dbus-daemon", "--config-file=" + dir + "/bus.conf", "--nofork",
                          "--nopidfile", "--print-address=1"});
    ASSERT_TRUE(wait_until([&] { return !daemon.out_lines().empty(); }, 10000)) << daemon.err();
    const std::string refusing = daemon.out_lines()[0];

    LockScreen lock;
    for (const auto& [address, line] :
         {std::pair<std::string, std::string>{"unix:path=/nonexistent",
                                              "Failed to connect to socket /nonexistent: No such "
                                              "file or directory"},
          {refusing, "Connection \":"}}) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{}, std::vector<std::string>{"-h"},
              std::vector<std::string>{"-q"}}) {
            SCOPED_TRACE(address + " " + (args.empty() ? "" : args[0]));
            Child& c = lock.start(args, {{"DBUS_SESSION_BUS_ADDRESS", address}});
            EXPECT_EQ(c.wait(10000), 1) << c.err();
            auto said = c.err_lines();
            ASSERT_EQ(said.size(), 1u) << c.err();
            EXPECT_TRUE(starts_with(said[0], line)) << said[0];
            EXPECT_EQ(c.out(), "");
        }
    }

    // The first start asks for the name before it opens the display; without one it ends
    // with the toolkit's message and 1, and the name goes with it.
    Child& first = lock.start({}, {{"DISPLAY", unset_env}});
    EXPECT_EQ(first.wait(10000), 1) << first.err();
    EXPECT_NE(first.err().find("cannot open display"), std::string::npos) << first.err();
    RawBus bus;
    ASSERT_TRUE(bus.connected());
    EXPECT_EQ(bus.owner_pid(), std::nullopt);
}

// Losing the bus daemon costs the remote control, never the lock screen.
TEST(SessionBus, LockScreenOutlivesTheBusDaemon) {
    const char* bus_pid = std::getenv("QUORVEL_RIG_BUS_PID");
    ASSERT_NE(bus_pid, nullptr);
    X x;
    LockScreen lock;
    ASSERT_TRUE(lock.start_shown(x)) << lock.child().err();
    const pid_t daemon = static_cast<pid_t>(std::stol(bus_pid));
    ASSERT_EQ(::kill(daemon, SIGTERM), 0);
    ASSERT_TRUE(wait_until([&] { return process_gone(daemon); }));
    sleep_ms(500);
    ASSERT_TRUE(lock.child().running()) << lock.child().err();
    EXPECT_NE(x.mapped_window_of(lock.child().pid()), 0u);

    // A second start now finds no bus: it says so and ends with 1, and the lock screen stays.
    Result second = lock.run_again({"-q"}, 15000);
    EXPECT_EQ(second.status, 1);
    auto said = lines(second.err);
    ASSERT_EQ(said.size(), 1u) << second.err;
    EXPECT_EQ(said[0].rfind("Failed to connect to socket ", 0), 0u) << second.err;

    x.key("a");
    EXPECT_TRUE(wait_until([&] {
        return lock.child().err().find("on_key_pressed: a, 97,") != std::string::npos;
    })) << lock.child().err();
    x.key("q");
    EXPECT_EQ(lock.child().wait(5000), 0) << lock.child().err();
}

// A quit request sent as soon as the name is owned usually arrives while the window is still
// being built and is dispatched before the main loop runs; it must still end the program.
TEST(SessionBus, QuitRequestDuringStartEndsTheProgram) {
    X x;
    LockScreen lock;
    Child& quorvel = lock.start();
    // The name is owned once this line is out; the window is still being built.
    ASSERT_TRUE(quorvel.wait_for_line("register_object: /org/fendmoor/quorvel")) << quorvel.err();
    Result quit = lock.run_again({"-q"}, 15000);
    EXPECT_EQ(lines(quit.err),
              std::vector<std::string>{"send 'quit_mainwindow(true)' signal, got result: 1."});
    EXPECT_EQ(quorvel.wait(10000), 0) << quorvel.err();
    EXPECT_EQ(quorvel.count_line("quit mainwindow."), 1);
}

// When whoever owns the name cannot carry out the request, a second start prints the bus
// error's text instead of a result, builds nothing and ends with 1.
TEST(SessionBus, FailedRequestPrintsTheErrorAndEnds) {
    RawBus owner;
    ASSERT_TRUE(owner.connected());
    ASSERT_TRUE(owner.impersonate_service());
    LockScreen lock;
    for (const auto& [args, member, signature] :
         {std::tuple{std::vector<std::string>{}, "ShowMainwindow", "b"},
          std::tuple{std::vector<std::string>{"-h"}, "ShowMainwindow", "b"},
          std::tuple{std::vector<std::string>{"-q"}, "QuitMainwindow", "b"}}) {
        Result second = lock.run_again(args, 15000);
        EXPECT_EQ(second.status, 1);
        // The bus library's message ends in a line end of its own, hence the empty line.
        EXPECT_EQ(lines(second.err),
                  (std::vector<std::string>{std::string("Method \"") + member +
                                                "\" with signature \"" + signature +
                                                "\" on interface \"org.fendmoor.QuorvelServer\" "
                                                "doesn't exist",
                                            ""}))
            << second.err;
    }
}

// The held prompt blocks the main loop; a request sent meanwhile is answered around the hold
// and its effect stands once the command is over.
TEST_F(Service, HideRequestDuringAHeldPromptStands) {
    x.stroke(cell_path(kSleepCells));
    ASSERT_TRUE(lock.child().wait_for_line("sleep: 2000")) << lock.child().err();
    Result hide = send(kServer + "ShowMainwindow", {"boolean:false"});
    EXPECT_EQ(values(hide), Values{"int32 1"}) << hide.err;
    EXPECT_TRUE(x.wait_unmapped(lock.child().pid()));
    sleep_ms(500);
    EXPECT_EQ(x.mapped_window_of(lock.child().pid()), 0u);
    EXPECT_EQ(values(get_mainwindow()), Values{"variant boolean false"});
    EXPECT_TRUE(
        wait_until([&] { return lock.ludrin_words() == std::vector<std::string>{"sleep"}; }));
    auto err = lock.child().err_lines();
    EXPECT_GT(find_line(err, "hide mainwindow."), find_line(err, "sleep: 2000"));

    EXPECT_EQ(values(send(kServer + "ShowMainwindow", {"boolean:true"})), Values{"int32 1"});
    EXPECT_TRUE(lock.wait_shown(x));
    x.key("q");
    EXPECT_EQ(lock.child().wait(5000), 0);
}

// A second start whose name request was answered while a lock screen ran, and whose call goes
// out once that lock screen has quit (the shim holds it in between): the call finds nobody, and
// the start ends at once with the bus's error and status 1. It never takes the name over: a
// start queued for the name would become its owner when the lock screen quit, with no window,
// and its call would go to itself until the bus gave up on it 25 s later.
TEST(SessionBus, StartRacingAQuitEndsAtOnceWithTheError) {
    const char* shim = HOLD_SERVICE_CALL;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"-h"},
          std::vector<std::string>{"-q"}}) {
        SCOPED_TRACE(args.empty() ? "no argument" : args[0]);
        X x;
        LockScreen lock;
        ASSERT_TRUE(lock.start_shown(x)) << lock.child().err();
        const std::string hold = temp_dir();
        auto env = lock.environment();
        env["LD_PRELOAD"] = shim;
        env["QUORVEL_TEST_HOLD_DIR"] = hold;
        // The sanitizers' runtime wants to be first; here it comes with the program.
        const char* asan = std::getenv("ASAN_OPTIONS");
        env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
        std::vector<std::string> argv{quorvel_binary()};
        argv.insert(argv.end(), args.begin(), args.end());
        Child second = spawn(argv, env);
        ASSERT_TRUE(
            wait_until([&] { return ::access((hold + "/held").c_str(), F_OK) == 0; }, 15000))
            << second.err();

        ASSERT_EQ(values(send(kServer + "QuitMainwindow", {"boolean:true"})), Values{"int32 1"});
        ASSERT_EQ(lock.child().wait(10000), 0) << lock.child().err();
        write_file(hold + "/go", "");

        // 25 s is the bus library's time-out; an answer within 10 s is the bus's own.
        EXPECT_EQ(second.wait(10000), 1) << second.err();
        EXPECT_EQ(second.err_lines(),
                  std::vector<std::string>{
                      "The name org.fendmoor.QuorvelService was not provided by any .service "
                      "files"});
        RawBus bus;
        ASSERT_TRUE(bus.connected());
        EXPECT_EQ(bus.owner_pid(), std::nullopt);
    }
}

// Twenty starts at once, a third each with no argument, -h and -q, ten times over. Whatever
// order they meet in: every one but at most one lock screen ends within seconds; one that
// forwarded printed its answer and ended with 0, or its error and ended with 1; no start waits
// in the name's queue; and the one left, if any, owns the name and answers a show request.
TEST(SessionBus, TwentyMixedStartsAtOnceLeaveAtMostOneLockScreen) {
    X x;
    LockScreen lock;
    const std::vector<std::vector<std::string>> kinds{{}, {"-h"}, {"-q"}};
    for (int round = 1; round <= 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<Child> starts;
        for (int i = 0; i < 20; ++i) {
            std::vector<std::string> argv{quorvel_binary()};
            const auto& args = kinds[size_t(i) % kinds.size()];
            argv.insert(argv.end(), args.begin(), args.end());
            starts.push_back(spawn(argv, lock.environment()));
        }
        auto running = [&] {
            std::vector<Child*> left;
            for (auto& start : starts)
                if (start.running()) left.push_back(&start);
            return left;
        };
        // Settled: every start ended but one lock screen that owns the name (one that was asked
        // to quit is on its way out).
        RawBus bus;
        ASSERT_TRUE(bus.connected());
        auto settled = [&] {
            const auto left = running();
            if (left.empty()) return true;
            if (left.size() > 1 || left[0]->count_line("quit mainwindow.") > 0) return false;
            return bus.owner_pid() == left[0]->pid();
        };
        ASSERT_TRUE(wait_until(settled, 20000)) << running().size() << " still running";
        const auto left = running();
        if (left.empty()) {
            EXPECT_EQ(bus.owner_pid(), std::nullopt);
        } else {
            EXPECT_EQ(bus.queued_owners(), 1);
            EXPECT_EQ(values(send(kServer + "ShowMainwindow", {"boolean:true"})),
                      Values{"int32 1"});
            EXPECT_TRUE(wait_until([&] { return x.mapped_window_of(left[0]->pid()) != 0; }));
        }
        for (auto& start : starts) {
            if (start.running()) continue;
            const auto said = start.err_lines();
            const auto status = start.wait(0);
            const bool was_lock_screen =
                !said.empty() && said[0] == "register_object: /org/fendmoor/quorvel";
            if (was_lock_screen) {
                EXPECT_EQ(status, 0) << start.err();
            } else {
                ASSERT_FALSE(said.empty());
                const bool answered = starts_with(said[0], "send '");
                EXPECT_EQ(status, answered ? 0 : 1) << start.err();
                EXPECT_EQ(said.size(), 1u) << start.err();
            }
        }
        if (!left.empty()) {
            send(kServer + "QuitMainwindow", {"boolean:true"});
            EXPECT_EQ(left[0]->wait(10000), 0) << left[0]->err();
        }
    }
}

// A start that only forwards a request needs no fonts and no display: it asks the bus first
// and answers at once whatever its font configuration or display would have cost. The hostile
// configuration names a font folder holding a FIFO, which the font library opens as a face and
// waits on for ever.
TEST(SessionBus, ForwardingStartNeedsNoFontsNorDisplay) {
    X x;
    LockScreen lock;
    ASSERT_TRUE(lock.start_shown(x)) << lock.child().err();
    const std::string dir = temp_dir();
    ASSERT_EQ(::mkdir((dir + "/faces").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((dir + "/faces/face.ttf").c_str(), 0644), 0);
    const std::string hostile = "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + dir +
                                "/faces</dir><cachedir>" + dir + "/cache</cachedir></fontconfig>\n";
    // The lock screen's own configuration, in a data folder of its own.
    ASSERT_EQ(::mkdir((dir + "/data").c_str(), 0755), 0);
    for (const char* name : {"bk.png", "board_bk.png", "inactive.png", "active.png"})
        write_file(dir + "/data/" + name, read_file(data_path(name)));
    write_file(dir + "/data/fonts.conf", hostile);
    write_file(dir + "/fonts.conf", hostile);

    for (const auto& [name, env] :
         std::vector<std::pair<std::string, std::map<std::string, std::string>>>{
             {"own fonts.conf",
              {{"QUORVEL_DATADIR", dir + "/data/"}, {"FONTCONFIG_FILE", unset_env}}},
             {"FONTCONFIG_FILE", {{"FONTCONFIG_FILE", dir + "/fonts.conf"}}},
             {"no display", {{"DISPLAY", unset_env}}},
             {"a display nobody serves", {{"DISPLAY", ":999"}}}}) {
        SCOPED_TRACE(name);
        for (const auto& [args, line] :
             {std::pair{std::vector<std::string>{"-h"},
                        "send 'show_mainwindow(false)' signal, got result: 1."},
              std::pair{std::vector<std::string>{}, kShowLine}}) {
            auto full = lock.environment();
            for (const auto& [key, value] : env) full[key] = value;
            std::vector<std::string> argv{quorvel_binary()};
            argv.insert(argv.end(), args.begin(), args.end());
            Child second = spawn(argv, full);
            EXPECT_EQ(second.wait(10000), 0) << second.err();
            EXPECT_EQ(second.err_lines(), std::vector<std::string>{line});
        }
    }
    EXPECT_TRUE(lock.wait_shown(x));
    x.key("q");
    EXPECT_EQ(lock.child().wait(5000), 0);
}
