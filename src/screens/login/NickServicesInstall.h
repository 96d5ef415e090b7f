#pragma once

class AppContainer;

// The nick services' dialogs in their places: the "Servicios" rows, the
// "Ajustes Avanzados" rows, "Registrarse" on the login screen, "Recover
// nick" in the nick service's conversation sheet, and the reply card of the
// message list with its buttons.
void installNickServices(AppContainer &container);
