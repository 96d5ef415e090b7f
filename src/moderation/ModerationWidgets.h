#pragma once

#include "moderation/ModerationRules.h"

#include <QDialog>
#include <QPointer>
#include <QToolButton>

#include <functional>

class AppContainer;
class IRCService;
class QLabel;
class QLineEdit;
class QMenu;
class QVBoxLayout;

namespace moderation {

// What the moderation tools need from screens built elsewhere.
struct ModerationSeams {
    // The topic dialog of a channel (the user list's); stand-in: "not yet".
    std::function<void(QWidget *where, const QString &channel)> showChangeTopicDialog;
    // Replaces the composer's whole text, caret at the end, and focuses it.
    std::function<void(QWidget *where, const QString &text)> replaceComposerText;
};
ModerationSeams &moderationSeamsProvider(AppContainer &container);

// A snack bar over the window of `anchor`.
void showModerationResultSnack(QWidget *anchor, const QString &text, int durationMs = 2000);
// A snack bar with an action that stays until the action is pressed or it is closed.
QWidget *showActionSnack(QWidget *anchor, const QString &text, const QString &action, std::function<void()> run);

// The reason dialog of a kick or a ban from the moderation section.
class ModerationReasonDialog final : public QDialog
{
    Q_OBJECT
public:
    enum class Kind { Kick, Ban };
    ModerationReasonDialog(AppContainer &container, Kind kind, QString channel, QString nick, QWidget *parent);
    QLineEdit *reasonField() const { return m_reason; }
    // "Expulsar" / "Banear": sends, closes, shows the progress text.
    void confirm();

private:
    AppContainer &m_container;
    Kind m_kind;
    QString m_channel;
    QString m_nick;
    QLineEdit *m_reason;
};
ModerationReasonDialog *showModerationKickDialog(AppContainer &container, QWidget *parent, const QString &channel,
                                                 const QString &nick);
ModerationReasonDialog *showModerationBanDialog(AppContainer &container, QWidget *parent, const QString &channel,
                                                const QString &nick);

// The channel's ban list as the session keeps it; rows follow the 367 replies.
class BanListScreen final : public QDialog
{
    Q_OBJECT
public:
    static constexpr int bodyWidth = 440;
    BanListScreen(AppContainer &container, QString channel, QWidget *parent);

    QString channel() const { return m_channel; }
    void requestBanList();
    void unban(const QString &mask);
    // False (the add dialog stays) for an empty text.
    bool addBan(const QString &text);
    QDialog *showAddBanDialog();
    QStringList shownMasks() const { return m_masks; }
    QString countText() const;
    int rebuildCount() const { return m_rebuilds; }

private:
    void rebuild();

    AppContainer &m_container;
    QString m_channel;
    QLabel *m_count;
    QWidget *m_body;
    QVBoxLayout *m_rows;
    QStringList m_masks;
    int m_rebuilds = 0;
};
BanListScreen *openBanList(AppContainer &container, QWidget *parent, const QString &channel);

// "Menú de Moderador": the actions on one user of one channel.
class ModeratorMenu final : public QToolButton
{
    Q_OBJECT
public:
    ModeratorMenu(AppContainer &container, QString channel, QString nick, QWidget *parent = nullptr);

    MenuAccess access() const;
    bool canModerate() const { return access().canModerate; }
    bool isChannelOwner() const { return access().isChannelOwner; }
    QList<MenuItem> buildItems() const;
    void onSelected(const QString &key);
    QDialog *showKickDialog();
    QDialog *showChanServDialog(const QString &command);
    BanListScreen *showBanList();
    void showResultSnack(const QString &text, const QString &action = QString());

private:
    void fillMenu();

    AppContainer &m_container;
    QString m_channel;
    QString m_nick;
    QMenu *m_menu;
};
// The menu, or an empty widget of no size when the user does not moderate there.
QWidget *buildModeratorMenu(AppContainer &container, const QString &channel, const QString &nick, QWidget *parent);

// The section at the foot of the user options sheet; an empty widget of no
// size when the current conversation is not a channel the user moderates.
// `closeSheet` runs before every row's action.
QWidget *buildModerationSection(AppContainer &container, const QString &targetNick, QWidget *parent,
                                std::function<void()> closeSheet = {});

// "Plantillas de moderación" for a channel: a row replaces the composer's text.
QDialog *openModerationTemplates(AppContainer &container, QWidget *where, const QString &channel);

// The ChanServ text "<CMD> <chan>[ <params>]".
QString chanServText(const QString &command, const QString &channel, const QString &parameters);

} // namespace moderation
