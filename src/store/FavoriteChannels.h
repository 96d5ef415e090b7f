#pragma once

#include "core/StateNotifier.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

class AppContainer;
class Preferences;

// A set of lower-case conversation names kept under one preference key.
// Changes made before the stored list has been read show at once and are
// applied again on top of the stored list once it arrives; nothing is
// written before that, so an early click neither replaces the stored list
// nor gets lost under it.
class StoredNameSetNotifier : public StateNotifier<QSet<QString>>
{
    Q_OBJECT
public:
    StoredNameSetNotifier(Preferences &preferences, QString key, QObject *parent = nullptr);

    QString key() const { return m_key; }
    bool contains(const QString &name) const { return state().contains(name.toLower()); }
    bool isLoadFinished() const { return m_loadFinished; }
    // Resolves once the first load finished (at once when it has).
    QCoro::Task<> waitLoaded();

Q_SIGNALS:
    void loadFinished();

protected:
    // Makes `name` a member or not; before the load it is remembered as well.
    void setMember(const QString &name, bool member);
    virtual void onMemberSet(const QString &key, bool member) { Q_UNUSED(key); Q_UNUSED(member); }
    // Applies the early changes, writes when there were any, and signals the end of the load.
    void finishLoad(QSet<QString> loaded);
    void writeState();
    Preferences &m_preferences;

private:
    QString m_key;
    bool m_loadFinished = false;
    QHash<QString, bool> m_early;
};

// The favourite conversations (channels and privates alike) and the names
// the user took out of them, which a stale stored list can't bring back.
class FavoriteChannelsNotifier final : public StoredNameSetNotifier
{
    Q_OBJECT
public:
    static inline const QString favoritesKey = QStringLiteral("favorite_channels");
    static inline const QString excludedKey = QStringLiteral("favorite_channels_excluded");

    explicit FavoriteChannelsNotifier(Preferences &preferences, QObject *parent = nullptr);

    const QSet<QString> &excluded() const { return m_excluded; }
    void toggle(const QString &name);
    // Removes both keys and empties both sets; the error text when the store could not be cleared.
    QCoro::Task<std::optional<QString>> clearStored();

private:
    QCoro::Task<> load();
    void loadExcluded();
    QCoro::Task<QSet<QString>> loadFavorites();
    void onMemberSet(const QString &key, bool member) override;
    void writeExcluded();
    QSet<QString> m_excluded;
};

// Private conversations moved under "PRIVADOS ARCHIVADOS".
class ArchivedPrivatesNotifier final : public StoredNameSetNotifier
{
    Q_OBJECT
public:
    static inline const QString archivedKey = QStringLiteral("archived_privates_v1");

    explicit ArchivedPrivatesNotifier(Preferences &preferences, QObject *parent = nullptr);
    void toggle(const QString &name);

private:
    QCoro::Task<> load();
};

FavoriteChannelsNotifier &favoriteChannelsProvider(AppContainer &container);
ArchivedPrivatesNotifier &archivedPrivatesProvider(AppContainer &container);
