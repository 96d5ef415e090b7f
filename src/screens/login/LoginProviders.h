#pragma once

#include "core/StateNotifier.h"
#include "screens/login/LoginLogic.h"

#include <QCoro/QCoroTask>

#include <QStringList>

#include <functional>
#include <memory>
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
// The nick services' dialogs: registration from the login and from the
// services menu, and the virtual host request.
class LoginNickServices
{
public:
    virtual ~LoginNickServices() = default;
    // The nick registration dialog ("Registrarse").
    virtual void openNickRegistration(QWidget *parent) = 0;
    virtual void showNickRegistrationDialog(QWidget *parent) = 0;
    virtual void openVirtualHostRequest(QWidget *parent) = 0;
};

struct LoginSeams {
    // The connection jingle, when the notification settings allow it.
    std::function<void()> playConnectionSound;
    // Re-uploads the stored animated avatar of the nick.
    std::function<void(const QString &nick)> restoreGlobalGifAvatar;
    // Publishes the gender symbol ("♂", "♀", "⚧").
    std::function<void(const QString &symbol)> setGender;
    // The network rules page, over `parent`.
    std::function<void(QWidget *parent)> openNetworkRules;
    // The credits dialog.
    std::function<void(QWidget *parent)> openCredits;
    // The services menu has a row for each of these that is there.
    std::unique_ptr<LoginNickServices> nickServices;
    std::function<void(QWidget *parent)> openChannelRegistration;
};
LoginSeams &loginSeamsProvider(AppContainer &container);

// Text the chat screen shows once: the secret store keeps the password for this run only.
StateNotifier<std::optional<QString>> &secretNoticeProvider(AppContainer &container);
