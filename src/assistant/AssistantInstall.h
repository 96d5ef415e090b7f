#pragma once

class AppContainer;
class QWidget;

// Binds the main menu's "export", "credits" and "cache" (check for updates)
// and the export shortcut to this folder's pieces.
void installAssistant(AppContainer &container);

// A forced release check and its "Comprobando actualizaciones..." snack bar.
void checkForUpdatesManually(AppContainer &container, QWidget *from);
