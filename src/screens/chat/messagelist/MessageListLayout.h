#pragma once

// What each row of a conversation's message list looks like before anything
// is painted: grouping, collapsed system runs, day separators, and the small
// decisions rows take (registration cards, jump targets, row keys).

#include "irc/ChatMessage.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

enum class SystemLineKind { join, offline, other };

struct MessageRowLayout {
    bool groupedWithPrevious = false;
    bool hiddenInGroup = false;
    int groupCount = 1;
    SpareOptional<QDate> dayStart;   // few rows open a day

    bool operator==(const MessageRowLayout &) const = default;
};

// One record per row index, same length as the message list.
using MessageRowLayouts = QList<MessageRowLayout>;

SystemLineKind systemLineKindOf(const QString &text);

MessageRowLayouts layoutMessageList(const QList<ChatMessage> &messages, bool collapseSystemRuns, bool groupMessages);
// After rows were appended behind `oldCount`: only the tail is laid out again
// (from the start of a system run the old last row may belong to).
void layoutAppendedRows(const QList<ChatMessage> &messages, qsizetype oldCount, bool collapseSystemRuns,
                        bool groupMessages, MessageRowLayouts &layouts);
// The same over shared records.
MessageRowLayouts layoutMessageList(SharedRecordView messages, bool collapseSystemRuns, bool groupMessages);
void layoutAppendedRows(SharedRecordView messages, qsizetype oldCount, bool collapseSystemRuns, bool groupMessages,
                        MessageRowLayouts &layouts);

bool isNickRegistrationNotice(const ChatMessage &message);
bool isNickServiceMessage(const ChatMessage &message);
// The text says the nick is not registered.
bool saysNotRegistered(const QString &text);
bool hasRecentNotRegisteredNotice(const ChatMessage &notice, const QList<ChatMessage> &allMessages);
// A registration notice is drawn as the status card.
bool usesRegistrationCard(const ChatMessage &notice, const QList<ChatMessage> &allMessages);

// The identity of a row across rebuilds.
QString messageRowKey(const ChatMessage &message);
// channel _ nick _ text _ milliseconds: the favourites key.
QString messageFavoriteKey(const ChatMessage &message);
bool isJumpTarget(const std::optional<QString> &highlightKey, const ChatMessage &message);

// The local calendar day of a timestamp.
QDate localDayOf(const QDateTime &timestamp);
QString daySeparatorLabel(const QDate &day, const QDateTime &now);

// The collapsed-run line of a system card ("y 3 usuarios más se unieron al canal").
QString systemCardText(const ChatMessage &message, int groupCount);
enum class SystemCardKind { joined, offline, other };
SystemCardKind systemCardKindOf(const QString &text);

// Emoji size in compact rows for a message text and sender.
double compactEmojiSize(const QString &text, bool robot);
