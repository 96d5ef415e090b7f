/*
 * Declares a call page as a widget whose coroutines share one set of state flags. join() and the
 * two toggles change that state and then redraw through rebuild(), while leave() ends the visit
 * and closes the page if asked. Outside code follows along through the getters and the two
 * signals.
 */
#pragma once

#include "calls/CallEntryPoints.h"
#include "calls/MediaRoomClient.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

class QGridLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVideoWidget;
class VideoRoomService;

// The full-screen page of one room: a tile per participant, microphone,
// camera and leave buttons. It joins after its first frame and leaves the
// room whenever it goes away.
class CallRoomScreen : public QWidget
{
    Q_OBJECT
public:
    // The service and the hooks are held by reference and still used by the disconnect that the
    // destructor starts, so both must outlive the page and that disconnect.
    CallRoomScreen(VideoRoomService &service, CallRoomHooks &hooks, QString room, QString identity,
                   CallRoomFlags flags, QWidget *parent = nullptr);
    ~CallRoomScreen() override;

    QCoro::Task<> join();
    QCoro::Task<> leave(bool close);
    QCoro::Task<> toggleMicrophone();
    QCoro::Task<> toggleCamera();

    bool isConnecting() const { return m_connecting; }
    QString errorText() const { return m_error; }
    bool microphoneOn() const { return m_microphoneOn; }
    bool cameraOn() const { return m_cameraOn; }
    int columns() const { return m_columns; }
    // Participants shown, local first.
    QList<MediaParticipant> shownParticipants() const;

Q_SIGNALS:
    void closeRequested();
    void rebuilt();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void updateButtons();
    void placeTiles();
    QWidget *buildTile(const MediaParticipant &participant, bool local);
    void closeScreen();

    VideoRoomService &m_service;
    CallRoomHooks &m_hooks;
    QString m_room;
    QString m_identity;
    CallRoomFlags m_flags;
    QMetaObject::Connection m_events;
    bool m_connecting = true;
    QString m_error;
    bool m_microphoneOn = false;
    bool m_cameraOn = false;
    // Set once and not cleared, so a page that has left its room cannot be used to join again.
    bool m_leaving = false;
    bool m_joinStarted = false;
    int m_columns = 1;
    // Coroutines keep their own copy of this pointer; the destructor sets the value to false.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QLabel *m_title = nullptr;
    QStackedWidget *m_body = nullptr;
    QLabel *m_errorLabel = nullptr;
    QWidget *m_grid = nullptr;
    QGridLayout *m_gridLayout = nullptr;
    QLabel *m_empty = nullptr;
    QList<QWidget *> m_tiles;
    QPushButton *m_micButton = nullptr;
    QPushButton *m_cameraButton = nullptr;
    QPushButton *m_leaveButton = nullptr;
};
