#pragma once

#include "users/OwnAvatar.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>

class AvatarVersions;
class Clock;
class GlobalGifAvatarNotifier;

// The own avatar's actions as the settings, the own sheet and the profile
// card run them; messages go to `snack` while the view that asked is shown.
class OwnAvatarFlows final : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 retryAfterMs = 2000;
    struct Host {
        std::function<void(const QString &text, int ms)> snack = [](const QString &, int) {};
    };
    OwnAvatarFlows(OwnAvatarContext context, GlobalGifAvatarNotifier &gif, StoredAvatarOwner owner,
                   AvatarVersions &versions, Clock &clock, QObject *parent = nullptr);

    // "Usar este GIF": stored first, then uploaded, once more after 2 s on failure.
    QCoro::Task<> useAsAvatar(QByteArray gif, QString sessionNick, Host host);
    // The own sheet's photo: converted, uploaded once, stored only on success.
    QCoro::Task<> uploadProfilePhoto(QByteArray bytes, QString nick, Host host);
    // After the confirmation: the default picture goes up again.
    QCoro::Task<> removeAvatar(QString nick, QString touchNick, Host host);
    // "Regenerar avatar (limpia GIF subido)".
    QCoro::Task<> regenerate(QString sessionNick, Host host);
    // Each login.
    QCoro::Task<> restoreAfterLogin(QString nick);

    StoredAvatarOwner &owner() { return m_owner; }

private:
    OwnAvatarContext m_context;
    GlobalGifAvatarNotifier &m_gif;
    StoredAvatarOwner m_owner;
    AvatarVersions &m_versions;
    Clock &m_clock;
};

class AppContainer;
// The application's one set of flows, on its session services.
OwnAvatarFlows &ownAvatarFlowsProvider(AppContainer &container);
// "<avatarGeneratorBase><avatarGeneratorPage>?nick=<nick>".
QUrl avatarGeneratorPageUrl(const QString &base, const QString &page, const QString &nick);
