/*
 * Converts chat messages to and from JSON and supplies the time, name and id helpers that go with
 * them. Writing has two routes, a QJsonObject and a direct text writer, which must agree on keys
 * and on what is null; reading has one, fromJson, which the item and array readers use. A record
 * needs its nick, channel, message and timestamp to be read, while other fields fall back to empty
 * or default values. Times travel as milliseconds since the epoch and come back through
 * localDateTime, which parseServerTime also uses.
 */
#include "irc/ChatMessage.h"
#include "irc/RecordJsonText.h"

#include "core/Clock.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// This is 100,000,000 days of 86,400,000 ms, applied on both sides of the epoch.
constexpr double kMaxEpochMs = 8'640'000'000'000'000.0;

// An absent time is written as null instead of leaving its key out; readTime turns null back into
// an absent time.
QJsonValue timeValue(const std::optional<QDateTime> &t)
{
    return t ? QJsonValue(t->toMSecsSinceEpoch()) : QJsonValue(QJsonValue::Null);
}

QJsonValue textValue(const std::optional<QString> &s)
{
    return s ? QJsonValue(*s) : QJsonValue(QJsonValue::Null);
}

// A QSet has no fixed order. Sorting makes equal sets give equal text each time they are saved.
QStringList sortedNicks(const QSet<QString> &nicks)
{
    QStringList list(nicks.begin(), nicks.end());
    list.sort();
    return list;
}

// JSON has one number type, so whole numbers are told by value: 3.0 passes, 3.5 and the text "3"
// do not.
bool isIntegral(const QJsonValue &v)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    return std::isfinite(d) && d == std::trunc(d);
}

std::optional<QDateTime> readTime(const QJsonValue &v)
{
    // The range is checked on the double before it is converted, so toInteger only sees values
    // that a qint64 can hold.
    if (!isIntegral(v) || std::fabs(v.toDouble()) > kMaxEpochMs)
        return std::nullopt;
    return localDateTime(v.toInteger());
}

std::optional<QString> readText(const QJsonValue &v)
{
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}


} // namespace

// Appends `text` in quotes to what `out` already holds. ASCII and valid non-ASCII text goes out as
// UTF-8: "é", U+00E9, becomes the bytes c3 a9. Quotes, backslashes, control characters and
// surrogates without a partner are escaped, since a lone surrogate has no valid UTF-8 form.
void appendJsonString(QByteArray &out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    // Written straight into the buffer: at most 6 bytes per UTF-16 unit
    // (a control character's escape), then cut to what was written.
    const qsizetype start = out.size();
    out.resize(start + 6 * text.size() + 2);
    // This pointer is valid only while the buffer stays where it is, so nothing in the loop may
    // append to or resize `out`.
    char *o = out.data() + start;
    *o++ = '"';
    const char16_t *p = reinterpret_cast<const char16_t *>(text.utf16());
    const char16_t *end = p + text.size();
    while (p != end) {
        const char16_t u = *p++;
        if (u < 0x80) {
            if (u >= 0x20 && u != u'"' && u != u'\\') {
                *o++ = char(u);
                continue;
            }
            *o++ = '\\';
            switch (u) {
            case u'"': *o++ = '"'; break;
            case u'\\': *o++ = '\\'; break;
            case 0x08: *o++ = 'b'; break;
            case 0x0c: *o++ = 'f'; break;
            case 0x0a: *o++ = 'n'; break;
            case 0x0d: *o++ = 'r'; break;
            case 0x09: *o++ = 't'; break;
            default:
                *o++ = 'u';
                *o++ = '0';
                *o++ = '0';
                *o++ = hex[u >> 4];
                *o++ = hex[u & 0xf];
            }
        } else if (u < 0x800) {
            *o++ = char(0xc0 | (u >> 6));
            *o++ = char(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && p != end && QChar::isLowSurrogate(*p)) {
            // Takes the low half as well, so the loop does not meet it again as a lone surrogate.
            // The pair d83d de00 gives U+1F600 and the four bytes f0 9f 98 80.
            const char32_t c = QChar::surrogateToUcs4(u, *p++);
            *o++ = char(0xf0 | (c >> 18));
            *o++ = char(0x80 | ((c >> 12) & 0x3f));
            *o++ = char(0x80 | ((c >> 6) & 0x3f));
            *o++ = char(0x80 | (c & 0x3f));
        } else if (QChar::isSurrogate(u)) {
            *o++ = '\\';
            *o++ = 'u';
            *o++ = hex[u >> 12];
            *o++ = hex[(u >> 8) & 0xf];
            *o++ = hex[(u >> 4) & 0xf];
            *o++ = hex[u & 0xf];
        } else {
            *o++ = char(0xe0 | (u >> 12));
            *o++ = char(0x80 | ((u >> 6) & 0x3f));
            *o++ = char(0x80 | (u & 0x3f));
        }
    }
    *o++ = '"';
    // For the text "a", 8 bytes were added and 3 are kept.
    out.truncate(o - out.data());
}

// Sets only these fields; a message id, if one is wanted, has to be added by the caller.
ChatMessage ChatMessage::system(const QString &channel, const QString &text, const QDateTime &at)
{
    ChatMessage m;
    m.nick = kSystemNick;
    m.channel = channel;
    m.message = text;
    m.timestamp = at;
    m.isSystem = true;
    return m;
}

// A field left empty in `c` means "keep the old value", so an optional field can be set or
// replaced here but not emptied. Fields that `c` does not name, such as nick, channel and
// timestamp, carry over from this message.
ChatMessage ChatMessage::copyWith(const Changes &c) const
{
    ChatMessage next = *this;
    if (c.message) next.message = *c.message;
    if (c.isPending) next.isPending = *c.isPending;
    if (c.delaySeconds) next.delaySeconds = c.delaySeconds;
    if (c.messageId) next.messageId = c.messageId;
    if (c.isEdited) next.isEdited = *c.isEdited;
    if (c.editedAt) next.editedAt = c.editedAt;
    if (c.reactions) next.reactions = *c.reactions;
    if (c.reactionUsers) {
        // The given map replaces the old one whole; reactions missing from it are gone afterwards,
        // not merged.
        next.reactionUsers.clear();
        for (auto it = c.reactionUsers->cbegin(); it != c.reactionUsers->cend(); ++it)
            next.reactionUsers.insert(it.key(), QSet<QString>(it.value()));
    }
    if (c.isPinned) next.isPinned = *c.isPinned;
    if (c.pinnedAt) next.pinnedAt = c.pinnedAt;
    if (c.pinnedBy) next.pinnedBy = c.pinnedBy;
    if (c.expiresAt) next.expiresAt = c.expiresAt;
    if (c.readBy) next.readBy = *c.readBy;
    return next;
}

// Must name the same keys as appendRecordJsonText. The order may differ, because QJsonObject sorts
// its keys while the text writer keeps its own sequence; a reader that goes by key sees the same
// record.
QJsonObject ChatMessage::toJson() const
{
    QJsonObject reactionsJson;
    for (auto it = reactions.cbegin(); it != reactions.cend(); ++it)
        reactionsJson.insert(it.key(), it.value());
    QJsonObject usersJson;
    for (auto it = reactionUsers.cbegin(); it != reactionUsers.cend(); ++it)
        usersJson.insert(it.key(), QJsonArray::fromStringList(sortedNicks(it.value())));
    QJsonObject readJson;
    for (auto it = readBy.cbegin(); it != readBy.cend(); ++it)
        readJson.insert(it.key(), it.value().toMSecsSinceEpoch());

    QJsonObject o;
    o.insert(QStringLiteral("nick"), nick);
    o.insert(QStringLiteral("channel"), channel);
    o.insert(QStringLiteral("message"), message);
    // An invalid timestamp is written as null, and fromJson refuses a record whose timestamp is
    // null.
    o.insert(QStringLiteral("timestamp"), timeValue(timestamp.isValid() ? std::optional(timestamp) : std::nullopt));
    o.insert(QStringLiteral("isSystem"), isSystem);
    o.insert(QStringLiteral("isPending"), isPending);
    o.insert(QStringLiteral("pendingId"), textValue(pendingId));
    o.insert(QStringLiteral("delaySeconds"), delaySeconds ? QJsonValue(*delaySeconds) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("isAction"), isAction);
    o.insert(QStringLiteral("messageId"), textValue(messageId));
    o.insert(QStringLiteral("isEdited"), isEdited);
    o.insert(QStringLiteral("editedAt"), timeValue(editedAt));
    o.insert(QStringLiteral("replyToMessageId"), textValue(replyToMessageId));
    o.insert(QStringLiteral("reactions"), reactionsJson);
    o.insert(QStringLiteral("reactionUsers"), usersJson);
    o.insert(QStringLiteral("isPinned"), isPinned);
    o.insert(QStringLiteral("pinnedAt"), timeValue(pinnedAt));
    o.insert(QStringLiteral("pinnedBy"), textValue(pinnedBy));
    o.insert(QStringLiteral("expiresAt"), timeValue(expiresAt));
    o.insert(QStringLiteral("readBy"), readJson);
    return o;
}

QByteArray ChatMessage::toJsonText() const
{
    QByteArray out;
    appendRecordJsonText(out, *this);
    return out;
}

void appendRecordJsonText(QByteArray &out, const ChatMessage &m)
{
    // Written field by field: building the object first cost more than the
    // disk write of the history that is saved line by line.
    const qsizetype start = out.size();
    // Allows the worst case of 6 bytes per unit for the three long texts and 400 for the rest. It
    // is only a reservation: a record with large maps still grows the buffer as it is written.
    const qsizetype need = start + 400 + 6 * (m.nick.size() + m.channel.size() + m.message.size());
    // Growing to at least double keeps a long run of records from reallocating, and copying the
    // whole buffer, for each one.
    if (out.capacity() < need)
        out.reserve(std::max(need, 2 * out.capacity()));
    // Right after the brace the size is start + 1, so the first key gets no comma and later ones
    // do. Measuring from `start` matters because the buffer may already hold other records. Names
    // are written without escaping and must be plain literals.
    auto key = [&out, start](const char *name) {
        if (out.size() > start + 1)
            out += ',';
        out += '"';
        out += name;
        out += "\":";
    };
    auto text = [&](const char *name, const QString &value) {
        key(name);
        appendJsonString(out, value);
    };
    auto optionalText = [&](const char *name, const std::optional<QString> &value) {
        key(name);
        if (value)
            appendJsonString(out, *value);
        else
            out += "null";
    };
    auto appendNumber = [&out](qint64 n) {
        // The longest qint64 takes 20 characters with its sign. to_chars writes no terminator, so
        // the length comes from the returned pointer.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
        out.append(digits, end - digits);
    };
    auto flag = [&](const char *name, bool value) {
        key(name);
        out += value ? "true" : "false";
    };
    auto time = [&](const char *name, const std::optional<QDateTime> &value) {
        key(name);
        if (value)
            appendNumber(value->toMSecsSinceEpoch());
        else
            out += "null";
    };
    // The maps are mostly empty; a filled one keeps the object's own key order.
    auto object = [&](const char *name, bool empty, auto fill) {
        key(name);
        // Skips building an object and a document for an empty map.
        if (empty) {
            out += "{}";
            return;
        }
        QJsonObject o;
        fill(o);
        out += QJsonDocument(o).toJson(QJsonDocument::Compact);
    };

    // The brace has to be written before the first key, since the comma test counts on it.
    out += '{';
    text("nick", m.nick);
    text("channel", m.channel);
    text("message", m.message);
    time("timestamp", m.timestamp.isValid() ? std::optional(m.timestamp) : std::nullopt);
    flag("isSystem", m.isSystem);
    flag("isPending", m.isPending);
    optionalText("pendingId", m.pendingId);
    key("delaySeconds");
    if (m.delaySeconds)
        appendNumber(*m.delaySeconds);
    else
        out += "null";
    flag("isAction", m.isAction);
    optionalText("messageId", m.messageId);
    flag("isEdited", m.isEdited);
    time("editedAt", m.editedAt);
    optionalText("replyToMessageId", m.replyToMessageId);
    object("reactions", m.reactions.isEmpty(), [&m](QJsonObject &o) {
        for (auto it = m.reactions.cbegin(); it != m.reactions.cend(); ++it)
            o.insert(it.key(), it.value());
    });
    object("reactionUsers", m.reactionUsers.isEmpty(), [&m](QJsonObject &o) {
        for (auto it = m.reactionUsers.cbegin(); it != m.reactionUsers.cend(); ++it)
            o.insert(it.key(), QJsonArray::fromStringList(sortedNicks(it.value())));
    });
    flag("isPinned", m.isPinned);
    time("pinnedAt", m.pinnedAt);
    optionalText("pinnedBy", m.pinnedBy);
    time("expiresAt", m.expiresAt);
    object("readBy", m.readBy.isEmpty(), [&m](QJsonObject &o) {
        for (auto it = m.readBy.cbegin(); it != m.readBy.cend(); ++it)
            o.insert(it.key(), it.value().toMSecsSinceEpoch());
    });
    out += '}';
}

// Returns nothing if one of the four required fields is missing or has the wrong type, and then
// sets `error` if it was given; on success `error` is left untouched. Faults in optional fields do
// not reject the record.
std::optional<ChatMessage> ChatMessage::fromJson(const QJsonObject &o, QString *error)
{
    auto fail = [error](const QString &why) -> std::optional<ChatMessage> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QJsonValue nick = o.value(QStringLiteral("nick"));
    const QJsonValue channel = o.value(QStringLiteral("channel"));
    const QJsonValue message = o.value(QStringLiteral("message"));
    if (!nick.isString())
        return fail(QStringLiteral("falta \"nick\" o no es un texto"));
    if (!channel.isString())
        return fail(QStringLiteral("falta \"channel\" o no es un texto"));
    if (!message.isString())
        return fail(QStringLiteral("falta \"message\" o no es un texto"));
    const std::optional<QDateTime> timestamp = readTime(o.value(QStringLiteral("timestamp")));
    if (!timestamp)
        return fail(QStringLiteral("falta \"timestamp\" o no es una fecha válida"));

    ChatMessage m;
    m.nick = nick.toString();
    m.channel = channel.toString();
    m.message = message.toString();
    m.timestamp = *timestamp;
    m.isSystem = o.value(QStringLiteral("isSystem")).toBool(false);
    m.isPending = o.value(QStringLiteral("isPending")).toBool(false);
    m.pendingId = readText(o.value(QStringLiteral("pendingId")));
    const QJsonValue delay = o.value(QStringLiteral("delaySeconds"));
    // Null or a fraction leaves the delay empty, so it stays distinct from a delay of 0.
    if (isIntegral(delay))
        m.delaySeconds = int(delay.toInteger());
    m.isAction = o.value(QStringLiteral("isAction")).toBool(false);
    m.messageId = readText(o.value(QStringLiteral("messageId")));
    m.isEdited = o.value(QStringLiteral("isEdited")).toBool(false);
    m.editedAt = readTime(o.value(QStringLiteral("editedAt")));
    m.replyToMessageId = readText(o.value(QStringLiteral("replyToMessageId")));
    const QJsonObject reactions = o.value(QStringLiteral("reactions")).toObject();
    for (auto it = reactions.constBegin(); it != reactions.constEnd(); ++it) {
        // A count that is not a whole number drops that reaction alone.
        if (isIntegral(it.value()))
            m.reactions.insert(it.key(), int(it.value().toInteger()));
    }
    const QJsonObject users = o.value(QStringLiteral("reactionUsers")).toObject();
    for (auto it = users.constBegin(); it != users.constEnd(); ++it) {
        QSet<QString> set;
        for (const QJsonValue &n : it.value().toArray()) {
            if (n.isString())
                set.insert(n.toString());
        }
        // Inserted even when the set is empty: a value that is not an array keeps its key, with no
        // nicks.
        m.reactionUsers.insert(it.key(), set);
    }
    m.isPinned = o.value(QStringLiteral("isPinned")).toBool(false);
    m.pinnedAt = readTime(o.value(QStringLiteral("pinnedAt")));
    m.pinnedBy = readText(o.value(QStringLiteral("pinnedBy")));
    m.expiresAt = readTime(o.value(QStringLiteral("expiresAt")));
    const QJsonObject readBy = o.value(QStringLiteral("readBy")).toObject();
    for (auto it = readBy.constBegin(); it != readBy.constEnd(); ++it) {
        // An entry with an unreadable time is left out, so the nick counts as not having read.
        if (const auto t = readTime(it.value()))
            m.readBy.insert(it.key(), *t);
    }
    return m;
}

QString ChatMessage::toString() const
{
    QString s = QLatin1Char('[') + channel + QStringLiteral("] <") + nick + QStringLiteral("> ") + message;
    if (isPending)
        s += QStringLiteral(" [PENDIENTE]");
    return s;
}

// Checks the type first because toObject() turns a non-object into an empty object, which would
// then be reported as a missing nick.
std::optional<ChatMessage> chatMessageFromJsonItem(const QJsonValue &item, QString *error)
{
    if (!item.isObject()) {
        if (error)
            *error = QStringLiteral("el elemento no es un objeto");
        return std::nullopt;
    }
    return ChatMessage::fromJson(item.toObject(), error);
}

// Keeps the order of the readable items and counts the others in `skipped`, so one bad record does
// not lose the rest. A value that is not an array gives an empty list and a count of 0.
QList<ChatMessage> chatMessagesFromJsonArray(const QJsonValue &array, int *skipped)
{
    QList<ChatMessage> out;
    int bad = 0;
    for (const QJsonValue &item : array.toArray()) {
        if (auto m = chatMessageFromJsonItem(item))
            out.append(std::move(*m));
        else
            ++bad;
    }
    if (skipped)
        *skipped = bad;
    return out;
}

namespace {
// Works on containers with size() and an index operator, which lets the view and the list share
// one writer.
template <typename Records>
QByteArray jsonArrayText(const Records &messages)
{
    // One buffer for the whole file: a record's text is never a copy of its own.
    QByteArray out;
    // Starts at 2 for the brackets. Two bytes per character is a guess at ordinary text, not a
    // limit; appendRecordJsonText enlarges the buffer when needed.
    qsizetype estimate = 2;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const ChatMessage &m = messages[i];
        estimate += 330 + 2 * (m.nick.size() + m.channel.size() + m.message.size());
    }
    out.reserve(estimate);
    out += '[';
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (i)
            out += ',';
        appendRecordJsonText(out, messages[i]);
    }
    out += ']';
    return out;
}
} // namespace

QByteArray chatMessagesToJsonText(SharedRecordView messages) { return jsonArrayText(messages); }

QByteArray chatMessagesToJsonText(const QList<ChatMessage> &messages) { return jsonArrayText(messages); }

namespace {
// Past this many names the pool starts again: records keep their texts, the
// next ones build a new pool.
constexpr qsizetype kMaxPooledNames = 4096;

// Replaces `text` with the equal string already in the pool, or adds it. QString shares its data
// on copying, so messages with the same nick then use one buffer. The value itself does not
// change.
void pooled(QSet<QString> &pool, QString &text)
{
    if (text.isEmpty())
        return;
    const auto it = pool.constFind(text);
    if (it != pool.constEnd()) {
        text = *it;
        return;
    }
    // Clearing does not harm strings handed out earlier, because each holds its own reference to
    // the data.
    if (pool.size() >= kMaxPooledNames)
        pool.clear();
    pool.insert(text);
}
} // namespace

void shareNames(ChatMessage &m)
{
    // Each thread has its own pool, so no lock is needed; equal names are shared only within a
    // thread.
    thread_local QSet<QString> pool;
    pooled(pool, m.nick);
    pooled(pool, m.channel);
}

// Gives the time with a fixed offset from UTC, looked up for the local zone. The lookup is
// repeated only when the hour differs from that of the previous call, which spares it for runs of
// messages close in time.
QDateTime localDateTime(qint64 ms)
{
    // No real hour number can equal this start value, so the first call does the lookup.
    static qint64 cachedHour = std::numeric_limits<qint64>::min();
    static int cachedOffset = 0;
    // Rounds down for negative times too: -1 ms gives hour -1, while plain division would give 0
    // and mix it with the first hour after the epoch.
    const qint64 hour = ms >= 0 ? ms / 3'600'000 : (ms - 3'599'999) / 3'600'000;
    if (hour != cachedHour) {
        cachedOffset = QDateTime::fromMSecsSinceEpoch(ms).offsetFromUtc();
        cachedHour = hour;
    }
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, cachedOffset);
}

// Accepts the whole text or nothing. The date, time and zone are read at fixed places, turned into
// UTC milliseconds by arithmetic, and passed to localDateTime.
std::optional<QDateTime> parseServerTime(QStringView v)
{
    // YYYY-MM-DDTHH:MM:SS[.fraction](Z|±HH:MM)
    auto digits = [&v](qsizetype at, int count, int &out) {
        // Tested before indexing, so a text that ends early is refused instead of being read past
        // its end.
        if (at + count > v.size())
            return false;
        out = 0;
        for (int i = 0; i < count; ++i) {
            const char16_t c = v[at + i].unicode();
            if (c < u'0' || c > u'9')
                return false;
            out = out * 10 + (c - u'0');
        }
        return true;
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // 19 characters for date and time plus at least one for the zone. The length test stands first
    // because the fixed indexes after it rely on it.
    if (v.size() < 20 || !digits(0, 4, year) || v[4] != u'-' || !digits(5, 2, month) || v[7] != u'-'
        || !digits(8, 2, day) || (v[10] != u'T' && v[10] != u't') || !digits(11, 2, hour) || v[13] != u':'
        || !digits(14, 2, minute) || v[16] != u':' || !digits(17, 2, second))
        return std::nullopt;
    // Second 60 is let through for leap seconds; the sum below carries it into the next minute.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    qsizetype pos = 19;
    int millis = 0;
    if (pos < v.size() && v[pos] == u'.') {
        ++pos;
        int scale = 100;
        const qsizetype start = pos;
        while (pos < v.size() && v[pos].isDigit()) {
            // The first three digits count 100, 10 and 1; then the scale is 0 and further digits
            // add nothing. So ".5" gives 500 ms and ".1234" gives 123.
            millis += (v[pos].unicode() - u'0') * scale;
            scale /= 10;
            ++pos;
        }
        // A dot without digits after it is refused.
        if (pos == start)
            return std::nullopt;
    }
    int offsetSeconds = 0;
    if (pos < v.size() && (v[pos] == u'Z' || v[pos] == u'z')) {
        ++pos;
    } else if (pos < v.size() && (v[pos] == u'+' || v[pos] == u'-')) {
        int oh = 0, om = 0;
        if (!digits(pos + 1, 2, oh) || pos + 3 >= v.size() || v[pos + 3] != u':' || !digits(pos + 4, 2, om))
            return std::nullopt;
        // "+02:00" gives 7200 and "-02:00" gives -7200. The 6 skipped characters are the sign, two
        // digits, the colon and two digits.
        offsetSeconds = (oh * 3600 + om * 60) * (v[pos] == u'-' ? -1 : 1);
        pos += 6;
    } else {
        return std::nullopt;
    }
    // Text left over after the zone makes the whole value invalid.
    if (pos != v.size())
        return std::nullopt;
    // Days from the civil date (proleptic Gregorian).
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int mp = (month + 9) % 12;
    const int doy = (153 * mp + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days; 719468 is the distance from 0000-03-01 to 1970-01-01.
    const qint64 days = qint64(era) * 146097 + doe - 719468;
    // The offset is subtracted to reach UTC: 12:00 at +02:00 is 10:00. The day count is 64-bit, so
    // the multiplication does not overflow an int.
    const qint64 ms = ((days * 86400 + hour * 3600 + minute * 60 + second) - offsetSeconds) * 1000 + millis;
    return localDateTime(ms);
}

// Equal times compare as neither before the other, so only a stable sort keeps such messages in
// arrival order.
bool compareByTimestampAscending(const ChatMessage &a, const ChatMessage &b)
{
    return a.timestamp < b.timestamp;
}

bool compareByTimestampDescending(const ChatMessage &a, const ChatMessage &b)
{
    // Swaps the operands instead of negating the ascending test, which would call equal times
    // "less" and break the rule std::sort depends on.
    return b.timestamp < a.timestamp;
}

QString newLocalMessageId(const Clock &clock)
{
    // Two ids made within one microsecond (or one virtual instant) must still
    // differ, or the buffer's duplicate check would drop the second message.
    static qint64 lastMicros = 0;
    const qint64 ms = clock.nowMs();
    qint64 micros = clock.nowMs() * 1000 + clock.nowMicros();
    // If the last id used 5000 and the clock gives 5000 or less, this one uses 5001. Ids therefore
    // keep rising even when the clock stands still or goes back.
    if (micros <= lastMicros)
        micros = lastMicros + 1;
    lastMicros = micros;
    // One allocation: every received line without a server id gets one of these.
    char text[64];
    // At most 45 characters, the prefix, two numbers of up to 20 and an underscore, so the text
    // fits and `n` is its true length.
    const int n = std::snprintf(text, sizeof text, "msg_%lld_%lld", static_cast<long long>(ms), static_cast<long long>(micros));
    return QString::fromLatin1(text, n);
}
