/*
 * Keeps the user's aliases in memory and writes them through Preferences as one JSON object.
 * Construction starts the load; its end decodes the stored text, replays the edits queued
 * meanwhile and publishes the map. An edit is published at once, then either saved or, while the
 * load still runs, queued. Names are lower-cased on every path into the map.
 */
#include "commands/CommandAliases.h"

#include "core/AppContainer.h"
#include "core/Preferences.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>

#include <QCoro/QCoroTask>

namespace {

// The guard is tested after the co_await because done holds the notifier's bare this, and the
// notifier may be destroyed while the load runs.
QCoro::Task<> awaitLoad(Preferences *preferences, QPointer<QObject> guard, std::function<void(bool)> done)
{
    const bool ok = co_await preferences->ensureLoaded();
    if (guard)
        done(ok);
}

} // namespace

CommandAliasesNotifier::CommandAliasesNotifier(Preferences &preferences, QObject *parent)
    : StateNotifier<CommandAliasMap>(CommandAliasMap{}, parent), m_preferences(preferences)
{
    load();
}

void CommandAliasesNotifier::load()
{
    if (m_preferences.isLoaded()) {
        finishLoad(true);
        return;
    }
    awaitLoad(&m_preferences, QPointer<QObject>(this), [this](bool ok) { finishLoad(ok); });
}

void CommandAliasesNotifier::finishLoad(bool ok)
{
    m_loaded = true;
    CommandAliasMap next;
    if (ok) {
        const QString text = m_preferences.getString(preferenceKey);
        if (!text.isEmpty()) {
            const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
            // One value that is not a string drops the whole map, as does text that is not a JSON
            // object: {"a":"/back","b":1} leaves no alias at all.
            bool valid = doc.isObject();
            const QJsonObject object = doc.object();
            for (auto it = object.begin(); valid && it != object.end(); ++it) {
                if (!it.value().isString())
                    valid = false;
                else
                    next.insert(it.key().toLower(), it.value().toString());
            }
            if (!valid)
                next.clear();
        }
    } else {
        // After a failed load the edits already published stay, and nothing is written here.
        next = state();
    }
    // The queue is emptied first, then replayed in call order, so a set followed by a remove of
    // the same name ends without it.
    const auto pending = std::exchange(m_pending, {});
    for (const auto &change : pending)
        change(next);
    setState(next);
    if (ok && !pending.isEmpty())
        save();
}

void CommandAliasesNotifier::set(const QString &name, const QString &templateText)
{
    const QString key = name.toLower();
    CommandAliasMap next = state();
    next.insert(key, templateText);
    setState(next);
    if (!m_loaded) {
        m_pending.append([key, templateText](CommandAliasMap &map) { map.insert(key, templateText); });
        return;
    }
    save();
}

void CommandAliasesNotifier::remove(const QString &name)
{
    const QString key = name.toLower();
    // The name may be stored but not yet in state(), so the removal is queued without a contains
    // check.
    if (!m_loaded) {
        CommandAliasMap next = state();
        next.remove(key);
        setState(next);
        m_pending.append([key](CommandAliasMap &map) { map.remove(key); });
        return;
    }
    if (!state().contains(key))
        return;
    CommandAliasMap next = state();
    next.remove(key);
    setState(next);
    save();
}

void CommandAliasesNotifier::save()
{
    // m_loaded is also true after a failed load, so Preferences itself is asked before writing.
    if (!m_preferences.isLoaded())
        return;
    QJsonObject object;
    for (auto it = state().begin(); it != state().end(); ++it)
        object.insert(it.key(), it.value());
    m_preferences.setString(preferenceKey, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

CommandAliasesNotifier &commandAliasesProvider(AppContainer &container)
{
    return container.provide<CommandAliasesNotifier>("commandAliases", [&container] {
        return std::make_unique<CommandAliasesNotifier>(preferencesProvider(container));
    });
}

bool isValidAliasName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9_]+$"));
    return name.size() >= 1 && name.size() <= 20 && pattern.match(name).hasMatch();
}

QString fillAliasTemplate(const QString &templateText, const QStringList &args, const QString &nick,
                          const QString &channel)
{
    // With args "ana", "hola", the template "/msg ${1} ${args}${3}" gives "/msg ana ana hola"; a
    // number past the last argument becomes empty.
    QString out = templateText;
    out.replace(QStringLiteral("${nick}"), nick);
    out.replace(QStringLiteral("${channel}"), channel);
    out.replace(QStringLiteral("${args}"), args.join(QLatin1Char(' ')));
    for (int n = 1; n <= 9; ++n)
        out.replace(QStringLiteral("${%1}").arg(n), n <= args.size() ? args.at(n - 1) : QString());
    return out;
}
