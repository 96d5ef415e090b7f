#pragma once

#include "core/StateNotifier.h"
#include "irc/ChatMessage.h"
#include "store/PendingChanges.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

class AppContainer;
class Clock;
class Preferences;

// A label of the user's own, with a colour.
struct MessageTag {
    QString id;          // creation ms + "_" + name for tags made in the dialog
    QString name;
    QString color;       // "#" + ARGB in lower-case hex, no leading zeros
    std::optional<QString> description;
    QDateTime createdAt;
    int usageCount = 0;

    bool operator==(const MessageTag &) const = default;
    MessageTag withUsageCount(int count) const;
    QJsonObject toJson() const;
    static std::optional<MessageTag> fromJson(const QJsonObject &object);
};

struct MessageTagsState {
    QList<MessageTag> tags;
    QMap<QString, QStringList> assignments;   // message key -> tag ids, in assignment order
    bool isLoading = false;

    bool operator==(const MessageTagsState &) const = default;
    MessageTagsState copyWith(std::optional<QList<MessageTag>> tags, std::optional<QMap<QString, QStringList>> assignments,
                              std::optional<bool> isLoading) const;
};

// channel + "_" + nick + "_" + time in ms: text and id play no part.
QString messageTagKey(const ChatMessage &message);

// The user's tags ("message_tags") and their assignments ("message_tag_assignments").
class MessageTagsNotifier final : public StateNotifier<MessageTagsState>
{
public:
    static constexpr const char *tagsKey = "message_tags";
    static constexpr const char *assignmentsKey = "message_tag_assignments";

    explicit MessageTagsNotifier(Preferences &preferences);

    QStringList tagIdsOf(const ChatMessage &message) const { return state().assignments.value(messageTagKey(message)); }
    QCoro::Task<> load();
    QCoro::Task<> addTag(MessageTag tag);
    QCoro::Task<> assignTag(ChatMessage message, QString tagId);
    QCoro::Task<> unassignTag(ChatMessage message, QString tagId);
    QCoro::Task<> saveTags();
    QCoro::Task<> saveAssignments();
    bool isLoaded() const { return m_changes.isLoaded(); }

private:
    // The state changes themselves, replayed on top of the load when made before it.
    void applyAddTag(const MessageTag &tag);
    void applyAssign(const QString &key, const QString &tagId);
    void applyUnassign(const QString &key, const QString &tagId);

    Preferences &m_preferences;
    PendingChanges m_changes;
};

// The tag dialog's actions. Creating gives false (and does nothing) for a blank name.
QCoro::Task<bool> createMessageTagAction(MessageTagsNotifier &tags, const Clock &clock, ChatMessage message, QString name,
                                         quint32 argb);
QCoro::Task<> toggleMessageTagAction(MessageTagsNotifier &tags, ChatMessage message, QString tagId, bool selected);

MessageTagsNotifier &messageTagsProvider(AppContainer &container);
