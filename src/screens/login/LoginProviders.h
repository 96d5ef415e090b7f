#pragma once

#include "core/StateNotifier.h"
#include "screens/login/LoginLogic.h"

#include <QCoro/QCoroTask>

#include <QStringList>

#include <functional>
#include <optional>

class AppContainer;
class QWidget;

inline const QString kServerProfileKey = QStringLiteral("current_server_profile_v1");

// The chosen server row, or none; loaded from the preferences when created.
class ServerProfileNotifier final : public StateNotifier<std::optional<ServerProfile>>
{
public:
    ServerProfileNotifier(AppContainer &container);
    QCoro::Task<> loadServerProfile();
    QCoro::Task<> setServerProfile(ServerProfile profile);

private:
    AppContainer &m_container;
    bool m_setByUser = false;
};

ServerProfileNotifier &serverProfileProvider(AppContainer &container);
// The rows the user may choose (a copy of the selectable rows).
const QList<ServerProfile> &serverListProvider(AppContainer &container);
// The channels handed to the session at the next login (a server switch keeps the open ones here).
StateNotifier<QStringList> &autojoinChannelsProvider(AppContainer &container);

// The geo-IP country code, or none (any failure is logged).
QCoro::Task<std::optional<QString>> fetchCountryCode(AppContainer &container);

// What the login needs of subsystems built elsewhere; each default does the
// least (a log line or "Función no disponible todavía").
struct LoginSeams {
    // The connection jingle, when the notification settings allow it.
    std::function<void()> playConnectionSound;
    // Re-uploads the stored animated avatar of the nick.
    std::function<void(const QString &nick)> restoreGlobalGifAvatar;
    // Publishes the gender symbol ("♂", "♀", "⚧").
    std::function<void(const QString &symbol)> setGender;
    // The network rules page, over `parent`.
    std::function<void(QWidget *parent)> openNetworkRules;
    // The nick registration dialog ("Registrarse").
    std::function<void(QWidget *parent)> openNickRegistration;
    // The credits dialog.
    std::function<void(QWidget *parent)> openCredits;
    // Rows of the services menu, each there once its dialog exists.
    std::function<void(QWidget *parent)> showNickRegistrationDialog;
    std::function<void(QWidget *parent)> openChannelRegistration;
    std::function<void(QWidget *parent)> openVirtualHostRequest;
};
LoginSeams &loginSeamsProvider(AppContainer &container);

// Text the chat screen shows once: the secret store keeps the password for this run only.
StateNotifier<std::optional<QString>> &secretNoticeProvider(AppContainer &container);
