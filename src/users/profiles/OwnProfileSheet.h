#pragma once

#include <QDialog>
#include <QFrame>
#include <QString>

#include <functional>
#include <memory>

class AppContainer;
class ScreenHost;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The operator tools the own sheet's staff rows open; the moderation's.
class ProfileStaffTools
{
public:
    virtual ~ProfileStaffTools() = default;
    virtual void openOperatorPanel(ScreenHost &screen) = 0;
    virtual void openIrcOpLoginFromProfile(ScreenHost &screen) = 0;
    virtual void openIrcOpMenuFromProfile(ScreenHost &screen) = 0;
};

// "Cambiar Foto de Perfil", "Configurar Avatar" and "Quitar Avatar".
class OwnAvatarActions
{
public:
    virtual ~OwnAvatarActions() = default;
    virtual void uploadProfilePhoto(ScreenHost &screen) = 0;
    virtual void openAvatarGeneratorPage(ScreenHost &screen, const QString &nick) = 0;
    virtual void removeAvatarWithConfirm(ScreenHost &screen, const QString &nick) = 0;
};

// The radio's cards on the profile screen; null for none. The section calls
// `closeProfile` once it has shared the song.
class ProfileRadioCards
{
public:
    virtual ~ProfileRadioCards() = default;
    virtual QWidget *profileRadioCard(ScreenHost &screen, QWidget *parent) = 0;
    virtual QWidget *profileRadioSection(ScreenHost &screen, QWidget *parent, std::function<void()> closeProfile) = 0;
};

// What the own sheet and the profile screen take from the operator tools,
// the games, the radio and the avatar screens. The staff tools and avatar
// actions start as stand-ins that say "Función no disponible todavía".
struct OwnProfileSeams {
    std::unique_ptr<ProfileStaffTools> staffTools;
    std::unique_ptr<OwnAvatarActions> avatarActions;
    // Unset: the profile screen has no radio cards.
    std::unique_ptr<ProfileRadioCards> radioCards;
    // The werewolf command menu (the games' werewolfMenuTile).
    std::function<void(ScreenHost &screen)> openWerewolfMenu;
};
OwnProfileSeams &ownProfileSeamsProvider(AppContainer &container);

// One menu row: icon on a tinted box, title, grey subtitle, chevron.
QPushButton *profileMenuRow(const QString &icon, const QColor &colour, std::function<void()> onTap,
                            const QString &subtitle, const QString &title, QWidget *parent);

// The user's own menu: photo, nick, avatar, theme, icons, own WHOIS, history,
// favourites and, for staff, the operator tools.
class OwnProfileSheet final : public QFrame
{
    Q_OBJECT
public:
    OwnProfileSheet(ScreenHost &screen, const QString &nick, QWidget *parent = nullptr);
    QStringList sectionTitles() const { return m_sections; }
    QStringList rowTitles() const;
    QPushButton *row(const QString &title) const;
    QSize sizeHint() const override;

private:
    void addSection(QVBoxLayout *layout, const QString &title);
    void addRow(QVBoxLayout *layout, const QString &icon, const QColor &colour, const QString &title,
                const QString &subtitle, std::function<void(ScreenHost &)> action);
    ScreenHost &m_screen;
    QString m_nick;
    QStringList m_sections;
    QList<QPushButton *> m_rows;
};

// Opens the sheet over the chat screen.
OwnProfileSheet *showOwnProfileSheet(ScreenHost &screen, const QString &nick);

// "Cambiar Nick": the text trimmed; sent when it differs from the nick.
class ChangeNickDialog final : public QDialog
{
    Q_OBJECT
public:
    ChangeNickDialog(const QString &nick, std::function<void(const QString &)> change,
                     std::function<void(const QString &)> snack, QWidget *parent = nullptr);
    QLineEdit *field() const { return m_field; }
    void submit();

private:
    QString m_nick;
    QLineEdit *m_field;
    std::function<void(const QString &)> m_change;
    std::function<void(const QString &)> m_snack;
};
ChangeNickDialog *showChangeNickDialog(ScreenHost &screen, const QString &nick);

// The profile screen's inline nick editor.
class NickEditTile final : public QWidget
{
    Q_OBJECT
public:
    NickEditTile(const QString &nick, std::function<void(const QString &)> onSubmit, QWidget *parent = nullptr);
    void setNick(const QString &nick);
    bool isEditing() const { return m_editing; }
    QLineEdit *field() const { return m_field; }
    void startEditing();
    void cancel();
    void submit();

private:
    void update();
    QString m_nick;
    bool m_editing = false;
    std::function<void(const QString &)> m_onSubmit;
    QStackedWidget *m_stack;
    QLabel *m_current;
    QLineEdit *m_field;
};

// The look of the top bar's own avatar button.
struct OwnProfileButtonLook {
    bool robot = false;
    QString icon;            // the robot's user-list icon
    QColor from, to;         // gradient
    QColor border;           // invalid: none
    double borderWidth = 0;
    QColor shadow;
    QString tooltip;
    bool operator==(const OwnProfileButtonLook &) const = default;
};
// The current channel's record decides robot status (none: no robot).
OwnProfileButtonLook ownProfileButtonLook(AppContainer &container, const QString &nick, const QString &currentChannel);

// The round own avatar of the top bar; a tap opens the own sheet.
class OwnProfileButton final : public QWidget
{
    Q_OBJECT
public:
    OwnProfileButton(ScreenHost &screen, QWidget *parent = nullptr);
    const OwnProfileButtonLook &look() const { return m_look; }
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ScreenHost &m_screen;
    OwnProfileButtonLook m_look;
    bool m_refreshed = false;
    class NickAvatar *m_avatar;
};
