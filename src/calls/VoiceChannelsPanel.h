#pragma once

#include "calls/VoiceChannelsService.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include <QDialog>
#include <QMenu>
class QVBoxLayout;
class QLabel;
class QToolButton;

// "CANALES DE VOZ" in the sidebar: the directory's rooms and streams with
// their members, the create dialog, the join flow and the owner's actions.
class VoiceChannelsPanel : public QWidget
{
    Q_OBJECT
public:
    using RoomSelected = std::function<void(const VoiceRoom &room, const QString &role, bool announce)>;
    // `success` picks the snack bar's style: failures never look like success.
    using Snack = std::function<void(const QString &text, bool success)>;

    VoiceChannelsPanel(VoiceChannelsService &service, std::optional<QString> nick, RoomSelected onRoomSelected,
                       Snack showPanelSnack, QWidget *parent = nullptr);
    ~VoiceChannelsPanel() override;

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool on);
    QCoro::Task<> tapRoom(VoiceRoom room);
    QCoro::Task<> joinFlow(VoiceRoom room);
    // The room's sheet (right click or the context-menu key); false when the
    // user is not among its members.
    bool openRoomSheet(const VoiceRoom &room, const QPoint &at = QPoint());
    QMenu *roomSheet() const { return m_sheet; }
    QCoro::Task<> openCreateDialog(QString mode);
    QDialog *openDialog() const { return m_dialog; }
    void rebuild();

Q_SIGNALS:
    void rebuilt();

private:
    QWidget *buildTile(const VoiceRoom &room);
    QCoro::Task<std::optional<QString>> askPassword(VoiceRoom room);
    QCoro::Task<> changeRole(VoiceRoom room, bool promote, QString target);
    QCoro::Task<> removeRoom(VoiceRoom room);
    bool isOwner(const VoiceRoom &room) const;
    QString nick() const { return m_nick.value_or(QString()); }

    VoiceChannelsService &m_service;
    std::optional<QString> m_nick;
    RoomSelected m_onRoomSelected;
    Snack m_snack;
    bool m_expanded = true;
    bool m_creating = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QVBoxLayout *m_list = nullptr;
    QToolButton *m_toggle = nullptr;
    // The tiles on show with the room each was built from: an unchanged room
    // keeps its tile across the 10 s refreshes.
    struct ShownTile {
        VoiceRoom room;
        bool current = false;
        QWidget *tile = nullptr;
    };
    QList<ShownTile> m_shown;
    QPointer<QMenu> m_sheet;
    QPointer<QDialog> m_dialog;
};
