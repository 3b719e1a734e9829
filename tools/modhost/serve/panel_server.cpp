/*
 * Runs the panel's HTTP server. It binds first, so the real port is known, then makes a random
 * token, and only then sets up routes. Every request passes the refusal check before any route
 * sees it, and every answer gets the same restrictive headers after routing. The page, script and
 * style are served from built-in text, and /events streams PanelState's events to each open page.
 * /step, /restart and /transcript hand work to the PanelSession, whose worker plays the module.
 * When listening ends, the state is closed, so each waiting event stream ends too.
 */
#include "panel_server.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include <httplib.h>

#include "child_process_platform.h"
#include "commands.h"

namespace modhost {

namespace {

// A page with no news hears from the server this often, so that a page gone
// away is noticed and its thread freed.
constexpr double eventsPingSeconds = 5;
// Threads for requests; each open page holds one for its events.
constexpr size_t serverThreads = 32;

// Folds the XOR of every byte pair into one value, so the loop visits every byte whatever the
// first difference is; texts of different lengths are unequal at once.
bool sameText(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size())
        return false;
    unsigned char differs = 0;
    for (size_t i = 0; i < a.size(); ++i)
        differs |= static_cast<unsigned char>(a[i] ^ b[i]);
    return differs == 0;
}

// "localhost", a dotted IPv4 address or a bracketed IPv6 one: no name that
// someone else's DNS could point here.
bool hostIsAnAddress(std::string_view host) {
    if (host == "localhost")
        return true;
    // A bracketed host passes when everything between the brackets is hex digits, colons or dots:
    // "[::1]" passes, since the first other character is the closing ']'. "[::1x]" stops at x, and
    // "[]" is too short to get here.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        return host.find_first_not_of("0123456789abcdefABCDEF:.", 1) == host.size() - 1;
    return !host.empty() && host.find_first_not_of("0123456789.") == std::string_view::npos;
}

// Turns the listening address into the host of the printed URL: each wildcard becomes its
// loopback, and any other address with a colon is taken as IPv6 and bracketed.
std::string urlHost(const std::string &address) {
    if (address == "0.0.0.0")
        return "127.0.0.1";
    if (address == "::")
        return "[::1]";
    return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

// Every JSON answer has the same shape, {"error": text}, with "" on success.
void reply(httplib::Response &response, int status, const std::string &error) {
    response.status = status;
    response.set_content(nlohmann::json{{"error", error}}.dump(), "application/json");
}

} // namespace

std::string refusal(std::string_view token, std::string_view host, std::string_view origin,
                    std::string_view expectedToken, int port) {
    // The port follows the last colon. For "[::1]:8080" that colon is at 5, after the ']' at 4, so
    // host "[::1]" and port "8080" are checked. For "[::1]" alone, the last colon lies inside the
    // brackets, and the request is refused.
    const size_t colon = host.rfind(':');
    const bool bracketed = host.find(']') != std::string_view::npos;
    if (colon == std::string_view::npos || (bracketed && colon < host.find(']')) ||
        host.substr(colon + 1) != std::to_string(port) || !hostIsAnAddress(host.substr(0, colon)))
        return "refused: the request's Host is not this server";
    if (!origin.empty() && origin != "http://" + std::string(host))
        return "refused: the request comes from another site";
    if (!sameText(token, expectedToken))
        return "refused: the request lacks the token of the panel's address";
    return "";
}

int servePanel(const ServeOptions &options, std::ostream &out, std::ostream &err) {
    std::error_code missing;
    // Only the library's existence is checked here; loading it is left to the child processes the
    // session starts.
    if (!std::filesystem::is_regular_file(options.library, missing))
        throw moduleError("cannot load " + options.library + ": no such file");
    httplib::Server server;
    // Each open page keeps one pool thread busy in its event stream, so pages and other requests
    // share this fixed number of threads.
    server.new_task_queue = [] { return new httplib::ThreadPool(serverThreads); };
    // Port 0 asks for any free port, whose number bind_to_any_port returns. A given port is kept
    // only when binding to it succeeds; otherwise -1 ends the server just below.
    const int port = options.port == 0 ? server.bind_to_any_port(options.listen)
                                       : (server.bind_to_port(options.listen, options.port) ? options.port : -1);
    if (port <= 0)
        throw moduleError("cannot listen on " + options.listen + " port " + std::to_string(options.port));
    // The token is made after binding and before any handler, since the handlers and the printed
    // URL all read it.
    const std::string token = platform::randomToken();

    PanelState state;
    // The session is declared after state, so it is destroyed first; its worker is joined before
    // the state it publishes to goes away.
    PanelSession session(options, state, err);

    // Runs for every path before routing. A request that refusal rejects gets 403 with the reason
    // as plain text and never reaches a route.
    server.set_pre_routing_handler([&](const httplib::Request &request, httplib::Response &response) {
        const std::string why = refusal(request.get_param_value("token"), request.get_header_value("Host"),
                                        request.get_header_value("Origin"), token, port);
        if (why.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        response.status = 403;
        response.set_content(why + "\n", "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    });
    server.set_post_routing_handler([](const httplib::Request &, httplib::Response &response) {
        response.set_header("Content-Security-Policy",
                            "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
                            "img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
        response.set_header("X-Content-Type-Options", "nosniff");
        response.set_header("Referrer-Policy", "no-referrer");
        response.set_header("Cache-Control", "no-store");
    });

    server.Get("/", [&](const httplib::Request &, httplib::Response &response) {
        std::string page(panelPage);
        // Each "{{token}}" (9 characters) in the page is replaced, so the served page carries the
        // token of the printed address.
        for (size_t at; (at = page.find("{{token}}")) != std::string::npos;)
            page.replace(at, 9, token);
        response.set_content(page, "text/html; charset=utf-8");
    });
    server.Get("/panel.js", [](const httplib::Request &, httplib::Response &response) {
        response.set_content(std::string(panelScript), "text/javascript; charset=utf-8");
    });
    server.Get("/panel.css", [](const httplib::Request &, httplib::Response &response) {
        response.set_content(std::string(panelStyle), "text/css; charset=utf-8");
    });
    server.Get("/events", [&state](const httplib::Request &, httplib::Response &response) {
        // Each stream has its own cursor, shared by the provider's calls. A new page starts from
        // zero, so it first gets the current state, once one is set, and the trace still kept.
        auto cursor = std::make_shared<PanelState::Cursor>();
        response.set_chunked_content_provider("text/event-stream", [&state, cursor](size_t, httplib::DataSink &sink) {
            const std::string events = state.events(*cursor, eventsPingSeconds);
            // An empty text means the state was closed, so the stream ends. A failed write also
            // ends it, because its false is returned.
            if (events.empty()) {
                sink.done();
                return true;
            }
            return sink.write(events.data(), events.size());
        });
    });
    server.Post("/step", [&session](const httplib::Request &request, httplib::Response &response) {
        // Parsing without exceptions yields a discarded value on bad JSON; that value is no object
        // and gets a 400.
        const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
        const std::string error = body.is_object() ? session.request(body) : "the request is no JSON object";
        reply(response, error.empty() ? 200 : 400, error);
    });
    server.Post("/restart", [&session](const httplib::Request &, httplib::Response &response) {
        // Only queues the restart for the worker, so the answer is 200 before the module has
        // started again.
        session.restart();
        reply(response, 200, "");
    });
    server.Get("/transcript", [&](const httplib::Request &, httplib::Response &response) {
        std::string error;
        // Runs a whole separate modhost run on this request's thread, so this request can take as
        // long as that run does.
        const std::optional<std::string> transcript = session.transcript(error);
        if (!transcript) {
            response.status = 500;
            response.set_content(error, "text/plain; charset=utf-8");
            return;
        }
        // The file name is the library's stem with every character other than letters, digits,
        // '.', '_' and '-' turned into '_', so it cannot break the quoted header: "my lib.so"
        // gives "my_lib.transcript".
        std::string name = std::filesystem::path(options.library).stem().string() + ".transcript";
        for (char &c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
                c = '_';
        response.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
        response.set_content(*transcript, "text/plain; charset=utf-8");
    });

    const std::string url = "http://" + urlHost(options.listen) + ":" + std::to_string(port) + "/?token=" + token;
    out << "modhost serve: the panel of " << nwhost::printable(options.library) << " is at\n  " << url
        << "\n(it ends with modhost: Ctrl-C)\n"
        << std::flush;
    if (options.open)
        std::system(("xdg-open '" + url + "' >/dev/null 2>&1 &").c_str());
    // Blocks until the server stops; closing the state afterwards ends every event stream still
    // waiting.
    server.listen_after_bind();
    state.close();
    return exitOk;
}

} // namespace modhost
