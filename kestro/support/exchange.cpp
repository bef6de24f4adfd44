#include "support/exchange.hpp"

#include <sys/socket.h>

#include "support/errors.hpp"
#include "support/http.hpp"
#include "support/text.hpp"

namespace kestro::http::exchange {

// Guarded by the GIL, which the timer's thread holds as well while it cuts.
struct Connections {
    nb::list made;      // urllib3's connections, each with its socket while it is connected
    nb::list sockets;   // their sockets once connected: a connection lets its socket go to the answer that it reads
    nb::list managers;  // the pool managers whose pools record into `made`
    bool cut = false;
};

namespace {

using Shared = std::shared_ptr<Connections>;

// One read of a compressed body unpacks to a thousand times this at most.
constexpr std::size_t kChunk = 16 * 1024;
constexpr const char* kLimitAttribute = "answer_limit";

// The connection holds this function, and lives as long: a reference to it would be a cycle.
void record_socket_when_connected(nb::handle connection, const Shared& connections) {
    const nb::object connect = connection.type().attr("connect");
    connection.attr("connect") = nb::cpp_function([connection, connect, connections] {
        py::call_blocking(connect, nb::make_tuple(connection));
        connections->sockets.append(connection.attr("sock"));
    });
}

// The connection class of a pool, as a function that also records what it makes.
nb::object recording(const nb::object& make, const Shared& connections) {
    return nb::cpp_function([make, connections](const nb::args& args, const nb::kwargs& keywords) {
        // The exchange is over: the caller tells this failure as the time-out that it is.
        if (connections->cut) errors::raise(PyExc_TimeoutError, "the exchange has used up its time");
        nb::object connection = py::call_blocking(make, args, keywords);
        connections->made.append(connection);
        record_socket_when_connected(connection, connections);
        return connection;
    });
}

nb::object recording_pools(const nb::object& make_pool, const Shared& connections) {
    return nb::cpp_function([make_pool, connections](const nb::args& args, const nb::kwargs& keywords) {
        nb::object pool = py::call_blocking(make_pool, args, keywords);
        pool.attr("ConnectionCls") = recording(pool.attr("ConnectionCls"), connections);
        return pool;
    });
}

void watch(nb::handle manager, const Shared& connections) {
    for (const nb::handle watched : connections->managers) {
        if (watched.is(manager)) return;
    }
    connections->managers.append(manager);
    const nb::dict classes;
    const nb::object made_by_scheme = manager.attr("pool_classes_by_scheme");
    for (const auto [scheme, make_pool] : nb::borrow<nb::dict>(made_by_scheme)) {
        classes[scheme] = recording_pools(nb::borrow(make_pool), connections);
    }
    manager.attr("pool_classes_by_scheme") = classes;
}

// Each adapter keeps its plain pools in one manager, and makes a manager for each proxy when it first needs it.
// The adapter is the session's, and lives as long as this function, which it holds: a reference would be a cycle.
void watch_adapters(nb::handle session, const Shared& connections) {
    for (const nb::handle adapter : session.attr("adapters").attr("values")()) {
        watch(adapter.attr("poolmanager"), connections);
        const nb::object manager_for = adapter.type().attr("proxy_manager_for");
        adapter.attr("proxy_manager_for") =
            nb::cpp_function([adapter, manager_for, connections](nb::handle proxy, const nb::kwargs& keywords) {
                nb::object manager = py::call_blocking(manager_for, nb::make_tuple(adapter, proxy), keywords);
                watch(manager, connections);
                return manager;
            });
    }
}

void shut_down(nb::handle socket) {
    if (socket.is_none()) return;
    const int descriptor = nb::cast<int>(socket.attr("fileno")());
    // While this thread holds the GIL, no other can close the socket and give its number to another file.
    if (descriptor >= 0) ::shutdown(descriptor, SHUT_RDWR);
}

// A connection may still be connecting, or shaking hands.
void cut(Connections& connections) {
    connections.cut = true;
    for (const nb::handle connection : connections.made) shut_down(nb::getattr(connection, "sock", nb::none()));
    for (const nb::handle socket : connections.sockets) shut_down(socket);
}

[[noreturn]] void refuse_as_too_large(nb::handle response, std::size_t limit) {
    const std::string url = without_user_information(py::as_text(response.attr("url")));
    const nb::object refusal = error("RequestException")(
        text::cat("The answer of ", url, " is larger than the limit of ", limit / kMebibyte, " MiB"),
        "response"_a = response);
    refusal.attr(kLimitAttribute) = limit;
    errors::raise(refusal);
}

// Decoded as it comes, so that a small compressed body can't unpack past the limit.
void read_answer(nb::handle response, std::size_t limit) {
    const nb::object chunks = response.attr("iter_content")(kChunk);
    const nb::object next = py::from("builtins", "next");
    std::string body;
    for (;;) {
        const nb::object chunk = py::call_blocking(next, nb::make_tuple(chunks, nb::none()));
        if (chunk.is_none()) break;
        body += py::as_bytes(chunk);
        if (body.size() > limit) {
            response.attr("close")();
            refuse_as_too_large(response, limit);
        }
    }
    // Where the library keeps a body that it has read itself.
    response.attr("_content") = py::bytes(body);
}

// Closed with its connection, so that nothing reads what came of it.
void leave_unread(nb::handle response) {
    response.attr("_content") = py::bytes("");
    response.attr("close")();
}

}  // namespace

Deadline::Deadline(nb::handle session, double seconds) : connections_(std::make_shared<Connections>()) {
    watch_adapters(session, connections_);
    const nb::object cut_all = nb::cpp_function([connections = connections_] {
        // Nothing to report: the request's own thread finds out.
        (void)errors::attempt([&] { cut(*connections); });
    });
    timer_ = py::from("threading", "Timer")(seconds, cut_all);
    timer_.attr("daemon") = true;
    timer_.attr("start")();
}

Deadline::~Deadline() {
    // The managers and the connections hold the recording functions, which hold these lists.
    const py::Finally unlink([&] {
        for (const nb::list& held : {connections_->managers, connections_->made, connections_->sockets}) {
            held.attr("clear")();
        }
    });
    const py::Finally stop([&] {
        timer_.attr("cancel")();
        py::call_blocking(timer_.attr("join"), nb::make_tuple());
    });
}

bool Deadline::passed() const { return connections_->cut; }

nb::object answer_reader(std::size_t limit, bool read) {
    return nb::cpp_function([limit, read](nb::handle response, const nb::kwargs&) {
        if (read) {
            read_answer(response, limit);
        } else {
            leave_unread(response);
        }
    });
}

bool is_too_large(nb::handle error) { return nb::hasattr(error, kLimitAttribute); }

}  // namespace kestro::http::exchange
