#pragma once

// "Nueva multisala": the room name, private or public with its key, the
// invitees from the channel and from the whole network.

#include "channels/Multiroom.h"
#include "settings/ThemePalette.h"

#include <QDialog>
#include <QIcon>

#include <functional>

class ScreenHost;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QToolButton;

class NewMultiroomDialog final : public QDialog
{
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(const QString &text, bool success, int ms)> snack;
        // The checked request: the caller joins and sends its lines.
        std::function<void(const MultiroomRequest &request)> create;
        std::function<int()> channelLength = [] { return kDefaultChannelLength; };
    };

    NewMultiroomDialog(IRCService &irc, Clock &clock, const QString &ownNick, const QStringList &channelUsers,
                       const AppTheme &theme, Hooks hooks, QWidget *parent = nullptr);

    // The state the widgets show.
    const QStringList &invitees() const { return m_invitees; }
    const QStringList &networkInvitees() const { return m_networkInvitees; }
    const QStringList &channelUsers() const { return m_channelUsers; }
    bool isPrivate() const;
    MultiroomNetworkSearch &search() { return *m_search; }

    // The operations behind the buttons.
    void createMultiroom();
    void searchNetworkForInvitees();
    void addTypedInvitee();
    void toggleInvitee(const QString &nick, bool fromNetwork);
    void toggleAllChannelUsers();

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *keyField() const { return m_key; }
    QLineEdit *networkField() const { return m_network; }
    QCheckBox *privateSwitch() const { return m_private; }
    QPushButton *createButton() const { return m_create; }
    QPushButton *allButton() const { return m_all; }
    QListWidget *resultsList() const { return m_results; }
    QListWidget *channelList() const { return m_users; }
    QListWidget *inviteeLabels() const { return m_labels; }
    QLabel *countLabel() const { return m_count; }

private:
    void rebuild();
    void snack(const QString &text, bool success, int ms);

    Clock &m_clock;
    QString m_ownNick;
    QStringList m_channelUsers;
    QStringList m_invitees;          // insertion order
    QStringList m_networkInvitees;
    AppTheme m_theme;
    Hooks m_hooks;
    MultiroomNetworkSearch *m_search;
    bool m_rebuilding = false;

    QLabel *m_count = nullptr;
    QLineEdit *m_name = nullptr;
    QCheckBox *m_private = nullptr;
    QLabel *m_privateHint = nullptr;
    QWidget *m_keyRow = nullptr;
    QLineEdit *m_key = nullptr;
    QToolButton *m_eye = nullptr;
    QLineEdit *m_network = nullptr;
    QProgressBar *m_progress = nullptr;
    QListWidget *m_results = nullptr;
    QListWidget *m_labels = nullptr;
    QPushButton *m_all = nullptr;
    QLabel *m_inChannel = nullptr;
    QListWidget *m_users = nullptr;
    QPushButton *m_create = nullptr;
};

// A dialog's bold plain-text title, `grow` points over the default size.
QLabel *boldTitle(const QString &text, QWidget *parent, qreal grow = 3);

// A field's leading icon drawn from an emoji.
QIcon glyphIcon(const QString &glyph);

// ChatScreenState.openNewMultiroom: the dialog over the current channel.
void openNewMultiroom(ScreenHost &screen);
