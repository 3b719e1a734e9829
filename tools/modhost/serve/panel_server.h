// The web server of `modhost serve`: the panel's page, its live updates as
// server-sent events, and the page's requests, for the one module a
// PanelSession plays. Every request must bring the token of the printed
// address, name this server as its Host (localhost or an address, and its
// port: no other name, so a rebound DNS name is refused) and, when it has an
// Origin, come from the page's own; anything else is refused.
#ifndef MODHOST_SERVE_PANEL_SERVER_H
#define MODHOST_SERVE_PANEL_SERVER_H

#include <ostream>
#include <string>
#include <string_view>

#include "panel_session.h"

namespace modhost {

// Serves the panel until modhost is ended, having printed its address to
// `out`; what the module writes goes to `err`. Gives up when it cannot listen.
int servePanel(const ServeOptions &options, std::ostream &out, std::ostream &err);

// Why a request with this token, Host and Origin ("" for none) is refused by
// a server with `token` on `port`; "" when it is not.
std::string refusal(std::string_view token, std::string_view host, std::string_view origin,
                    std::string_view expectedToken, int port);

// The page and what it loads, built into modhost (panel_assets.cpp, made from serve/page/).
extern const std::string_view panelPage;
extern const std::string_view panelScript;
extern const std::string_view panelStyle;

} // namespace modhost

#endif
