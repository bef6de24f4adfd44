#include "support/exchange.hpp"

#include <sys/socket.h>

#include "support/content_coding.hpp"
#include "support/errors.hpp"
#include "support/http.hpp"
#include "support/text.hpp"

namespace kestro::http::exchange {

// Guarded by the GIL, which the timer's thread holds as well while it cuts.
struct Connections {
    nb::list made;      // urllib3's connections, each with its socket while it is connected
    nb::list sockets;   // their sockets once connected: a connection lets its socket go to the answer that it reads
    nb::list managers;  // the pool managers whose pools record into `made`
    // The redirects that the answer reader has let the library follow since its last answer. Each holds the
    // reader through its request's hooks.
    nb::list passed;
    bool cut = false;
};

namespace {

using Shared = std::shared_ptr<Connections>;

// Of the wire, read at a time.
constexpr std::size_t kPiece = std::size_t{64} * 1024;
// Of a redirect's body, read so that its connection may serve the next request.
constexpr std::size_t kRedirectBody = std::size_t{64} * 1024;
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

}  // namespace

[[noreturn]] void refuse_as_too_large(nb::handle response, std::size_t limit) {
    const std::string url = without_user_information(py::as_text(response.attr("url")));
    const nb::object refusal = error("RequestException")(
        text::cat("The answer of ", url, " is larger than the limit of ", limit / kMebibyte, " MiB"),
        "response"_a = response);
    refusal.attr(kLimitAttribute) = limit;
    errors::raise(refusal);
}

namespace {

// What the answers of one exchange share.
struct Exchange {
    Shared connections;
    Reading reading;
    std::size_t kept = 0;  // the heads of the redirects followed so far
};

}  // namespace

void release_head(nb::handle response) {
    const nb::object location = py::get(response.attr("headers"), "location");
    const nb::object headers = py::from("requests.structures", "CaseInsensitiveDict")();
    if (!location.is_none()) py::set(headers, "Location", location);
    response.attr("headers") = headers;
    response.attr("raw") = nb::none();
}

namespace {

// A redirect that the library has followed and keeps in its history: its head, connection and request go, but for
// where it led.
void keep_only_where_it_led(nb::handle response) {
    release_head(response);
    // With its cookies and their header, a copy of all that the exchange has set so far.
    response.attr("request") = nb::none();
}

std::size_t size_of(nb::handle data) { return static_cast<std::size_t>(PyBytes_GET_SIZE(data.ptr())); }

// urllib3 2.x's own words for a line of the chunked framing that http.client found too long.
nb::object in_newer_words(nb::handle protocol_error) {
    const nb::object arguments = protocol_error.attr("args");
    if (nb::len(arguments) < 2 || !py::is_instance(nb::object(arguments[1]), py::from("http.client", "LineTooLong"))) {
        return nb::borrow(protocol_error);
    }
    const std::string said = py::text(nb::object(arguments[1]));
    const char* line = text::contains(said, "chunk size") ? "size" : text::contains(said, "trailer") ? "trailer" : "";
    if (*line == '\0') return nb::borrow(protocol_error);
    return py::from("urllib3.exceptions",
                    "ProtocolError")(text::cat("Response chunk ", line, " line exceeded maximum allowed length"));
}

// The errors of urllib3 as `requests` gives them from `iter_content`.
[[noreturn]] void raise_as_requests_does(const errors::Error& failure) {
    if (failure.is("urllib3.exceptions", "ProtocolError")) {
        errors::raise(error("ChunkedEncodingError")(in_newer_words(failure.value())));
    }
    if (failure.is("urllib3.exceptions", "DecodeError")) errors::raise(error("ContentDecodingError")(failure.value()));
    if (failure.is("urllib3.exceptions", "ReadTimeoutError")) errors::raise(error("ConnectionError")(failure.value()));
    if (failure.is("urllib3.exceptions", "SSLError")) errors::raise(error("SSLError")(failure.value()));
    failure.rethrow();
}

// The next bytes of the body as the wire brings them, at most `most`, with the chunked framing taken off by
// http.client, which bounds each of its lines. Empty at the end.
nb::object read_wire(nb::handle raw, std::size_t most) {
    nb::object piece;
    const nb::dict keywords;
    keywords["decode_content"] = false;
    const auto failure = errors::attempt(py::from("urllib3.exceptions", "HTTPError"), [&] {
        piece = py::call_blocking(raw.attr("read"), nb::make_tuple(most), keywords);
    });
    if (failure) raise_as_requests_does(*failure);
    return piece;
}

// Where the library keeps a body that it has read itself.
void keep_as_read(nb::handle response, nb::handle body) {
    response.attr("_content") = body;
    response.attr("_content_consumed") = true;
}

void read_answer(nb::handle response, const Exchange& exchange) {
    const std::size_t limit = exchange.reading.limit;
    const nb::object raw = response.attr("raw");
    const auto check = [&](std::size_t given) {
        // The caller tells this failure as the time-out that it is.
        if (exchange.connections->cut) errors::raise(error("Timeout"), "the exchange has used up its time");
        if (exchange.kept + given > limit) {
            response.attr("close")();
            refuse_as_too_large(response, limit);
        }
        py::check_signals();
    };
    coding::Decoding decoding(py::as_text(raw.attr("headers").attr("get")("content-encoding", "").attr("lower")()));
    coding::Body body;
    for (;;) {
        const nb::object piece = read_wire(raw, kPiece);
        if (size_of(piece) == 0) break;
        decoding.add(piece, body, check);
    }
    decoding.finish(body, check);
    keep_as_read(response, body.take());
}

// Whether the library follows `response`, as its own redirect loop asks.
bool followed(const Reading& reading, nb::handle response) {
    if (reading.redirecting.is_none()) return false;
    const nb::object session = reading.redirecting();
    return !session.is_none() && !session.attr("get_redirect_target")(response).is_none();
}

// Its connection serves again where its body is short; a longer one is left, with the connection.
void pass_over(nb::handle response, Exchange& exchange) {
    const nb::object raw = response.attr("raw");
    for (const nb::handle field : raw.attr("headers").attr("items")()) {
        exchange.kept += nb::len(nb::object(field[0])) + nb::len(nb::object(field[1])) + 4;  // ": " and the line's end
    }
    if (exchange.kept > exchange.reading.limit) {
        response.attr("close")();
        refuse_as_too_large(response, exchange.reading.limit);
    }
    bool whole = false;
    if (exchange.reading.read) {
        // The body is thrown away: a failure to read it changes nothing.
        (void)errors::attempt(error("RequestException"), [&] {
            for (std::size_t taken = 0; taken <= kRedirectBody && !whole;) {
                const std::size_t piece = size_of(read_wire(raw, kPiece));
                taken += piece;
                whole = piece == 0;
            }
        });
    }
    if (!whole) response.attr("close")();
    keep_as_read(response, py::bytes(""));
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
    // The managers, the connections and the redirects hold functions that hold these lists.
    const py::Finally unlink([&] {
        for (const nb::list& held :
             {connections_->managers, connections_->made, connections_->sockets, connections_->passed}) {
            held.attr("clear")();
        }
    });
    const py::Finally stop([&] {
        timer_.attr("cancel")();
        py::call_blocking(timer_.attr("join"), nb::make_tuple());
    });
}

bool Deadline::passed() const { return connections_->cut; }

nb::object answer_reader(const Deadline& deadline, Reading reading) {
    const auto exchange = std::make_shared<Exchange>(Exchange{deadline.connections_, std::move(reading)});
    return nb::cpp_function([exchange](nb::handle response, const nb::kwargs&) {
        // The library is done with them once it has the next answer.
        nb::list& passed = exchange->connections->passed;
        for (const nb::handle redirect : passed) keep_only_where_it_led(redirect);
        passed.attr("clear")();
        if (followed(exchange->reading, response)) {
            pass_over(response, *exchange);
            passed.append(response);
        } else if (exchange->reading.read) {
            read_answer(response, *exchange);
        } else {
            // Closed with its connection, so that nothing reads what came of it.
            keep_as_read(response, py::bytes(""));
            response.attr("close")();
        }
    });
}

bool is_too_large(nb::handle error) { return nb::hasattr(error, kLimitAttribute); }

}  // namespace kestro::http::exchange
