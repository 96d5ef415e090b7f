/*
 * Keeps a list of messages to send later, stores it as JSON text in the preferences and runs a
 * timer for entries that are still due. The constructor starts load(), then arms the entries;
 * schedule(), cancel() and cancelAll() wait for that load before they touch the list. A timer that
 * runs out leads to fire(), which advances or removes the entry, and then hands the text to
 * onSend. Coroutines here can outlive the service, so they hold a QPointer to it and check it
 * after a wait before using members again.
 */
#include "store/ScheduledMessages.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "irc/ChatMessage.h"
#include "irc/IRCService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <QCoro/QCoroSignal>

namespace {

constexpr QStringView kTag = u"ScheduledMessagesService";

// QJsonDocument writes only arrays and objects at the top level, so the value is wrapped in an
// array and the brackets are cut off: ["hola"] becomes "hola", with quotes and escapes done by Qt.
QByteArray jsonValueText(const QJsonValue &value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

// toInteger() gives 0 for a number with a fraction, so 1.5 is compared with 0 and refused, while
// 3.0 passes as 3.
bool isIntegral(const QJsonValue &v)
{
    return v.isDouble() && v.toDouble() == double(v.toInteger());
}

// Milliseconds rounded towards minus infinity, as the stored form wants them.
qint64 floorMs(const QDateTime &t)
{
    return t.toMSecsSinceEpoch();
}

} // namespace

// ---- the record --------------------------------------------------------------

ScheduledMessage ScheduledMessage::copyWith(const QDateTime &time, std::optional<int> recurrences) const
{
    // Without a new count the old one is kept: arm() moves a missed time this way without using up
    // a repetition, while fire() passes the count plus one.
    ScheduledMessage next = *this;
    next.scheduledTime = time;
    if (recurrences)
        next.currentRecurrences = *recurrences;
    return next;
}

QJsonObject ScheduledMessage::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("channel"), channel);
    o.insert(QStringLiteral("message"), message);
    o.insert(QStringLiteral("scheduledTime"), floorMs(scheduledTime));
    o.insert(QStringLiteral("isRecurring"), isRecurring);
    // An absent optional is stored as null, so the key is still there; fromJson() reads null and a
    // missing key alike.
    o.insert(QStringLiteral("recurrenceInterval"),
             recurrenceInterval ? QJsonValue(qint64(recurrenceInterval->count())) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("maxRecurrences"), maxRecurrences ? QJsonValue(*maxRecurrences) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("currentRecurrences"), currentRecurrences);
    return o;
}

QByteArray ScheduledMessage::toJsonText() const
{
    // This list decides both the order and the content of the stored text. A key added to toJson()
    // must be added here too, or it is not saved.
    static const char *const keys[] = {"id", "channel", "message", "scheduledTime", "isRecurring",
                                       "recurrenceInterval", "maxRecurrences", "currentRecurrences"};
    const QJsonObject o = toJson();
    QByteArray out = "{";
    for (const char *key : keys) {
        if (out.size() > 1)
            out += ',';
        out += jsonValueText(QString::fromLatin1(key)) + ':' + jsonValueText(o.value(QLatin1String(key)));
    }
    return out + '}';
}

// id, channel, message and scheduledTime are required. The other fields keep their defaults when
// null or missing, but a value of the wrong type rejects the whole record, with the reason in
// error if the caller gave one.
std::optional<ScheduledMessage> ScheduledMessage::fromJson(const QJsonObject &o, QString *error)
{
    auto fail = [error](const QString &why) -> std::optional<ScheduledMessage> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    ScheduledMessage m;
    for (const char *key : {"id", "channel", "message"}) {
        if (!o.value(QLatin1String(key)).isString())
            return fail(QStringLiteral("\"") + QLatin1String(key) + QStringLiteral("\" no es un texto"));
    }
    m.id = o.value(QStringLiteral("id")).toString();
    m.channel = o.value(QStringLiteral("channel")).toString();
    m.message = o.value(QStringLiteral("message")).toString();
    const QJsonValue time = o.value(QStringLiteral("scheduledTime"));
    if (!isIntegral(time))
        return fail(QStringLiteral("\"scheduledTime\" no es un entero"));
    m.scheduledTime = localDateTime(time.toInteger());
    const QJsonValue recurring = o.value(QStringLiteral("isRecurring"));
    if (recurring.isBool())
        m.isRecurring = recurring.toBool();
    else if (!recurring.isNull() && !recurring.isUndefined())
        return fail(QStringLiteral("\"isRecurring\" no es un booleano"));
    const QJsonValue interval = o.value(QStringLiteral("recurrenceInterval"));
    if (isIntegral(interval))
        m.recurrenceInterval = std::chrono::seconds(interval.toInteger());
    else if (!interval.isNull() && !interval.isUndefined())
        return fail(QStringLiteral("\"recurrenceInterval\" no es un entero"));
    const QJsonValue max = o.value(QStringLiteral("maxRecurrences"));
    if (isIntegral(max))
        m.maxRecurrences = int(max.toInteger());
    else if (!max.isNull() && !max.isUndefined())
        return fail(QStringLiteral("\"maxRecurrences\" no es un entero"));
    const QJsonValue current = o.value(QStringLiteral("currentRecurrences"));
    if (isIntegral(current))
        m.currentRecurrences = int(current.toInteger());
    else if (!current.isNull() && !current.isUndefined())
        return fail(QStringLiteral("\"currentRecurrences\" no es un entero"));
    return m;
}

// Picks the largest unit that fits and drops the rest: 90,000 s is 25 hours and gives "1 día",
// 7,300 s gives "2 horas", 90 s gives "1 minuto".
QString formatRecurrenceInterval(std::chrono::seconds interval)
{
    const qint64 s = interval.count();
    auto unit = [](qint64 n, const char *word) {
        return QString::number(n) + u' ' + QString::fromUtf8(word) + (n >= 2 ? QStringLiteral("s") : QString());
    };
    if (s >= 86'400)
        return unit(s / 86'400, "día");
    if (s >= 3'600)
        return unit(s / 3'600, "hora");
    const qint64 minutes = s / 60;
    return QString::number(minutes) + QStringLiteral(" minuto") + (minutes >= 2 ? QStringLiteral("s") : QString());
}

void sendScheduledMessage(IRCService &irc, const QString &channel, const QString &text)
{
    if (channel.startsWith(u'#'))
        irc.sendMessage(channel, text);
    else
        irc.sendPrivateMessage(channel, text);
}

// ---- the service -------------------------------------------------------------

ScheduledMessagesService::ScheduledMessagesService(Preferences &preferences, Clock &clock, QObject *parent)
    : QObject(parent), m_preferences(preferences), m_clock(clock)
{
    QPointer<ScheduledMessagesService> self(this);
    // The lambda takes self as a parameter instead of capturing it: parameters are copied into the
    // coroutine frame, while captures would die with this temporary lambda at the first
    // suspension. The discarded task keeps running by itself.
    [](QPointer<ScheduledMessagesService> self) -> QCoro::Task<> {
        co_await self->load();
        if (!self)
            co_return;
        // Set before the signals, so a slot that calls whenLoaded() goes straight on. It is set
        // whatever load() found, so those waiting are released even when nothing could be read.
        self->m_loaded = true;
        self->armAll();
        Q_EMIT self->loadFinished();
        Q_EMIT self->changed();
    }(self);
}

ScheduledMessagesService::~ScheduledMessagesService()
{
    stop();
}

QCoro::Task<> ScheduledMessagesService::whenLoaded()
{
    // The constructor emits loadFinished once, possibly before anyone can listen. Without this
    // check a later caller would wait for a signal that has already passed.
    if (m_loaded)
        co_return;
    co_await qCoro(this, &ScheduledMessagesService::loadFinished);
}

QCoro::Task<> ScheduledMessagesService::load()
{
    QPointer<ScheduledMessagesService> self(this);
    Preferences &prefs = m_preferences;
    const bool ok = co_await prefs.ensureLoaded();
    if (!self)
        co_return;
    if (!ok) {
        Log::warn(kTag, QStringLiteral("Error cargando mensajes: preferencias no disponibles"));
        co_return;
    }
    // No stored text means nothing was scheduled yet, which is not worth a warning.
    const std::optional<QString> text = prefs.readString(QString::fromLatin1(preferenceKey));
    if (!text)
        co_return;
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isArray()) {
        Log::warn(kTag, QStringLiteral("Error cargando mensajes: ")
                            + (parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                            : QStringLiteral("no es una lista")));
        co_return;
    }
    // Cleared only once the text has parsed as a list; the earlier returns leave the entries as
    // they were.
    m_entries.clear();
    for (const QJsonValue &item : doc.array()) {
        // This text stays as the reason when the item is not an object, because fromJson() is then
        // not called.
        QString error = QStringLiteral("no es un objeto");
        const std::optional<ScheduledMessage> entry = item.isObject() ? ScheduledMessage::fromJson(item.toObject(), &error)
                                                                      : std::nullopt;
        if (!entry) {
            Log::warn(kTag, QStringLiteral("Error cargando mensajes: ") + error);
            break;
        }
        m_entries.append(*entry);
    }
}

// Rewrites the whole list, in list order; an empty one gives "[]". The preferences must already be
// loaded: save() waits for that and fire() checks it.
void ScheduledMessagesService::writeNow()
{
    QByteArray text = "[";
    for (const ScheduledMessage &m : std::as_const(m_entries)) {
        if (text.size() > 1)
            text += ',';
        text += m.toJsonText();
    }
    text += ']';
    m_preferences.setString(QString::fromLatin1(preferenceKey), QString::fromUtf8(text));
    // On disk before anything is sent: a crash right after a send never resends.
    m_preferences.sync();
}

QCoro::Task<> ScheduledMessagesService::save()
{
    QPointer<ScheduledMessagesService> self(this);
    if (!co_await m_preferences.ensureLoaded()) {
        if (self)
            Log::warn(kTag, QStringLiteral("Error guardando mensajes: preferencias no disponibles"));
        co_return;
    }
    // The list is read here, after the wait, so changes made in the meantime are saved as well.
    if (self)
        writeNow();
}

// Adds the entry, saves it and only then arms it, so a message due at once is not sent before
// save() is done. A one-time message whose time has already passed is listed but gets no timer.
QCoro::Task<QString> ScheduledMessagesService::schedule(QString channel, QString message, QDateTime scheduledTime,
                                                        bool isRecurring, std::optional<std::chrono::seconds> recurrenceInterval,
                                                        std::optional<int> maxRecurrences)
{
    QPointer<ScheduledMessagesService> self(this);
    // Never written over the stored list: the load comes first.
    co_await whenLoaded();
    if (!self)
        co_return QString();
    ScheduledMessage entry;
    // If "scheduled_1000" is taken, the new entry becomes "scheduled_1000_". Ids must be unique
    // because timers and lookups go by id.
    entry.id = QStringLiteral("scheduled_") + QString::number(m_clock.nowMs());
    // Two entries made in the same millisecond keep apart.
    while (indexOf(entry.id) >= 0)
        entry.id += u'_';
    entry.channel = channel;
    entry.message = message;
    entry.scheduledTime = scheduledTime;
    entry.isRecurring = isRecurring;
    entry.recurrenceInterval = recurrenceInterval;
    entry.maxRecurrences = maxRecurrences;
    m_entries.append(entry);
    Q_EMIT changed();
    co_await save();
    if (!self)
        co_return entry.id;
    arm(entry);
    co_return entry.id;
}

// Gives false for an unknown id, with neither a signal nor a save. The timer is dropped before the
// save is awaited, so the message cannot go out while the write is pending.
QCoro::Task<bool> ScheduledMessagesService::cancel(QString id)
{
    QPointer<ScheduledMessagesService> self(this);
    co_await whenLoaded();
    if (!self)
        co_return false;
    dropTimer(id);
    const qsizetype before = m_entries.size();
    m_entries.removeIf([&](const ScheduledMessage &m) { return m.id == id; });
    if (m_entries.size() == before)
        co_return false;
    Q_EMIT changed();
    co_await save();
    co_return true;
}

QCoro::Task<> ScheduledMessagesService::cancelAll()
{
    QPointer<ScheduledMessagesService> self(this);
    co_await whenLoaded();
    if (!self)
        co_return;
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
        (*it)->stop();
    m_timers.clear();
    m_entries.clear();
    Q_EMIT changed();
    co_await save();
}

QList<ScheduledMessage> ScheduledMessagesService::forChannel(const QString &channel) const
{
    QList<ScheduledMessage> out;
    for (const ScheduledMessage &m : m_entries) {
        if (m.channel == channel)
            out.append(m);
    }
    return out;
}

// Position of the entry, or -1. Look it up again after a signal or a wait, since either may have
// changed the list.
qsizetype ScheduledMessagesService::indexOf(const QString &id) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].id == id)
            return i;
    }
    return -1;
}

void ScheduledMessagesService::armAll()
{
    // Works on a copy because arm() can replace entries in m_entries, and slots of changed() run
    // in between.
    const QList<ScheduledMessage> all = m_entries;
    for (const ScheduledMessage &m : all)
        arm(m);
}

void ScheduledMessagesService::arm(const ScheduledMessage &entry)
{
    if (m_stopped)
        return;
    // One timer per entry: arming again replaces (and stops) the earlier one.
    dropTimer(entry.id);
    // A missed time is not sent late. A one-time entry stays in the list without a timer; a
    // recurring one moves to its next time and is armed again with it. A time equal to now is not
    // missed and goes on to waitFor().
    if (entry.scheduledTime.toMSecsSinceEpoch() < m_clock.nowMs()) {
        if (!entry.isRecurring)
            return;
        const std::optional<QDateTime> next = nextTime(entry);
        const qsizetype index = indexOf(entry.id);
        if (!next || index < 0)
            return;
        // The new time is set in memory here; it reaches the disk with the next write of the list.
        m_entries[index] = entry.copyWith(*next);
        Q_EMIT changed();
        arm(m_entries[index]);
        return;
    }
    waitFor(entry);
}

void ScheduledMessagesService::waitFor(const ScheduledMessage &entry)
{
    const qint64 remaining = entry.scheduledTime.toMSecsSinceEpoch() - m_clock.nowMs();
    // The timeout handler below removes the timer from m_timers, which can drop the last reference
    // while that timer is still emitting. deleteLater() puts the deletion off until control is
    // back in the event loop.
    std::shared_ptr<ClockTimer> timer(m_clock.createTimer().release(), [](ClockTimer *t) { t->deleteLater(); });
    timer->setSingleShot(true);
    const QString id = entry.id;
    QObject::connect(timer.get(), &ClockTimer::timeout, this, [this, id] {
        m_timers.remove(id);
        // The timer knows only the id, so an entry cancelled meanwhile is not found and nothing is
        // sent, and a changed one is used as it is now.
        const qsizetype index = indexOf(id);
        if (index < 0 || m_stopped)
            return;
        const ScheduledMessage current = m_entries[index];
        // The wall clock decides: a changed time neither sends early nor skips.
        if (current.scheduledTime.toMSecsSinceEpoch() > m_clock.nowMs())
            waitFor(current);
        else
            fire(current);
    });
    m_timers.insert(id, timer);
    // Long waits go in steps: with 9,000,000 ms left, it waits 3,600,000, again 3,600,000, then
    // 1,800,000, and fires. A time already reached gives 0 and fires on the next pass of the event
    // loop.
    timer->start(std::clamp<qint64>(remaining, 0, maxWaitStepMs));
}

// Counts from now, not from the old time, so missed repetitions are skipped instead of sent in a
// burst: an hourly entry due at 10:00 and armed at 13:20 goes next at 14:20. No value means the
// entry has no further repetition.
std::optional<QDateTime> ScheduledMessagesService::nextTime(const ScheduledMessage &entry) const
{
    if (!entry.isRecurring || !entry.recurrenceInterval)
        return std::nullopt;
    // The limit leaves out the first send. With a limit of 2, sends happen at counts 0, 1 and 2,
    // three in all, and the third finds no next time.
    if (entry.maxRecurrences && entry.currentRecurrences >= *entry.maxRecurrences)
        return std::nullopt;
    return localDateTime(m_clock.nowMs() + qint64(entry.recurrenceInterval->count()) * 1000);
}

// Takes the entry by value: the list element may be replaced or removed below, while channel and
// message are still needed for the send.
QCoro::Task<> ScheduledMessagesService::fire(ScheduledMessage entry)
{
    QPointer<ScheduledMessagesService> self(this);
    dropTimer(entry.id);
    const qsizetype index = indexOf(entry.id);
    const std::optional<QDateTime> next = nextTime(entry);
    // The entry's new state is on disk before the send.
    if (index >= 0) {
        // The entry moves on before onSend is called, so a send that fails is not repeated; a
        // recurring entry just waits for its next time.
        if (next)
            m_entries[index] = entry.copyWith(*next, entry.currentRecurrences + 1);
        else
            m_entries.removeAt(index);
        const bool loaded = m_preferences.isLoaded();
        if (loaded)
            writeNow();
        else
            save();
        Q_EMIT changed();
        // The next time is armed from now, not from when the write ends.
        if (next) {
            // Slots of changed() may have removed or moved the entry, so the earlier index is not
            // reused.
            if (const qsizetype again = indexOf(entry.id); again >= 0)
                arm(m_entries[again]);
        }
        // On disk before the send: a crash inside the send never sends it again.
        if (loaded)
            co_await m_preferences.flush();
        // If the service went away during the flush, the message is not sent.
        if (!self)
            co_return;
    }
    if (onSend) {
        // An exception from the callback is logged here, so it does not leave the coroutine.
        try {
            onSend(entry.channel, entry.message);
        } catch (...) {
            Log::warn(kTag, QStringLiteral("Error enviando mensaje programado a ") + entry.channel);
        }
    }
}

void ScheduledMessagesService::dropTimer(const QString &id)
{
    // take() gives a null pointer for an id without a timer, so the call does nothing then.
    if (auto timer = m_timers.take(id))
        timer->stop();
}

void ScheduledMessagesService::stop()
{
    // The flag outlasts the clearing below: arm() returns at once from now on, so a coroutine that
    // resumes late cannot start a timer again. The entries themselves stay.
    m_stopped = true;
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
        (*it)->stop();
    m_timers.clear();
}
