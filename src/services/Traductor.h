#pragma once

#include "core/StateNotifier.h"
#include "store/PendingChanges.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class AppContainer;
class Clock;
class Http;
class Preferences;

// Spanish <-> English through the configured translation service
// (translationBase + "/get"). At most one request starts every 500 ms, with
// every caller reserving its own slot; Spanish results (also failures) are
// cached, 200 entries at most, oldest out first.
class Traductor : public QObject
{
    Q_OBJECT
public:
    static constexpr int cacheLimit = 200;
    static constexpr qint64 spacingMs = 500;
    static constexpr int defaultTimeoutMs = 15000;
    static constexpr int minimumLength = 3;

    Traductor(Http &http, Clock &clock, QString baseUrl, QObject *parent = nullptr);

    QCoro::Task<std::optional<QString>> translateToEnglish(QString text);
    QCoro::Task<std::optional<QString>> translateToSpanish(QString text);

    int cacheSize() const { return int(m_cacheOrder.size()); }
    bool isCached(const QString &text) const { return m_cache.contains(text.trimmed()); }
    void clearCache();
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

private:
    QCoro::Task<> throttle();
    QCoro::Task<std::optional<QString>> request(QString text, QString langpair);
    void remember(const QString &text, const std::optional<QString> &translation);

    Http &m_http;
    Clock &m_clock;
    QString m_base;
    int m_timeoutMs = defaultTimeoutMs;
    std::optional<qint64> m_nextSlotMs;   // monotonic start time reserved by the last caller
    QHash<QString, std::optional<QString>> m_cache;
    QStringList m_cacheOrder;
};

// Spanish translations of incoming channel lines, by trimmed source text.
class AutoTranslationNotifier final : public StateNotifier<QHash<QString, QString>>
{
public:
    // Automatic requests waiting for their slot at once; more are dropped
    // and asked again when their row is drawn again.
    static constexpr int maxWaiting = 20;

    explicit AutoTranslationNotifier(Traductor &traductor);
    QCoro::Task<std::optional<QString>> translate(QString text);
    void clear();
    std::optional<QString> translationOf(const QString &text) const;
    bool isTranslating(const QString &text) const { return m_inFlight.contains(text.trimmed()); }

private:
    Traductor &m_traductor;
    QSet<QString> m_inFlight;
};

// Lower-case channels with automatic translation ("translation_enabled_channels").
class TranslationChannelsNotifier final : public StateNotifier<QSet<QString>>
{
public:
    static constexpr const char *preferenceKey = "translation_enabled_channels";

    explicit TranslationChannelsNotifier(Preferences &preferences);
    bool isEnabled(const QString &channel) const { return state().contains(channel.toLower()); }
    void toggle(const QString &channel);
    void setEnabled(const QString &channel, bool on);
    bool isLoaded() const { return m_changes.isLoaded(); }

private:
    void save();

    Preferences &m_preferences;
    PendingChanges m_changes;
};

// The line under a channel message: "[Traducido de <nick>]: <translation>",
// or nothing (and, when `requestLater` is given, it is asked to start the
// translation after this frame).
std::optional<QString> translationLine(const AutoTranslationNotifier &translations, const TranslationChannelsNotifier &channels,
                                       const QString &channel, const QString &nick, const QString &text,
                                       const std::function<void(const QString &text)> &requestLater = {});

Traductor &traductorProvider(AppContainer &container);
AutoTranslationNotifier &autoTranslationProvider(AppContainer &container);
TranslationChannelsNotifier &translationChannelsProvider(AppContainer &container);
