#pragma once

#include "irc/ChatMessage.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// UI-free rules of the chat screen, kept apart so tests drive them without a window.

// isNickServiceMessage and isNickRegistrationNotice live with the list layout.
#include "screens/chat/messagelist/MessageListLayout.h"

struct MessagePreparationInput {
    QString conversation;                    // empty: none
    const QList<ChatMessage> *store = nullptr;
    // In place of `store`: the conversation's own records of the app-wide
    // list, already picked by its index (no walk of the whole list).
    const SharedChatMessages *conversationRecords = nullptr;
    QList<ChatMessage> local;
    std::function<bool(const QString &nick)> isBlocked;
    qint64 nowMs = 0;
};
// The current conversation's rows: store and local lines, filtered, without
// duplicates, in time order (stable for equal times). Records already shared
// (the app-wide list's) are the same records, not copies.
SharedChatMessages prepareMessages(const MessagePreparationInput &input);
// The same rows: the same records, or records equal field for field.
bool sameRows(const SharedChatMessages &a, const SharedChatMessages &b);
// When the oldest kept nick-service line turns three minutes old (ms since
// the epoch), so the list is prepared again then; none when nothing expires.
std::optional<qint64> nextNickServiceExpiry(const QList<ChatMessage> &store, const QString &conversation,
                                            qint64 nowMs);
// The same over the conversation's own records.
std::optional<qint64> nextNickServiceExpiry(const SharedChatMessages &conversationRecords, qint64 nowMs);

// The new-messages counter of the list.
struct NewMessagesCounter {
    std::optional<QString> countedConversation;
    bool scrolledAway = false;
    int newMessagesBelow = 0;
    int countWhenScrolledAway = 0;
    void update(const QString &conversationKey, int listLength);
    bool operator==(const NewMessagesCounter &) const = default;
};

// Lag indicator.
struct LagLook {
    QString label;
    QColor dot;
};
LagLook lagLook(std::optional<int> lagMs);

// Badge of the profile button: conversations other than `current` with unread lines.
int otherUnreadConversations(const QHash<QString, int> &unread, const std::optional<QString> &current);
// "" at 0, the number to 99, "99+" from 100.
QString badgeText(int count);

// Panel widths.
class TextWidthCache
{
public:
    static constexpr int maxEntries = 4000;
    int measure(const QString &text, const QFont &font);
    int size() const { return m_entries; }

private:
    // The font's part of the key, made once per font: a panel's width asks
    // for hundreds of nicks in two fonts, and spelling a font out costs more
    // than finding the width.
    const QString &fontKey(const QFont &font);
    QList<std::pair<QFont, QString>> m_fonts;
    QHash<QString, QHash<QString, int>> m_cache;
    int m_entries = 0;
};
int measureTextWidth(TextWidthCache &cache, const QString &text, const QFont &font);

double channelPanelBound(double screenWidth);
double userPanelBound(double screenWidth);
// Automatic width (or the manual one, clamped to 150..bound).
double channelPanelWidthFor(TextWidthCache &cache, const QFont &base, const QStringList &names, double screenWidth,
                            bool manual, double stored, const QString &homeChannel = QStringLiteral("#parlavox"));
double userPanelWidthFor(TextWidthCache &cache, const QFont &base, const QStringList &nicks,
                         const std::function<QString(const QString &)> &prefixOf,
                         const std::function<bool(const QString &)> &isRobot, double screenWidth, bool manual,
                         double stored);
// Drag results (clamped to the handle's own limits and then to the bound).
double dragChannelPanel(double width, double dx, double screenWidth);
double dragUserPanel(double width, double dx, double screenWidth);

// Quick switcher ranking.
std::optional<int> quickSwitcherScore(const QString &query, const QString &name);
QStringList rankQuickSwitcher(const QString &query, const QStringList &candidates, const QHash<QString, int> &unread,
                              int limit = 12);

// `text` in at most two lines of `width` px, the second cut with an ellipsis.
QString twoLineElided(const QString &text, const QFontMetrics &metrics, int width);

// Main menu.
struct MainMenuItem {
    QString key;        // empty for a divider
    QString label;
    QString subtitle;
    QString icon;       // theme icon name, or the emoji shown in its place
    bool red = false;
    bool isDivider() const { return key.isEmpty(); }
};
QList<MainMenuItem> buildMainMenuItems(bool nickKnown, bool staff, bool festiveAdmin);
struct MenuSizing {
    int itemHeight;
    int fontPx;
    bool compact;
};
bool isNarrowLayout(int screenWidth);
MenuSizing mainMenuSizing(int screenWidth);
