/*
 * Keeps the user's tags and the tags put on each message, and stores both as JSON text in the
 * preferences. Construction starts a load. Each edit is a small state change handed to m_changes,
 * followed by a save, and saves write nothing until the load is finished. Both save methods write
 * the state as it stands after their wait, not as it was when they were called. The coroutines can
 * outlive the notifier, so after a wait they check a QPointer before touching it again.
 */
#include "store/MessageTags.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

MessageTag MessageTag::withUsageCount(int count) const
{
    MessageTag next = *this;
    next.usageCount = count;
    return next;
}

// A missing description is written as null, which fromJson reads back as no description, so a tag
// survives the round trip unchanged.
QJsonObject MessageTag::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("color"), color);
    o.insert(QStringLiteral("description"), description ? QJsonValue(*description) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("createdAt"), createdAt.toString(Qt::ISODateWithMs));
    o.insert(QStringLiteral("usageCount"), usageCount);
    return o;
}

// Gives nullopt for a tag that breaks the format. The id, name, colour and creation time must be
// strings, and the time must parse. Description and usage count may be null or absent, but any
// other wrong type rejects the tag.
std::optional<MessageTag> MessageTag::fromJson(const QJsonObject &o)
{
    for (const char *key : {"id", "name", "color", "createdAt"}) {
        if (!o.value(QLatin1String(key)).isString())
            return std::nullopt;
    }
    MessageTag tag;
    tag.id = o.value(QStringLiteral("id")).toString();
    tag.name = o.value(QStringLiteral("name")).toString();
    tag.color = o.value(QStringLiteral("color")).toString();
    tag.createdAt = QDateTime::fromString(o.value(QStringLiteral("createdAt")).toString(), Qt::ISODateWithMs);
    if (!tag.createdAt.isValid())
        return std::nullopt;
    const QJsonValue description = o.value(QStringLiteral("description"));
    if (description.isString())
        tag.description = description.toString();
    else if (!description.isNull() && !description.isUndefined())
        return std::nullopt;
    const QJsonValue uses = o.value(QStringLiteral("usageCount"));
    // toInt gives 0 for a number that is not whole: 3 is read as 3, 2.5 as 0.
    if (uses.isDouble())
        tag.usageCount = uses.toInt();
    else if (!uses.isNull() && !uses.isUndefined())
        return std::nullopt;
    return tag;
}

// nullopt keeps the present value, while an empty list or map replaces it. Callers can therefore
// clear a field without touching the others.
MessageTagsState MessageTagsState::copyWith(std::optional<QList<MessageTag>> nextTags,
                                            std::optional<QMap<QString, QStringList>> nextAssignments,
                                            std::optional<bool> loading) const
{
    MessageTagsState next = *this;
    if (nextTags)
        next.tags = std::move(*nextTags);
    if (nextAssignments)
        next.assignments = std::move(*nextAssignments);
    if (loading)
        next.isLoading = *loading;
    return next;
}

// For channel #qt, nick Ana and time 1700000000000 the key is #qt_Ana_1700000000000. Letter case
// counts, and two lines of one nick in one channel within the same millisecond share their tags.
// Stored assignments use this form, so changing it would orphan them.
QString messageTagKey(const ChatMessage &message)
{
    return message.channel + u'_' + message.nick + u'_' + QString::number(message.timestamp.toMSecsSinceEpoch());
}

MessageTagsNotifier::MessageTagsNotifier(Preferences &preferences) : m_preferences(preferences)
{
    QPointer<MessageTagsNotifier> self(this);
    // The notifier is passed as a parameter, not captured: parameters are copied into the
    // coroutine frame, while captures would die with this temporary lambda at the first
    // suspension.
    [](QPointer<MessageTagsNotifier> self) -> QCoro::Task<> {
        co_await self->load();
        if (self && self->m_changes.finishLoad()) {
            self->saveTags();
            self->saveAssignments();
        }
    }(self);
}

// Reads both values into locals and sets the state once, at the very end. A malformed entry in
// either value thus leaves the previous tags and assignments in place together, with only the
// loading flag cleared. A key that is not stored is no error and gives an empty collection.
QCoro::Task<> MessageTagsNotifier::load()
{
    QPointer<MessageTagsNotifier> self(this);
    Preferences &prefs = m_preferences;
    setState(state().copyWith(std::nullopt, std::nullopt, true));
    const bool ok = co_await prefs.ensureLoaded();
    if (!self)
        co_return;
    auto keepPrevious = [&] { setState(state().copyWith(std::nullopt, std::nullopt, false)); };
    if (!ok) {
        keepPrevious();
        co_return;
    }
    QList<MessageTag> tags;
    if (const std::optional<QString> text = prefs.readString(QString::fromLatin1(tagsKey))) {
        const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
        if (!doc.isArray()) {
            keepPrevious();
            co_return;
        }
        for (const QJsonValue &item : doc.array()) {
            const std::optional<MessageTag> tag = item.isObject() ? MessageTag::fromJson(item.toObject()) : std::nullopt;
            if (!tag) {
                keepPrevious();
                co_return;
            }
            tags.append(*tag);
        }
    }
    QMap<QString, QStringList> assignments;
    if (const std::optional<QString> text = prefs.readString(QString::fromLatin1(assignmentsKey))) {
        const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
        if (!doc.isObject()) {
            keepPrevious();
            co_return;
        }
        const QJsonObject object = doc.object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.value().isArray()) {
                keepPrevious();
                co_return;
            }
            QStringList ids;
            for (const QJsonValue &id : it.value().toArray())
                ids << id.toString();
            assignments.insert(it.key(), ids);
        }
    }
    setState(MessageTagsState{tags, assignments, false});
}

// A tag whose id is already present is ignored, so running the change again cannot add it twice.
void MessageTagsNotifier::applyAddTag(const MessageTag &tag)
{
    const QList<MessageTag> &tags = state().tags;
    if (std::any_of(tags.begin(), tags.end(), [&](const MessageTag &t) { return t.id == tag.id; }))
        return;
    QList<MessageTag> next = tags;
    next.append(tag);
    setState(state().copyWith(next, std::nullopt, std::nullopt));
}

// The usage count rises only when the id is new for this message, so assigning the same tag twice
// counts once. An id that matches no known tag is still assigned, with no count to raise.
void MessageTagsNotifier::applyAssign(const QString &key, const QString &tagId)
{
    QMap<QString, QStringList> assignments = state().assignments;
    // Refers into the local copy of the map, so the append below lands in what the last setState
    // publishes.
    QStringList &ids = assignments[key];
    if (!ids.contains(tagId)) {
        ids.append(tagId);
        QList<MessageTag> tags = state().tags;
        for (MessageTag &t : tags) {
            if (t.id == tagId)
                t = t.withUsageCount(t.usageCount + 1);
        }
        setState(state().copyWith(tags, std::nullopt, std::nullopt));
    }
    setState(state().copyWith(std::nullopt, assignments, std::nullopt));
}

// Removing the last id also removes the key, so no message keeps an empty list in the state or in
// the stored object.
void MessageTagsNotifier::applyUnassign(const QString &key, const QString &tagId)
{
    QMap<QString, QStringList> assignments = state().assignments;
    auto it = assignments.find(key);
    if (it == assignments.end())
        return;
    it->removeAll(tagId);
    if (it->isEmpty())
        assignments.erase(it);
    setState(state().copyWith(std::nullopt, assignments, std::nullopt));
}

QCoro::Task<> MessageTagsNotifier::addTag(MessageTag tag)
{
    // The tag is captured by value because the change may be run again on top of a load that
    // finishes later.
    m_changes.apply([this, tag] { applyAddTag(tag); });
    co_await saveTags();
}

// An assignment touches usage counts as well as assignments, so both values are saved, tags first.
// The notifier may be destroyed during the first save, hence the check before the second.
QCoro::Task<> MessageTagsNotifier::assignTag(ChatMessage message, QString tagId)
{
    const QString key = messageTagKey(message);
    m_changes.apply([this, key, tagId] { applyAssign(key, tagId); });
    QPointer<MessageTagsNotifier> self(this);
    co_await saveTags();
    if (self)
        co_await saveAssignments();
}

QCoro::Task<> MessageTagsNotifier::unassignTag(ChatMessage message, QString tagId)
{
    const QString key = messageTagKey(message);
    m_changes.apply([this, key, tagId] { applyUnassign(key, tagId); });
    co_await saveAssignments();
}

QCoro::Task<> MessageTagsNotifier::saveTags()
{
    QPointer<MessageTagsNotifier> self(this);
    // The order matters: m_changes is read before the first suspension, and self is tested after
    // it, before state() is touched. Without the loaded check, an edit made early would overwrite
    // the stored tags with a partial list.
    if (!m_changes.isLoaded() || !co_await m_preferences.ensureLoaded() || !self)
        co_return;
    QJsonArray list;
    for (const MessageTag &t : state().tags)
        list.append(t.toJson());
    m_preferences.setString(QString::fromLatin1(tagsKey), QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
}

QCoro::Task<> MessageTagsNotifier::saveAssignments()
{
    QPointer<MessageTagsNotifier> self(this);
    if (!m_changes.isLoaded() || !co_await m_preferences.ensureLoaded() || !self)
        co_return;
    QJsonObject object;
    for (auto it = state().assignments.begin(); it != state().assignments.end(); ++it)
        object.insert(it.key(), QJsonArray::fromStringList(it.value()));
    m_preferences.setString(QString::fromLatin1(assignmentsKey),
                            QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

// The clock is read before the first wait. Name Work at 1700000000000 gives the id
// 1700000000000_Work, and argb 0xFF00AAFF gives the colour #ff00aaff. The tag is added before it
// is assigned, because applyAssign raises the count only of a tag it finds. If the notifier goes
// away in between, the assignment is skipped and the result is still true.
QCoro::Task<bool> createMessageTagAction(MessageTagsNotifier &tags, const Clock &clock, ChatMessage message, QString name,
                                         quint32 argb)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        co_return false;
    MessageTag tag;
    const qint64 now = clock.nowMs();
    tag.id = QString::number(now) + u'_' + trimmed;
    tag.name = trimmed;
    tag.color = u'#' + QString::number(argb, 16);
    tag.createdAt = localDateTime(now);
    QPointer<MessageTagsNotifier> self(&tags);
    co_await tags.addTag(tag);
    if (self)
        co_await tags.assignTag(message, tag.id);
    co_return true;
}

QCoro::Task<> toggleMessageTagAction(MessageTagsNotifier &tags, ChatMessage message, QString tagId, bool selected)
{
    if (selected)
        co_await tags.assignTag(message, tagId);
    else
        co_await tags.unassignTag(message, tagId);
}

MessageTagsNotifier &messageTagsProvider(AppContainer &container)
{
    return container.provide<MessageTagsNotifier>(
        "messageTags", [&container] { return std::make_unique<MessageTagsNotifier>(preferencesProvider(container)); });
}
