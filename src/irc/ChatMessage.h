#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QSet>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>

#include <algorithm>
#include <compare>
#include <concepts>
#include <iterator>
#include <memory>
#include <optional>
#include <type_traits>

class Clock;
struct ChatMessage;

// The base that lets a record held by a shared pointer hand out that pointer
// again, so a container given a reference to it shares the record instead of
// copying it. A copy of a record is a new record: the link is not copied.
// It takes no part in comparison.
struct SharedRecordLink : std::enable_shared_from_this<ChatMessage> {
    SharedRecordLink() = default;
    SharedRecordLink(const SharedRecordLink &) noexcept : std::enable_shared_from_this<ChatMessage>() {}
    SharedRecordLink &operator=(const SharedRecordLink &) noexcept { return *this; }
    bool operator==(const SharedRecordLink &) const { return true; }
};

// A field most records leave unset, kept out of line so an unset one costs a
// pointer; copies share the value. Reads and writes as the std::optional it
// stands for.
template<typename T>
class SpareOptional
{
public:
    SpareOptional() = default;
    SpareOptional(std::nullopt_t) {}
    SpareOptional(const std::optional<T> &value) { if (value) m_box = new Box{*value}; }
    SpareOptional(std::optional<T> &&value) { if (value) m_box = new Box{std::move(*value)}; }
    SpareOptional(const T &value) : m_box(new Box{value}) {}
    SpareOptional(T &&value) : m_box(new Box{std::move(value)}) {}
    SpareOptional &operator=(std::nullopt_t) { reset(); return *this; }

    bool has_value() const { return bool(m_box); }
    explicit operator bool() const { return has_value(); }
    const T &operator*() const { return m_box->value; }
    T &operator*() { return m_box->value; }
    const T *operator->() const { return &m_box->value; }
    T *operator->() { return &m_box->value; }
    const T &value() const
    {
        if (!m_box)
            throw std::bad_optional_access();
        return m_box->value;
    }
    template<typename U>
    T value_or(U &&fallback) const { return m_box ? m_box->value : T(std::forward<U>(fallback)); }
    void reset() { m_box.reset(); }
    template<typename... Args>
    T &emplace(Args &&...args)
    {
        m_box = new Box{T(std::forward<Args>(args)...)};
        return m_box->value;
    }
    operator std::optional<T>() const { return m_box ? std::optional<T>(m_box->value) : std::nullopt; }
    std::optional<T> toOptional() const { return *this; }

    bool operator==(const SpareOptional &other) const
    {
        return m_box == other.m_box || (has_value() == other.has_value() && (!m_box || m_box->value == other.m_box->value));
    }
    bool operator==(const std::optional<T> &other) const
    {
        return has_value() == other.has_value() && (!m_box || m_box->value == *other);
    }
    // A value of anything T compares with ("text", u"text", a QString).
    template<typename U>
        requires(!std::is_same_v<std::remove_cvref_t<U>, SpareOptional>
                 && !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>>
                 && !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t>
                 && requires(const T &t, const U &u) { { t == u } -> std::convertible_to<bool>; })
    bool operator==(const U &other) const
    {
        return m_box && m_box->value == other;
    }
    bool operator==(std::nullopt_t) const { return !m_box; }

private:
    struct Box : QSharedData {
        explicit Box(T v) : value(std::move(v)) {}
        T value;
    };
    QSharedDataPointer<Box> m_box;
};

// One chat line: in a conversation buffer of the session, in the app-wide
// message list and in the history files. Immutable in use: a change builds a
// new record in place of the old one.
struct ChatMessage : SharedRecordLink {
    QString nick;       // "System" for local system lines
    QString channel;    // conversation key: normalised channel or lower-case nick
    QString message;    // line breaks inside one message are line feeds
    QDateTime timestamp;
    // The flags sit together: each alone between wider fields took a word.
    bool isSystem = false;
    bool isPending = false;
    bool isAction = false;
    bool isEdited = false;
    bool isPinned = false;
    std::optional<int> delaySeconds;
    std::optional<QString> messageId;
    // Set on few records: a pointer each while unset.
    SpareOptional<QString> pendingId;
    SpareOptional<QDateTime> editedAt;
    SpareOptional<QString> replyToMessageId;
    QMap<QString, int> reactions;
    QMap<QString, QSet<QString>> reactionUsers;
    SpareOptional<QDateTime> pinnedAt;
    SpareOptional<QString> pinnedBy;
    SpareOptional<QDateTime> expiresAt;
    QMap<QString, QDateTime> readBy;

    bool operator==(const ChatMessage &) const = default;

    // A local notice shown inside a conversation.
    static ChatMessage system(const QString &channel, const QString &text, const QDateTime &at);

    // The fields a change may replace; anything not given keeps its value, so
    // a copy never clears a nullable field.
    struct Changes {
        std::optional<QString> message;
        std::optional<bool> isPending;
        std::optional<int> delaySeconds;
        std::optional<QString> messageId;
        std::optional<bool> isEdited;
        std::optional<QDateTime> editedAt;
        std::optional<QMap<QString, int>> reactions;
        std::optional<QMap<QString, QSet<QString>>> reactionUsers;
        std::optional<bool> isPinned;
        std::optional<QDateTime> pinnedAt;
        std::optional<QString> pinnedBy;
        std::optional<QDateTime> expiresAt;
        std::optional<QMap<QString, QDateTime>> readBy;
    };
    ChatMessage copyWith(const Changes &changes) const;

    // All 20 keys. QJsonObject sorts its keys, so the stored form with the
    // keys in their fixed order is toJsonText().
    QJsonObject toJson() const;
    QByteArray toJsonText() const;
    // nullopt (with `error` set) when "nick", "channel", "message" are not
    // texts or "timestamp" is not an integer in range; other keys fall back
    // to their defaults when missing or null.
    static std::optional<ChatMessage> fromJson(const QJsonObject &object, QString *error = nullptr);

    // "[channel] <nick> text", " [PENDIENTE]" appended while pending.
    QString toString() const;

    // What marks this message as a favourite and as the one to highlight
    // after a jump: its id, else channel, nick, text and time in ms.
    QString favoriteKey() const
    {
        if (messageId && !messageId->isEmpty())
            return *messageId;
        return channel + u'_' + nick + u'_' + message + u'_' + QString::number(timestamp.toMSecsSinceEpoch());
    }
};

// Every member moves by a plain copy of its bytes, so lists of records grow
// and trim without running a move per record.
Q_DECLARE_TYPEINFO(ChatMessage, Q_RELOCATABLE_TYPE);

// One arriving line is one record, held by every list that keeps it (the
// session's buffer, the app-wide list, the history cache and its journal).
// It never changes: an edit, a reaction or a pin builds a new record and each
// holder swaps it in.
using ChatMessagePtr = std::shared_ptr<const ChatMessage>;
using SharedChatMessages = QList<ChatMessagePtr>;

// Walks shared records as records, so readers of a list of shared records
// read it as they read a list of records.
class SharedRecordIterator
{
public:
    using Base = SharedChatMessages::const_iterator;
    using iterator_category = std::random_access_iterator_tag;
    using value_type = ChatMessage;
    using difference_type = qsizetype;
    using pointer = const ChatMessage *;
    using reference = const ChatMessage &;

    SharedRecordIterator() = default;
    explicit SharedRecordIterator(Base it) : m_it(it) {}
    reference operator*() const { return **m_it; }
    pointer operator->() const { return m_it->get(); }
    reference operator[](difference_type n) const { return *m_it[n]; }
    const ChatMessagePtr &shared() const { return *m_it; }
    SharedRecordIterator &operator++() { ++m_it; return *this; }
    SharedRecordIterator operator++(int) { auto old = *this; ++m_it; return old; }
    SharedRecordIterator &operator--() { --m_it; return *this; }
    SharedRecordIterator operator--(int) { auto old = *this; --m_it; return old; }
    SharedRecordIterator &operator+=(difference_type n) { m_it += n; return *this; }
    SharedRecordIterator &operator-=(difference_type n) { m_it -= n; return *this; }
    friend SharedRecordIterator operator+(SharedRecordIterator a, difference_type n) { return a += n; }
    friend SharedRecordIterator operator+(difference_type n, SharedRecordIterator a) { return a += n; }
    friend SharedRecordIterator operator-(SharedRecordIterator a, difference_type n) { return a -= n; }
    friend difference_type operator-(const SharedRecordIterator &a, const SharedRecordIterator &b) { return a.m_it - b.m_it; }
    friend bool operator==(const SharedRecordIterator &a, const SharedRecordIterator &b) { return a.m_it == b.m_it; }
    friend auto operator<=>(const SharedRecordIterator &a, const SharedRecordIterator &b) { return (a.m_it - b.m_it) <=> 0; }

private:
    Base m_it;
};

// A list of shared records read as records (a view: it does not own them).
class SharedRecordView
{
public:
    using const_iterator = SharedRecordIterator;
    using value_type = ChatMessage;

    SharedRecordView() = default;
    SharedRecordView(const SharedChatMessages &list) : m_begin(list.cbegin()), m_end(list.cend()) {}
    SharedRecordView(SharedChatMessages::const_iterator begin, SharedChatMessages::const_iterator end)
        : m_begin(begin), m_end(end) {}
    qsizetype size() const { return m_end - m_begin; }
    qsizetype count() const { return size(); }
    qsizetype length() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    bool empty() const { return isEmpty(); }
    const ChatMessage &at(qsizetype i) const { return *m_begin[i]; }
    const ChatMessage &operator[](qsizetype i) const { return at(i); }
    const ChatMessage &first() const { return at(0); }
    const ChatMessage &last() const { return at(size() - 1); }
    const ChatMessage &front() const { return first(); }
    const ChatMessage &back() const { return last(); }
    const ChatMessagePtr &sharedAt(qsizetype i) const { return m_begin[i]; }
    const_iterator begin() const { return const_iterator(m_begin); }
    const_iterator end() const { return const_iterator(m_end); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    friend bool operator==(const SharedRecordView &a, const QList<ChatMessage> &b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.cbegin());
    }
    // Copies of the records, for readers that keep a list of their own.
    QList<ChatMessage> toList() const
    {
        QList<ChatMessage> out;
        out.reserve(size());
        for (auto it = m_begin; it != m_end; ++it)
            out.append(**it);
        return out;
    }

private:
    SharedChatMessages::const_iterator m_begin;
    SharedChatMessages::const_iterator m_end;
};

// Nicks and conversation keys repeat from line to line: a record about to be
// shared takes the text of the same name a recent record holds, so a flood
// keeps one copy of each name rather than one per line. Per thread, bounded.
void shareNames(ChatMessage &message);

// The record itself when it is already shared, else a new shared copy.
inline ChatMessagePtr shareRecord(ChatMessage &&message)
{
    if (ChatMessagePtr held = message.weak_from_this().lock())
        return held;
    shareNames(message);
    return std::make_shared<const ChatMessage>(std::move(message));
}
inline ChatMessagePtr shareRecord(const ChatMessage &message)
{
    if (ChatMessagePtr held = message.weak_from_this().lock())
        return held;
    return shareRecord(ChatMessage(message));
}
inline SharedChatMessages shareRecords(const QList<ChatMessage> &messages)
{
    SharedChatMessages out;
    out.reserve(messages.size());
    for (const ChatMessage &m : messages)
        out.append(shareRecord(m));
    return out;
}

inline const QString kSystemNick = QStringLiteral("System");

// One decoded item of a message list: must be an object.
std::optional<ChatMessage> chatMessageFromJsonItem(const QJsonValue &item, QString *error = nullptr);
// A whole list; records that fail to read are skipped (counted in `skipped`).
QList<ChatMessage> chatMessagesFromJsonArray(const QJsonValue &array, int *skipped = nullptr);

// The local date-time of an instant. The zone offset is looked up once per
// hour of time, not for every message.
QDateTime localDateTime(qint64 msSinceEpoch);
// An IRCv3 "time" tag ("2026-01-01T10:00:00.000Z") as a local date-time;
// nullopt when it is not such a timestamp.
std::optional<QDateTime> parseServerTime(QStringView value);

QByteArray chatMessagesToJsonText(const QList<ChatMessage> &messages);
QByteArray chatMessagesToJsonText(SharedRecordView messages);
// A text as a JSON string, the way QJsonDocument writes it: UTF-8, with
// quote, backslash and control characters escaped, a lone surrogate as \uXXXX.
void appendJsonString(QByteArray &out, const QString &text);

bool compareByTimestampAscending(const ChatMessage &a, const ChatMessage &b);
bool compareByTimestampDescending(const ChatMessage &a, const ChatMessage &b);

// "msg_" + milliseconds + "_" + microseconds since the epoch (two readings).
QString newLocalMessageId(const Clock &clock);
