#pragma once

// What the conversation sidebar lists, derived from the screen's inputs
// without any widget: sections, rows, their order and the drop rule.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

struct ChatMessage;
class SharedRecordView;

// The sortable groups each drag stays inside, and the two that never move.
enum class SidebarGroup { None, FavouriteChannels, FavouritePrivates, Channels, Privates, Archived, Recents };
enum class SidebarHeader { None, Favourites, Channels, Privates, Archived, Recents };
enum class SidebarItemKind { Header, Row, CloseAllChannels, CloseAllPrivates, VoicePanel, Gap };

struct SidebarItem {
    SidebarItemKind kind = SidebarItemKind::Gap;
    QString key;   // identity across builds
    SidebarHeader header = SidebarHeader::None;
    SidebarGroup group = SidebarGroup::None;
    QString name;          // as the session spells it
    QString displayNick;   // privates: `privateDisplayNick`
    bool isPrivate = false;
    bool selected = false;
    bool favourite = false;
    bool archived = false;
    bool draggable = false;
    bool official = false;   // the network's home channel
    bool robot = false;
    int unread = 0;
    bool operator==(const SidebarItem &) const = default;
};

// Newest message time and the nick's own spelling per lower-case
// conversation, kept up to date as messages arrive.
class LastActivityIndex
{
public:
    void rebuild(const QList<ChatMessage> &messages);
    void rebuild(SharedRecordView messages);
    void add(const ChatMessage &message);
    qint64 lastActivity(const QString &conversation) const { return m_last.value(conversation.toLower(), 0); }
    // The nick of the newest message of a private written by that nick.
    QString spelledNick(const QString &conversation) const { return m_spelled.value(conversation.toLower()); }
    const QHash<QString, qint64> &times() const { return m_last; }
    qsizetype knownSize() const { return m_size; }

private:
    void clear();
    QHash<QString, qint64> m_last;
    QHash<QString, QString> m_spelled;
    QHash<QString, qint64> m_spelledAt;
    qsizetype m_size = 0;
};

struct SidebarInputs {
    QStringList conversations;            // the session's conversation map, in map order
    const LastActivityIndex *activity = nullptr;
    std::optional<QString> current;
    std::optional<QString> sessionNick;
    QHash<QString, int> unread;           // lower case
    QSet<QString> favourites;             // lower case
    QSet<QString> archived;               // lower case
    QStringList openConversations;        // newest first
    QStringList order;                    // saved order, lower case
    QSet<QString> customRobots;           // lower-case nicks
    QHash<QString, QString> userSpelling; // lower nick -> first spelling in the user lists
    QString homeChannel = QStringLiteral("#parlavox");
};

// Saved positions first, in that order; the rest newest activity first.
int compareSidebarOrder(const QString &a, const QString &b, const QStringList &order,
                        const QHash<QString, qint64> &lastActivity);
// The saved order after dropping `dragged` on `target` inside one section.
QStringList reorderSidebar(const QString &dragged, const QString &target, const QStringList &sectionNames,
                           const QStringList &previousOrder);
// How a private's nick is spelled: the user lists, then its own messages, else the name.
QString privateDisplayNick(const QString &conversation, const QHash<QString, QString> &userSpelling,
                           const LastActivityIndex *activity);
bool isSidebarRobot(const QString &nick, const QSet<QString> &customRobots);
bool isOfficialChannel(const QString &name, const QString &homeChannel);

QList<SidebarItem> buildSidebarItems(const SidebarInputs &inputs);
// The names of one sortable group, as displayed.
QStringList sidebarGroupNames(const QList<SidebarItem> &items, SidebarGroup group);
