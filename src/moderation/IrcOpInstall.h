#pragma once

class AppContainer;

// The operator tools on the chat screen's main menu: "Menú IRCop" (key
// "ircop") and "Admin Staff" (key "staff_admin").
void installIrcOpTools(AppContainer &container);
