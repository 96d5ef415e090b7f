#pragma once

#include "core/StateNotifier.h"
#include "settings/ThemePalette.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

class AppContainer;
class MetadataNotifier;
class Preferences;

// A festive look the network can switch on for every client.
struct SeasonalTheme {
    QString id;
    QString label;
    QString emoji;
    QString dateText;
    AppTheme baseTheme;
    QStringList particles;

    bool operator==(const SeasonalTheme &) const = default;
};

// The eight seasonal themes in their fixed order.
const QList<SeasonalTheme> &seasonalThemes();
// The entry whose id equals the trimmed, lower-cased id; none otherwise.
std::optional<SeasonalTheme> findSeasonalTheme(const std::optional<QString> &id);

// IRC metadata of channels (and nicks) as the session receives it.
class ChannelMetadataSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The value of `key` on `target` (compared ignoring case); none when the
    // server never sent it or removed it.
    virtual std::optional<QString> metadataValue(const QString &target, const QString &key) const = 0;

Q_SIGNALS:
    // `value` is null when the key was removed.
    void metadataChanged(const QString &target, const QString &key, const QString &value);
};

// A plain map of received metadata.
class ChannelMetadataStore : public ChannelMetadataSource
{
    Q_OBJECT
public:
    using ChannelMetadataSource::ChannelMetadataSource;

    std::optional<QString> metadataValue(const QString &target, const QString &key) const override;
    // A null value removes the key.
    void setMetadata(const QString &target, const QString &key, const QString &value);

private:
    QHash<QString, QHash<QString, QString>> m_values;
};

// The session's metadata notifier seen key by key: each change of its map is
// reported for the keys whose value differs.
class SessionMetadataSource : public ChannelMetadataSource
{
    Q_OBJECT
public:
    explicit SessionMetadataSource(MetadataNotifier &metadata, QObject *parent = nullptr);

    std::optional<QString> metadataValue(const QString &target, const QString &key) const override;

private:
    void reportChanges();

    MetadataNotifier &m_metadata;
    // The map as last reported, to tell what changed.
    QHash<QString, QHash<QString, QString>> m_seen;
};

// The session's metadata; tests place a fake under "channelMetadataSource".
ChannelMetadataSource &channelMetadataSourceProvider(AppContainer &container);

// The festive id the network announces: the "parlavox.theme" key of
// "#parlavox", trimmed and lower-cased; none when absent or blank.
class NetworkFestiveThemeNotifier : public StateNotifier<std::optional<QString>>
{
    Q_OBJECT
public:
    explicit NetworkFestiveThemeNotifier(ChannelMetadataSource &source, QObject *parent = nullptr);

    static const QString kChannel;
    static const QString kKey;

private:
    void refresh();

    ChannelMetadataSource &m_source;
};

NetworkFestiveThemeNotifier &networkFestiveThemeProvider(AppContainer &container);

// The user's switch "Temas festivos de la red" (festive_themes_enabled).
class FestiveThemesEnabledNotifier : public StateNotifier<bool>
{
    Q_OBJECT
public:
    explicit FestiveThemesEnabledNotifier(Preferences &prefs, QObject *parent = nullptr);

    static const QString kKey;

    // Publishes at once, then stores the value.
    QCoro::Task<> set(bool value);

private:
    QCoro::Task<> load();

    Preferences &m_prefs;
    // A choice made before the stored value arrived wins over it.
    bool m_userChose = false;
};

FestiveThemesEnabledNotifier &festiveThemesEnabledProvider(AppContainer &container);

// The seasonal theme in force: none while festive themes are off or the
// network's id names no seasonal theme.
class ActiveSeasonalThemeNotifier : public StateNotifier<std::optional<SeasonalTheme>>
{
    Q_OBJECT
public:
    ActiveSeasonalThemeNotifier(FestiveThemesEnabledNotifier &enabled, NetworkFestiveThemeNotifier &network,
                                QObject *parent = nullptr);

private:
    void refresh();

    FestiveThemesEnabledNotifier &m_enabled;
    NetworkFestiveThemeNotifier &m_network;
};

ActiveSeasonalThemeNotifier &activeSeasonalThemeProvider(AppContainer &container);
