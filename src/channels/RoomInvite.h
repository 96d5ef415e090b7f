#pragma once

// Invitations to a room: which ones open a dialog (ours, not from an
// ignored nick, not a repeat of one still open, at most three at once) and
// the dialog that joins with the typed key.

#include "settings/ThemePalette.h"

#include <QDialog>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>

#include <functional>
#include <optional>

class ScreenHost;
class IRCService;
class QLineEdit;
class QPushButton;

inline constexpr int kMaxOpenInvitations = 3;

// Which invitations may open a dialog; UI-free.
class RoomInviteGate
{
public:
    enum class Verdict { Open, Ignored, Repeat, TooMany };
    // `isIgnored` answers for the inviter's nick.
    explicit RoomInviteGate(std::function<bool(const QString &nick)> isIgnored) : m_isIgnored(std::move(isIgnored)) {}
    Verdict admit(const QString &inviter, const QString &room) const;
    void opened(const QString &inviter, const QString &room);
    void closed(const QString &inviter, const QString &room);
    int openCount() const { return int(m_open.size()); }

private:
    static QPair<QString, QString> keyOf(const QString &inviter, const QString &room);
    std::function<bool(const QString &)> m_isIgnored;
    QList<QPair<QString, QString>> m_open;
};

class RoomInviteDialog final : public QDialog
{
    Q_OBJECT
public:
    using Join = std::function<void(const QString &room, const std::optional<QString> &key)>;
    RoomInviteDialog(const QString &inviter, const QString &room, const AppTheme &theme, Join join,
                     QWidget *parent = nullptr);
    QString inviter() const { return m_inviter; }
    QString room() const { return m_room; }
    QLineEdit *keyField() const { return m_key; }
    QPushButton *joinButton() const { return m_join; }
    QPushButton *notNowButton() const { return m_notNow; }

private:
    QString m_inviter, m_room;
    QLineEdit *m_key;
    QPushButton *m_join;
    QPushButton *m_notNow;
};

RoomInviteDialog *buildRoomInviteDialog(const QString &inviter, const QString &room, const AppTheme &theme,
                                        RoomInviteDialog::Join join, QWidget *parent);

// The chat screen's invitation listener: lives as long as the screen's run.
class RoomInviteListener final : public QObject
{
    Q_OBJECT
public:
    explicit RoomInviteListener(ScreenHost &screen);
    // ChatScreenState.onRoomInvite.
    void onRoomInvite(const QString &inviter, const QString &room);
    const RoomInviteGate &gate() const { return m_gate; }

private:
    ScreenHost &m_screen;
    RoomInviteGate m_gate;
};

// Called from the screen's start and stop.
void startRoomInvites(ScreenHost &screen);
void stopRoomInvites(ScreenHost &screen);
RoomInviteListener *roomInviteListenerOf(ScreenHost &screen);
