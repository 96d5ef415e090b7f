#pragma once

#include <QString>

#include <functional>

class AppContainer;
class QWidget;

// What the hub opens that other parts of the application build. An unset
// entry gets a stand-in. `from` is the widget that asked (the hub or the
// chat screen): dialogs are parented to it, snack bars shown over it.
struct SettingsHubSeams {
    using Builder = std::function<QWidget *(AppContainer &container, QWidget *from)>;
    Builder avatarsAndStatusPage;   // "Avatares y Estado" section body
    Builder soundNotificationPage;  // "Sonidos y Notificaciones" section body
    Builder contactBookScreen;      // "Libreta social", pushed as a page
    Builder seasonScreen;           // "Temporada y logros", pushed as a page
    Builder robotManagementScreen;  // "Gestión de Robots", pushed as a page
    std::function<void(AppContainer &container, QWidget *from)> showShareAppDialog;   // "Compartir app"
};

SettingsHubSeams &settingsHubSeamsProvider(AppContainer &container);

// The targets of "Ajustes Avanzados". Each runs after the menu has closed.
struct AdvancedSettingsActions {
    using Action = std::function<void(AppContainer &container, QWidget *from)>;
    Action showNickRegistrationDialog;
    Action openChannelRegistration;
    Action requestVirtualIp;
    Action checkForUpdatesManually;
    // Over the session's connection log lines.
    Action openConnectionDebugWindow;
};

AdvancedSettingsActions &advancedSettingsActionsProvider(AppContainer &container);

// The toast for what this build has not got yet.
void showNotYetAvailable(QWidget *where, const QString &what);
