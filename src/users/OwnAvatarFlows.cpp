/*
 * Runs the avatar actions a user can start, with messages through the host's snack callback, and
 * the restore after a login. They share one stored picture, its owner and the avatar versions; a
 * version is touched only after the stored state and the cache have been dealt with. The user's
 * actions keep a QPointer to the object and test it after each wait, before a member is used,
 * because the object may be gone by then.
 */
#include "users/OwnAvatarFlows.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/Http.h"
#include "core/Preferences.h"
#include "users/UsersServices.h"

#include "users/AvatarImages.h"
#include "users/AvatarService.h"

OwnAvatarFlows::OwnAvatarFlows(OwnAvatarContext context, GlobalGifAvatarNotifier &gif, StoredAvatarOwner owner,
                               AvatarVersions &versions, Clock &clock, QObject *parent)
    : QObject(parent), m_context(context), m_gif(gif), m_owner(owner), m_versions(versions), m_clock(clock)
{
}

QCoro::Task<> OwnAvatarFlows::useAsAvatar(QByteArray gif, QString sessionNick, Host host)
{
    QPointer<OwnAvatarFlows> self(this);
    const QString nick = sessionNick.trimmed();
    // Stored before the upload, so the picture survives a failure or a missing connection; with a
    // blank nick it stays without an owner and the first login claims it.
    storeGifAvatar(m_gif, m_owner, gif, nick);
    if (nick.isEmpty()) {
        host.snack(QStringLiteral("Avatar guardado. Se subirá cuando te conectes."), 4000);
        co_return;
    }
    AvatarUploadResult r = co_await uploadGifAvatar(m_context, nick, gif);
    if (!self)
        co_return;
    if (!r.ok) {
        // One retry with the same bytes; the final message reports the second result only.
        co_await m_clock.sleep(retryAfterMs);
        if (!self)
            co_return;
        r = co_await uploadGifAvatar(m_context, nick, gif);
        if (!self)
            co_return;
    }
    if (r.ok) {
        // m_gif still holds the data address here; restoreAfterLogin later swaps it for the proxy
        // address.
        m_context.avatars.invalidateNick(nick);
        m_versions.touch(nick);
        host.snack(QStringLiteral("Avatar subido. Los demás usuarios lo verán animado."), 4000);
    } else {
        host.snack(QStringLiteral("Avatar guardado aquí. No se pudo subir: ") + r.message.value_or(QStringLiteral("error"))
                       + u'.',
                   4000);
    }
}

QCoro::Task<> OwnAvatarFlows::uploadProfilePhoto(QByteArray bytes, QString nick, Host host)
{
    QPointer<OwnAvatarFlows> self(this);
    host.snack(QStringLiteral("Subiendo foto..."), 2000);
    QString error;
    // Converting here yields the exact reason for a refusal, which uploadGifAvatar's own
    // conversion does not pass on. That second conversion returns these GIF bytes unchanged.
    const auto gif = convertToGifAvatar(bytes, &error);
    if (!gif) {
        host.snack(error, 4000);
        co_return;
    }
    const AvatarUploadResult r = co_await uploadGifAvatar(m_context, nick, *gif);
    if (!self)
        co_return;
    if (!r.ok) {
        host.snack(QStringLiteral("No se pudo subir la foto: ") + r.message.value_or(QStringLiteral("error desconocido")), 4000);
        co_return;
    }
    storeGifAvatar(m_gif, m_owner, *gif, nick);
    m_context.avatars.invalidateNick(nick);
    m_versions.touch(nick);
    host.snack(QStringLiteral("Foto de perfil actualizada"), 4000);
}

QCoro::Task<> OwnAvatarFlows::removeAvatar(QString nick, QString touchNick, Host host)
{
    QPointer<OwnAvatarFlows> self(this);
    const bool ok = co_await removeCustomAvatar(m_context, nick);
    if (!self)
        co_return;
    // The local picture and its owner go in either case; the result only picks the message.
    m_gif.clear();
    m_owner.set(QString());
    if (!touchNick.trimmed().isEmpty())
        m_versions.touch(touchNick.trimmed());
    host.snack(ok ? QStringLiteral("Avatar eliminado. Se ha restaurado el avatar por defecto.")
                  : QStringLiteral("No se pudo eliminar el avatar. Inténtalo de nuevo."),
               3000);
}

QCoro::Task<> OwnAvatarFlows::regenerate(QString sessionNick, Host host)
{
    QPointer<OwnAvatarFlows> self(this);
    const QString nick = sessionNick.trimmed();
    m_context.avatars.invalidateNick(nick);
    m_context.avatars.invalidateAll();
    const bool ok = co_await removeCustomAvatar(m_context, nick);
    if (!self)
        co_return;
    // Unlike in removeAvatar, a failure leaves the stored picture and its owner as they were.
    if (!ok) {
        host.snack(QStringLiteral("No se pudo regenerar el avatar. Inténtalo de nuevo."), 3000);
        co_return;
    }
    m_gif.clear();
    m_owner.set(QString());
    m_versions.touch(nick);
    host.snack(QStringLiteral("Avatar regenerado. Se actualizará en todos los lugares."), 3000);
}

QCoro::Task<> OwnAvatarFlows::restoreAfterLogin(QString nick)
{
    co_await restoreGlobalGifAvatar(m_context, m_gif, m_owner, nick);
}

OwnAvatarFlows &ownAvatarFlowsProvider(AppContainer &container)
{
    return container.provide<OwnAvatarFlows>("ownAvatarFlows", [&container] {
        // The configuration is read when the factory runs, and the base address is copied into the
        // context.
        const Config &config = configProvider(container);
        return std::make_unique<OwnAvatarFlows>(
            OwnAvatarContext{httpProvider(container), avatarServiceProvider(container), config.webServicesBase,
                             AvatarService::kUploadTimeoutMs},
            globalGifAvatarProvider(container), StoredAvatarOwner(preferencesProvider(container)),
            avatarVersionsProvider(container), clockProvider(container));
    });
}

QUrl avatarGeneratorPageUrl(const QString &base, const QString &page, const QString &nick)
{
    // Slashes at the end of the base are dropped and a missing one before the page is added, so
    // "base//" with "gen" and "base" with "/gen" both give "base/gen". The nick is
    // percent-encoded: "a&b" becomes "a%26b" and stays one query value.
    QString b = base;
    while (b.endsWith(u'/'))
        b.chop(1);
    return QUrl(b + (page.startsWith(u'/') ? page : u'/' + page) + QStringLiteral("?nick=")
                    + QString::fromLatin1(QUrl::toPercentEncoding(nick)),
                QUrl::StrictMode);
}
