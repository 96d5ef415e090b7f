/*
 * Acts out a media room in memory. connect() records its arguments and settles on the scripted
 * outcome, while the event methods change the remote list or the state before emitting roomEvent,
 * so a listener that queries the client sees the result.
 */
#include "FakeMediaRoomClient.h"

#include <QCoro/QCoroSignal>

QCoro::Task<bool> FakeMediaRoomClient::connect(QString url, QString token, QString room, MediaConnectOptions options,
                                               DeviceChoice devices)
{
    connects << Connect{url, token, room, options, devices};
    // Runs before any waiting, so attempts that are held or refused are reported too.
    if (onConnect)
        onConnect(connects.constLast());
    m_state = State::connecting;
    m_room = room;
    if (holdConnect)
        co_await qCoro(this, &FakeMediaRoomClient::released);
    // acceptConnect is read after the wait, so a test can still choose the outcome while the
    // connect is held.
    m_state = acceptConnect ? State::connected : State::disconnected;
    co_return acceptConnect;
}

QCoro::Task<> FakeMediaRoomClient::disconnect()
{
    ++disconnects;
    m_state = State::disconnected;
    co_return;
}

std::optional<MediaParticipant> FakeMediaRoomClient::localParticipant() const
{
    if (m_state != State::connected)
        return std::nullopt;
    MediaParticipant p;
    p.identity = localIdentity;
    p.name = localName;
    p.microphonePublished = m_microphone;
    p.videoPublished = m_camera;
    p.videoTrackCount = m_camera ? 1 : 0;
    return p;
}

QCoro::Task<bool> FakeMediaRoomClient::setMicrophoneEnabled(bool on)
{
    microphoneCalls << on;
    m_microphone = on;
    co_return true;
}

QCoro::Task<bool> FakeMediaRoomClient::setCameraEnabled(bool on)
{
    cameraCalls << on;
    m_camera = on;
    co_return true;
}

void FakeMediaRoomClient::release()
{
    // Cleared before the signal, so a connect started by a resumed caller does not wait again.
    holdConnect = false;
    Q_EMIT released();
}

void FakeMediaRoomClient::join(const MediaParticipant &participant)
{
    m_remotes << participant;
    Q_EMIT roomEvent(MediaRoomEvent{MediaRoomEvent::Kind::participantJoined, participant.identity});
}

void FakeMediaRoomClient::leave(const QString &identity)
{
    m_remotes.removeIf([&](const MediaParticipant &p) { return p.identity == identity; });
    Q_EMIT roomEvent(MediaRoomEvent{MediaRoomEvent::Kind::participantLeft, identity});
}

void FakeMediaRoomClient::update(const MediaParticipant &participant, MediaRoomEvent::Kind kind)
{
    // An unknown identity changes nothing in the list, but the event is still raised.
    for (MediaParticipant &p : m_remotes)
        if (p.identity == participant.identity)
            p = participant;
    Q_EMIT roomEvent(MediaRoomEvent{kind, participant.identity});
}

void FakeMediaRoomClient::endRoom()
{
    m_state = State::disconnected;
    Q_EMIT roomEvent(MediaRoomEvent{MediaRoomEvent::Kind::roomEnded, QString()});
}
