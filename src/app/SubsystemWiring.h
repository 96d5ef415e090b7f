#pragma once

class AppContainer;

// Fills the seams one subsystem leaves for another (settings rows that open
// other folders' pages, actions of the advanced menu), once per container.
void wireSubsystems(AppContainer &container);

// The chat screen's services as one object: the login's side (retry, the
// identify dialog, the nick status, the connection log) and the channel
// screens' side (browser, settings sheet, join refusals). Placed before
// either installs its own.
void installChatScreenServices(AppContainer &container);
