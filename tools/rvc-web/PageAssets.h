#pragma once

#include <string_view>

// The page's own files, built into the program from page/ (index.html,
// page.js, page.css; the login form's login.html and login.js; the list of
// several robots' list.js), so that it needs nothing from elsewhere.
struct PageAssets {
    static const std::string_view html;
    static const std::string_view script;
    static const std::string_view style;
    static const std::string_view loginHtml;
    static const std::string_view loginScript;
    static const std::string_view listScript;
};
