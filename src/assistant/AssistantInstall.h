#pragma once

class AppContainer;

// Binds the main menu's "export", "credits" and "cache" (check for updates)
// and the export shortcut to this folder's pieces.
void installAssistant(AppContainer &container);
