/*
 * Translates chat text over HTTP and decides which channels show translations under their
 * messages. A drawn line asks translationLine, which answers from the notifier's state or asks for
 * a later translation; the notifier filters duplicates and calls the Traductor, which consults its
 * cache, waits for a time slot and sends the request. A successful result goes back into the
 * notifier's state, where the next query finds it. The set of enabled channels is kept apart,
 * loaded from and saved to the preferences. Code that resumes after a wait often checks first that
 * its object still exists.
 */
#include "services/Traductor.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/Http.h"
#include "core/Log.h"
#include "core/Preferences.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrl>

namespace {

constexpr QStringView kTag = u"Traductor";

} // namespace

Traductor::Traductor(Http &http, Clock &clock, QString baseUrl, QObject *parent)
    : QObject(parent), m_http(http), m_clock(clock), m_base(std::move(baseUrl))
{
    // Since "/get" is appended later, a base ending in "/api//" is cut to "/api" and the joined
    // path has a single slash.
    while (m_base.endsWith(u'/'))
        m_base.chop(1);
}

QCoro::Task<> Traductor::throttle()
{
    // The slot is reserved before waiting, so many callers stay 500 ms apart.
    const qint64 now = m_clock.monotonicMs();
    // Three calls at 1000 ms get the slots 1000, 1500 and 2000; a call at 5000 then finds 2500
    // already past and starts at once.
    const qint64 slot = m_nextSlotMs ? std::max(now, *m_nextSlotMs + spacingMs) : now;
    m_nextSlotMs = slot;
    // Held in a local because this object may be destroyed during the sleep; the loop then touches
    // only the clock, which must outlive it.
    Clock &clock = m_clock;
    // The rest is measured again after each sleep, so waking early leads to another sleep and not
    // to an early request.
    for (qint64 left = slot - now; left > 0; left = slot - clock.monotonicMs())
        co_await clock.sleep(left);
}

QCoro::Task<std::optional<QString>> Traductor::request(QString text, QString langpair)
{
    // The object can be deleted while throttle waits, so this is checked before m_base, m_http and
    // m_timeoutMs are read. After the HTTP wait only locals are used.
    QPointer<Traductor> self(this);
    co_await throttle();
    if (!self)
        co_return std::nullopt;
    const QUrl url(m_base + QStringLiteral("/get?q=") + QString::fromLatin1(QUrl::toPercentEncoding(text))
                   + QStringLiteral("&langpair=") + langpair);
    const HttpResponse response = co_await m_http.get(url, m_timeoutMs);
    if (response.status != 200 || response.error != QNetworkReply::NoError)
        co_return std::nullopt;
    const QByteArray body = response.body.trimmed();
    // Anything that cannot be a JSON object, such as an HTML page, is dropped without a log line;
    // only text that starts like one and fails to parse is logged.
    if (body.isEmpty() || !body.startsWith('{'))
        co_return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        Log::warn(kTag, QStringLiteral("Respuesta no válida del servicio de traducción"));
        co_return std::nullopt;
    }
    const QJsonValue data = doc.object().value(QStringLiteral("responseData"));
    if (!data.isObject() || !data.toObject().value(QStringLiteral("translatedText")).isString())
        co_return std::nullopt;
    const QString translated = data.toObject().value(QStringLiteral("translatedText")).toString().trimmed();
    if (translated.isEmpty())
        co_return std::nullopt;
    co_return translated;
}

// Neither cached nor held to minimumLength: even a single letter is sent, and repeating a text
// costs another request.
QCoro::Task<std::optional<QString>> Traductor::translateToEnglish(QString text)
{
    const QString source = text.trimmed();
    if (source.isEmpty())
        co_return std::nullopt;
    co_return co_await request(source, QStringLiteral("es|en"));
}

QCoro::Task<std::optional<QString>> Traductor::translateToSpanish(QString text)
{
    const QString source = text.trimmed();
    if (source.size() < minimumLength)
        co_return std::nullopt;
    // A hit may hold nullopt, meaning an earlier attempt gave nothing; returning it avoids asking
    // the service again for the same text.
    if (const auto cached = m_cache.constFind(source); cached != m_cache.constEnd())
        co_return *cached;
    QPointer<Traductor> self(this);
    std::optional<QString> result = co_await request(source, QStringLiteral("en|es"));
    // An answer that differs from the source only in case, such as "ok" for "OK", counts as no
    // translation and is cached as such.
    if (result && result->compare(source, Qt::CaseInsensitive) == 0)
        result.reset();
    if (self)
        remember(source, result);
    co_return result;
}

void Traductor::remember(const QString &text, const std::optional<QString> &translation)
{
    // Two overlapping requests for one text both end here. The second only replaces the value, so
    // m_cacheOrder keeps one entry per key and the text keeps its age.
    if (m_cache.contains(text)) {
        m_cache.insert(text, translation);
        return;
    }
    // The list and the hash hold the same keys: with 200 entries stored, a new text first removes
    // the oldest from both.
    while (m_cacheOrder.size() >= cacheLimit)
        m_cache.remove(m_cacheOrder.takeFirst());
    m_cacheOrder.append(text);
    m_cache.insert(text, translation);
}

void Traductor::clearCache()
{
    m_cache.clear();
    m_cacheOrder.clear();
}

// ---- automatic translation ---------------------------------------------------

AutoTranslationNotifier::AutoTranslationNotifier(Traductor &traductor) : m_traductor(traductor) {}

std::optional<QString> AutoTranslationNotifier::translationOf(const QString &text) const
{
    const auto it = state().constFind(text.trimmed());
    if (it == state().constEnd())
        return std::nullopt;
    return *it;
}

QCoro::Task<std::optional<QString>> AutoTranslationNotifier::translate(QString text)
{
    const QString source = text.trimmed();
    if (source.size() < Traductor::minimumLength)
        co_return std::nullopt;
    if (const std::optional<QString> known = translationOf(source))
        co_return known;
    // Here nullopt means "not now": the text is already being translated or 20 others are waiting.
    // Callers can't tell it from a failed translation.
    if (m_inFlight.contains(source) || m_inFlight.size() >= maxWaiting)
        co_return std::nullopt;
    m_inFlight.insert(source);
    std::optional<QString> result;
    try {
        result = co_await m_traductor.translateToSpanish(source);
    } catch (...) {
        // Without this, a text whose request threw would stay marked as in flight, be refused from
        // then on and use up one of the waiting places.
        m_inFlight.remove(source);
        throw;
    }
    m_inFlight.remove(source);
    if (result) {
        // The state is read after the wait, so translations that finished meanwhile are kept.
        // Failures are not stored here; the Traductor's cache remembers them.
        QHash<QString, QString> next = state();
        next.insert(source, *result);
        setState(next);
    }
    co_return result;
}

void AutoTranslationNotifier::clear()
{
    // Both stores have to be emptied, or translate would get the old answers back from the
    // Traductor's cache.
    m_traductor.clearCache();
    setState({});
}

// ---- channels with automatic translation -------------------------------------

TranslationChannelsNotifier::TranslationChannelsNotifier(Preferences &preferences) : m_preferences(preferences)
{
    QPointer<TranslationChannelsNotifier> self(this);
    // The pointer and the preferences are parameters, not captures: the lambda is a temporary that
    // is gone once the coroutine suspends, while parameters live in its frame.
    [](QPointer<TranslationChannelsNotifier> self, Preferences &prefs) -> QCoro::Task<> {
        const bool ok = co_await prefs.ensureLoaded();
        if (!self)
            co_return;
        if (ok) {
            const QStringList stored = prefs.getStringList(QString::fromLatin1(preferenceKey));
            QSet<QString> loaded;
            for (const QString &c : stored)
                loaded.insert(c.toLower());
            self->setState(loaded);
        }
        // Reached after a failed load too, so loading always ends. The stored set is already in
        // the state, which is what save writes.
        if (self->m_changes.finishLoad())
            self->save();
    }(self, m_preferences);
}

void TranslationChannelsNotifier::toggle(const QString &channel)
{
    const QString key = channel.toLower();
    m_changes.apply([this, key] {
        // The state is read when the change runs, not when it is requested. remove returns false
        // for an absent key, which is then inserted.
        QSet<QString> next = state();
        if (!next.remove(key))
            next.insert(key);
        setState(next);
    });
    save();
}

void TranslationChannelsNotifier::setEnabled(const QString &channel, bool on)
{
    const QString key = channel.toLower();
    m_changes.apply([this, key, on] {
        QSet<QString> next = state();
        if (on)
            next.insert(key);
        else
            next.remove(key);
        setState(next);
    });
    save();
}

void TranslationChannelsNotifier::save()
{
    // Until both are loaded the state may lack stored channels, and writing it would overwrite the
    // full list.
    if (!m_changes.isLoaded() || !m_preferences.isLoaded())
        return;
    QStringList list(state().begin(), state().end());
    // A QSet has no fixed order; sorting makes equal sets give equal lists.
    list.sort();
    m_preferences.setStringList(QString::fromLatin1(preferenceKey), list);
}

std::optional<QString> translationLine(const AutoTranslationNotifier &translations, const TranslationChannelsNotifier &channels,
                                       const QString &channel, const QString &nick, const QString &text,
                                       const std::function<void(const QString &)> &requestLater)
{
    if (!channel.startsWith(u'#') || text.startsWith(u'!') || !channels.isEnabled(channel))
        return std::nullopt;
    const std::optional<QString> known = translations.translationOf(text);
    // An empty translation is treated like an unknown one and requested again.
    if (known && !known->isEmpty())
        return QStringLiteral("[Traducido de ") + nick + QStringLiteral("]: ") + *known;
    if (requestLater)
        requestLater(text.trimmed());
    return std::nullopt;
}

// ---- providers ---------------------------------------------------------------

Traductor &traductorProvider(AppContainer &container)
{
    return container.provide<Traductor>("traductor", [&container] {
        return std::make_unique<Traductor>(httpProvider(container), clockProvider(container),
                                           configProvider(container).translationBase);
    });
}

AutoTranslationNotifier &autoTranslationProvider(AppContainer &container)
{
    return container.provide<AutoTranslationNotifier>(
        "autoTranslation", [&container] { return std::make_unique<AutoTranslationNotifier>(traductorProvider(container)); });
}

TranslationChannelsNotifier &translationChannelsProvider(AppContainer &container)
{
    return container.provide<TranslationChannelsNotifier>("translationChannels", [&container] {
        return std::make_unique<TranslationChannelsNotifier>(preferencesProvider(container));
    });
}
