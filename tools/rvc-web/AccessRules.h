#pragma once

#include <string>
#include <string_view>
#include <vector>

// Who may use the page: requests whose Host names this server (against DNS
// rebinding), whose Origin, when they carry one, is the page's own (against
// other pages in the same browser), and, when there is a token, that carry
// it. Immutable once made, so any thread may ask.
class AccessRules {
public:
    // `names` are the host names the server answers to beside IP literals
    // and "localhost"; `port` the listening port. An empty `token` lets
    // every request in.
    AccessRules(std::vector<std::string> names, int port, std::string token);
    virtual ~AccessRules() = default;

    // The Host names this server: an IP literal, "localhost" or one of
    // `names` (in any case), with this server's port or with none. A name
    // without a port is taken on any port: browsers leave out the scheme's
    // default port, and a proxy in front may forward the Host it was given.
    // The name alone is what stops DNS rebinding (a rebound page sends its
    // own name), and the Origin check compares with the Host as sent.
    bool hostAllowed(std::string_view host) const;
    // True for no Origin at all; else the Origin must be http:// and `host`.
    bool originAllowed(std::string_view origin, std::string_view host) const;
    // The token as a bearer token (the scheme in any case) or as the
    // cookie; true without a token.
    bool authorized(std::string_view authorization, std::string_view cookies) const;
    // Takes the same time whatever `given` is: it depends only on the token.
    bool tokenMatches(std::string_view given) const;
    bool needsToken() const { return !token.empty(); }
    // The cookie's name holds the port: cookies are kept per host, not per
    // port, and two programs on one host must not log each other out.
    std::string cookieName() const;
    // The Set-Cookie value that /login hands out.
    std::string cookie() const;

private:
    std::vector<std::string> names;
    int port;
    std::string token;
};
