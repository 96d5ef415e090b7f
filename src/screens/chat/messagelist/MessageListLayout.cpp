/*
 * Works out how a conversation's rows look before painting: which message continues the previous
 * sender, which join or offline lines fold into one card, and where a new day begins. Layout takes
 * two passes, groupRows writing whole records and markDays adding days to them, with the same
 * templates serving plain messages and shared records. A full layout starts at row 0; an append
 * steps back over the system run at the old end and redoes the rest. The other functions decide
 * from a message or its text: nick service notices, row keys, date labels, system cards and emoji
 * size.
 */
#include "screens/chat/messagelist/MessageListLayout.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

constexpr qint64 kMinuteMs = 60'000;

bool isRunKind(const ChatMessage &m, SystemLineKind kind)
{
    return m.isSystem && systemLineKindOf(m.message) == kind;
}

// A pending row on either side never groups, nor does a row after a system line. `m` itself is not
// tested for isSystem, because groupRows only asks about rows that are not.
bool groupsWith(const ChatMessage &prev, const ChatMessage &m)
{
    if (prev.isSystem || m.isPending || prev.isPending)
        return false;
    if (m.nick.compare(prev.nick, Qt::CaseInsensitive) != 0 || m.channel.compare(prev.channel, Qt::CaseInsensitive) != 0)
        return false;
    // Whole minutes, rounded toward zero: a gap of 9 min 59 s gives 9 and still groups, exactly 10
    // min gives 10 and does not.
    const qint64 minutes = (m.timestamp.toMSecsSinceEpoch() - prev.timestamp.toMSecsSinceEpoch()) / kMinuteMs;
    // Messages at 23:58 and 00:03 are only 5 minutes apart, but the date change still separates
    // them.
    return minutes < 10 && m.timestamp.date().day() == prev.timestamp.date().day();
}

// First pass from `start`, which never lies inside a run.
template<typename Rows>
void groupRows(const Rows &messages, qsizetype start, bool collapse, bool group, MessageRowLayouts &out)
{
    const qsizetype n = messages.size();
    out.resize(n);
    for (qsizetype d = start; d < n; ++d) {
        const ChatMessage &m = messages.at(d);
        if (!m.isSystem) {
            MessageRowLayout row;
            row.groupedWithPrevious = group && d > 0 && groupsWith(messages.at(d - 1), m);
            out[d] = row;
            continue;
        }
        const SystemLineKind kind = systemLineKindOf(m.message);
        // With collapsing off, or for a line of kind `other`, the default record shows the row by
        // itself with a count of 1.
        if (!collapse || kind == SystemLineKind::other) {
            out[d] = MessageRowLayout{};
            continue;
        }
        qsizetype j = d;
        while (j + 1 < n && isRunKind(messages.at(j + 1), kind))
            ++j;
        const int count = int(j - d + 1);
        // Each row of the run carries the full count, but only the last stays visible: a run at
        // rows 4 to 6 gives all three groupCount 3 and hides 4 and 5. layoutAppended needs that
        // count to find the run's start.
        for (qsizetype l = d; l <= j; ++l)
            out[l] = MessageRowLayout{false, l != j, count, std::nullopt};
        // The loop's own ++d then lands on the first row behind the run.
        d = j;
    }
}

// Must run after groupRows, which overwrites whole records and would wipe a dayStart set earlier.
template<typename Rows>
void markDays(const Rows &messages, qsizetype start, MessageRowLayouts &out)
{
    // A tail that continues the day of the last kept row must not get a second separator, so the
    // comparison starts from that row.
    QDate previous = start > 0 ? localDayOf(messages.at(start - 1).timestamp) : QDate();
    for (qsizetype i = start; i < messages.size(); ++i) {
        const QDate day = localDayOf(messages.at(i).timestamp);
        // The first row opens a day even if its date is null and so equal to the initial
        // `previous`.
        if (i == 0 || day != previous)
            out[i].dayStart = day;
        previous = day;
    }
}

const QString kNotRegistered = QStringLiteral("no está registrado");
const QString kNotRegisteredPlain = QStringLiteral("no esta registrado");

} // namespace

// Ignores case and accepts the words without accents, so "Ana se unio" is a join too. The kind
// decides which neighbouring lines may share a run.
SystemLineKind systemLineKindOf(const QString &text)
{
    const QString lower = text.toLower();
    if (lower.contains(u"se unió") || lower.contains(u"se unio"))
        return SystemLineKind::join;
    if (lower.contains(u"ya no está conectado") || lower.contains(u"ya no esta conectado"))
        return SystemLineKind::offline;
    return SystemLineKind::other;
}

namespace {
template<typename Rows>
MessageRowLayouts layoutRows(const Rows &messages, bool collapseSystemRuns, bool groupMessages)
{
    MessageRowLayouts out;
    groupRows(messages, 0, collapseSystemRuns, groupMessages, out);
    markDays(messages, 0, out);
    return out;
}

template<typename Rows>
void layoutAppended(const Rows &messages, qsizetype oldCount, bool collapseSystemRuns, bool groupMessages,
                    MessageRowLayouts &layouts)
{
    // Bounded by both lists, so the row looked at below exists in each.
    oldCount = std::clamp<qsizetype>(oldCount, 0, std::min(layouts.size(), messages.size()));
    qsizetype start = oldCount;
    // The old last row may open a run the new rows extend.
    if (start > 0) {
        const MessageRowLayout &last = layouts.at(start - 1);
        // The old last row is its run's visible one, and its count spans the run: with oldCount 10
        // and groupCount 3, start becomes 7. A chat row needs no step back, since its grouping
        // depends only on the row before it.
        if (messages.at(start - 1).isSystem && !last.hiddenInGroup)
            start -= last.groupCount;
        start = std::max<qsizetype>(start, 0);
    }
    // Cuts off the records to redo; groupRows grows the list again to the message count.
    layouts.resize(start);
    groupRows(messages, start, collapseSystemRuns, groupMessages, layouts);
    markDays(messages, start, layouts);
}
} // namespace

MessageRowLayouts layoutMessageList(const QList<ChatMessage> &messages, bool collapseSystemRuns, bool groupMessages)
{
    return layoutRows(messages, collapseSystemRuns, groupMessages);
}
MessageRowLayouts layoutMessageList(SharedRecordView messages, bool collapseSystemRuns, bool groupMessages)
{
    return layoutRows(messages, collapseSystemRuns, groupMessages);
}

void layoutAppendedRows(const QList<ChatMessage> &messages, qsizetype oldCount, bool collapseSystemRuns,
                        bool groupMessages, MessageRowLayouts &layouts)
{
    layoutAppended(messages, oldCount, collapseSystemRuns, groupMessages, layouts);
}
void layoutAppendedRows(SharedRecordView messages, qsizetype oldCount, bool collapseSystemRuns, bool groupMessages,
                        MessageRowLayouts &layouts)
{
    layoutAppended(messages, oldCount, collapseSystemRuns, groupMessages, layouts);
}

// Channels are ruled out first, so somebody called "nick" talking in a # channel does not match.
// Elsewhere either the conversation's name or the sender may be the service.
bool isNickServiceMessage(const ChatMessage &message)
{
    if (message.channel.startsWith(u'#'))
        return false;
    const auto isService = [](const QString &name) {
        const QString lower = name.toLower();
        return lower == u"nick" || lower == u"nickserv";
    };
    return isService(message.channel) || isService(message.nick);
}

bool isNickRegistrationNotice(const ChatMessage &message)
{
    // The nick service only, by its exact nick: "Nicky" posts no card.
    const QString nick = message.nick.toLower();
    if (nick != u"nickserv" && nick != u"nick")
        return false;
    // Entries must be lower case, as they are searched for as substrings of the lower-cased text;
    // one hit is enough.
    static const QStringList kWords = {
        QStringLiteral("no está registrado"), QStringLiteral("no esta registrado"), QStringLiteral("registrar"),
        QStringLiteral("register"),           QStringLiteral("está registrado"),    QStringLiteral("esta registrado"),
        QStringLiteral("protegido"),          QStringLiteral("identify"),           QStringLiteral("registrado"),
        QStringLiteral("confirmada"),         QStringLiteral("expirará"),           QStringLiteral("dirección de email"),
        QStringLiteral("instrucciones"),
    };
    const QString text = message.message.toLower();
    for (const QString &word : kWords)
        if (text.contains(word))
            return true;
    return false;
}

bool saysNotRegistered(const QString &text)
{
    const QString lower = text.toLower();
    return lower.contains(kNotRegistered) || lower.contains(kNotRegisteredPlain);
}

bool hasRecentNotRegisteredNotice(const ChatMessage &notice, const QList<ChatMessage> &allMessages)
{
    // The window opens 10 s before the notice, that instant excluded, and has no upper end: for a
    // notice at 12:00:30.000 a line at 12:00:20.001 counts, and so does a later one.
    const qint64 since = notice.timestamp.toMSecsSinceEpoch() - 10'000;
    for (const ChatMessage &m : allMessages) {
        if (m.nick.toLower() == u"nick" && m.timestamp.toMSecsSinceEpoch() > since && isNickRegistrationNotice(m)
            && saysNotRegistered(m.message))
            return true;
    }
    return false;
}

bool usesRegistrationCard(const ChatMessage &notice, const QList<ChatMessage> &allMessages)
{
    // The not-registered text always gets the card; another notice gets it only when the search
    // finds no such line. The notice cannot find itself there, since its text has just failed this
    // same test.
    if (saysNotRegistered(notice.message))
        return true;
    return !hasRecentNotRegisteredNotice(notice, allMessages);
}

QString messageRowKey(const ChatMessage &message)
{
    // An empty id counts as none; otherwise all rows with one would share the empty key.
    if (message.messageId && !message.messageId->isEmpty())
        return *message.messageId;
    // Not guaranteed unique: the same text from the same nick in the same channel at the same
    // millisecond gives the same key, so users of the key must cope with duplicates.
    return message.channel + u'|' + message.nick + u'|' + QString::number(qHash(message.message)) + u'|'
         + QString::number(message.timestamp.toMSecsSinceEpoch() * 1000);
}

QString messageFavoriteKey(const ChatMessage &message)
{
    // Leaves out messageId and keeps the full text, so the key is the same whether or not the
    // message carries an id.
    return message.channel + u'_' + message.nick + u'_' + message.message + u'_'
         + QString::number(message.timestamp.toMSecsSinceEpoch());
}

bool isJumpTarget(const std::optional<QString> &highlightKey, const ChatMessage &message)
{
    if (!highlightKey)
        return false;
    // The highlight key may come in either form, a message id or a favourites key, so both are
    // tried.
    if (message.messageId && *message.messageId == *highlightKey)
        return true;
    return messageFavoriteKey(message) == *highlightKey;
}

QDate localDayOf(const QDateTime &timestamp)
{
    // Other time specs are converted first, because their own date can differ: 23:30 UTC is
    // already the next day at UTC+1.
    if (timestamp.timeSpec() == Qt::LocalTime)
        return timestamp.date();
    return localDateTime(timestamp.toMSecsSinceEpoch()).date();
}

QString daySeparatorLabel(const QDate &day, const QDateTime &now)
{
    static const QStringList kMonths = {
        QStringLiteral("enero"),  QStringLiteral("febrero"), QStringLiteral("marzo"),      QStringLiteral("abril"),
        QStringLiteral("mayo"),   QStringLiteral("junio"),   QStringLiteral("julio"),      QStringLiteral("agosto"),
        QStringLiteral("septiembre"), QStringLiteral("octubre"), QStringLiteral("noviembre"), QStringLiteral("diciembre"),
    };
    static const QStringList kWeekdays = {
        QStringLiteral("lunes"),   QStringLiteral("martes"), QStringLiteral("miércoles"), QStringLiteral("jueves"),
        QStringLiteral("viernes"), QStringLiteral("sábado"), QStringLiteral("domingo"),
    };
    const QDate today = localDayOf(now);
    // Calendar days, so a 23- or 25-hour day still counts as one.
    const qint64 days = day.daysTo(today);
    // QDate::daysTo gives 0 for an invalid date, so that also ends here and never reaches the
    // month lookup.
    if (days == 0)
        return QStringLiteral("Hoy");
    if (days == 1)
        return QStringLiteral("Ayer");
    // Qt counts months from 1 and weekdays from 1 for Monday, hence the - 1 and the order of both
    // lists.
    const QString base = QString::number(day.day()) + QStringLiteral(" de ") + kMonths.at(day.month() - 1);
    // Stops at 6 because 7 days back has today's weekday again. A future day gives a negative
    // count and falls through to the plain date.
    if (days >= 2 && days <= 6)
        return kWeekdays.at(day.dayOfWeek() - 1) + u' ' + base;
    if (day.year() == today.year())
        return base;
    return base + QStringLiteral(" de ") + QString::number(day.year());
}

QString systemCardText(const ChatMessage &message, int groupCount)
{
    if (groupCount < 2)
        return message.message;
    // The count includes the visible line itself, so a run of 5 reads "4 usuarios más".
    const QString tail = groupCount == 2 ? QStringLiteral("1 usuario más")
                                         : QString::number(groupCount - 1) + QStringLiteral(" usuarios más");
    if (message.message.contains(u"se unió"))
        return QStringLiteral("y ") + tail + QStringLiteral(" se unieron al canal");
    if (message.message.contains(u"ya no está conectado"))
        return QStringLiteral("y ") + tail + QStringLiteral(" ya no están conectados");
    return message.message;
}

SystemCardKind systemCardKindOf(const QString &text)
{
    if (text.contains(u"se unió"))
        return SystemCardKind::joined;
    if (text.contains(u"ya no está conectado"))
        return SystemCardKind::offline;
    return SystemCardKind::other;
}

double compactEmojiSize(const QString &text, bool robot)
{
    const double fallback = robot ? 24 : 22;
    static const QRegularExpression kControls(QStringLiteral("[\\x00-\\x08\\x0B\\x0C\\x0E-\\x1F\\x7F]"));
    // A flag is a pair of regional indicators and counts once, while a joined family of three
    // figures counts 3.
    static const QRegularExpression kEmoji(QStringLiteral("\\p{Extended_Pictographic}|[\\x{1F1E6}-\\x{1F1FF}]{2}"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    // Skin tones, joiners, variation selectors and spaces may accompany emoji without being
    // counted.
    static const QRegularExpression kEmojiParts(
        QStringLiteral("[\\p{Extended_Pictographic}\\p{Emoji_Modifier}\\x{1F1E6}-\\x{1F1FF}\\x{200D}\\x{FE0F}\\x{20E3}\\s]"),
        QRegularExpression::UseUnicodePropertiesOption);
    QString cleaned = text;
    cleaned.remove(kControls);
    cleaned = cleaned.trimmed();
    // size() counts UTF-16 units, and an emoji beyond the basic plane takes two, so 33 of those
    // already exceed the limit.
    if (cleaned.isEmpty() || cleaned.size() > 64)
        return fallback;
    int count = 0;
    for (auto it = kEmoji.globalMatch(cleaned); it.hasNext(); it.next())
        ++count;
    if (count == 0)
        return fallback;
    // Anything left after removing the emoji parts, such as the "ok" beside a thumbs-up, means
    // mixed text and the normal size.
    QString rest = cleaned;
    rest.remove(kEmojiParts);
    if (!rest.isEmpty())
        return fallback;
    // One to three emoji get 48, four to eight get 32, and nine or more fall back to the normal
    // size.
    if (count <= 3)
        return 48;
    if (count <= 8)
        return 32;
    return fallback;
}
