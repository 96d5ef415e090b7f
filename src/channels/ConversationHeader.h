#pragma once

#include "settings/ThemePalette.h"

#include <QFrame>
#include <QHash>
#include <QString>

#include <optional>

class AppContainer;
class ScreenHost;
class IRCService;
class QMenu;
class QToolButton;
struct IrcChannel;

// The record of the lower-cased channel exists and holds a key or mode "k".
bool roomKeyKnown(const IRCService &irc, const QString &name);
bool isNickIgnored(const IRCService &irc, const QString &nick);
// The header's gate over the shared states, the login nick and the IRC-operator flag.
bool canManageChannel(AppContainer &container, const IRCService &irc, const QString &name);

// The bar over the message list: topic, channel tools or the private bar.
// It follows the channel states and rebuilds itself.
class ConversationHeader final : public QFrame
{
    Q_OBJECT
public:
    enum class Bar { Topic, ChannelWithoutTopic, Private };
    ConversationHeader(ScreenHost &screen, const QString &conversation, QWidget *parent = nullptr);
    QString conversation() const { return m_conversation; }
    Bar bar() const { return m_bar; }
    void rebuild();
    QToolButton *button(const QString &name) const;
    QStringList buttonNames() const;

    // How many times the bar's widgets were built (tests).
    int buildCount() const { return m_builds; }

private:
    // What the bar shows: a burst of channel changes elsewhere leaves it as it is.
    struct Inputs {
        QString topic;
        bool translated = false;
        bool keyKnown = false;
        bool canManage = false;
        bool ignored = false;
        AppTheme theme;
        bool operator==(const Inputs &) const = default;
    };

    ScreenHost &m_screen;
    QString m_conversation;
    Bar m_bar = Bar::Topic;
    std::optional<Inputs> m_shown;
    int m_builds = 0;
    QWidget *m_content = nullptr;
    bool m_scheduled = false;
};

// The management menu's items (value, text) in order.
QList<QPair<QString, QString>> channelManagementItems(const IRCService &irc, const QString &channel);
QMenu *channelManagementMenu(ScreenHost &screen, const QString &channel, QWidget *parent);
void runChannelManagementChoice(ScreenHost &screen, const QString &channel, const QString &value);
// False when nothing was handed to the service.
bool sendMassKiss(ScreenHost &screen);
void confirmClearChannelHistory(ScreenHost &screen, const QString &channel);
void openChannelBrowserShortcut(ScreenHost &screen);
void exportLogsShortcut(ScreenHost &screen);

QWidget *buildConversationHeader(ScreenHost &screen, const QString &conversation);
