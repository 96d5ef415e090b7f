/*
 * Hangs the user list on a room service whose media clients are fakes and checks the marks that
 * result. Participants are added to the service directly, without a join to any room. The mark is
 * computed from the seams the list itself reads, and the repaint is followed through the
 * delegate's count of painted rows.
 */
#include "ChatScreenRig.h"
#include "FakeMediaRoomClient.h"

#include "calls/CallsInstall.h"
#include "calls/VideoRoomService.h"
#include "channels/UserListInstall.h"
#include "channels/UserListPanel.h"
#include "channels/UserListSeams.h"
#include "core/Http.h"

#include <QTest>

// The user list's "En videoconferencia" mark follows the room service's
// participants: each join or leave repaints the list with the new marks.
class TestCallsConferenceMarks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void userListFollowsJoinsAndLeaves()
    {
        ChatScreenRig rig;
        installUserList(rig.container);
        rig.openConnected();
        rig.joined(QStringLiteral("#canal"), {QStringLiteral("ana"), QStringLiteral("bob"), QStringLiteral("yo")});
        rig.state().setCurrentConversation(QStringLiteral("#canal"));
        Http http;
        FakeMediaClients clients;
        VideoRoomService rooms(VideoRoomService::Settings{}, http, rig.clock, clients.factory());
        // Ties the service to the screen; the panel is looked up and settled afterwards, so the
        // counts below start from a quiet list.
        followConferenceMarks(*rig.screen, rooms);
        auto *panel = rig.screen->findChild<UserListPanel *>();
        QVERIFY(panel);
        rig.settle();
        UserListSeams &seams = userListSeamsProvider(rig.container);
        auto marked = [&](const QString &nick) {
            return userListConferenceMark(QStringLiteral("#canal"), nick, seams.conference->conferenceMembers(),
                                          seams.conference->conferenceParticipants());
        };
        QVERIFY(!marked(QStringLiteral("ana")));

        // Taken before the change: the mark flips at once, the repaint comes later through the
        // event loop.
        int painted = panel->delegate()->paintedRows;
        // The room channel_canal_1 counts for #canal, so ana is marked there and bob is not.
        rooms.addParticipant(QStringLiteral("ana"), QStringLiteral("channel_canal_1"));
        QVERIFY(marked(QStringLiteral("ana")));
        QVERIFY(!marked(QStringLiteral("bob")));
        QTRY_VERIFY(panel->delegate()->paintedRows > painted);

        painted = panel->delegate()->paintedRows;
        rooms.removeParticipant(QStringLiteral("ana"));
        QVERIFY(!marked(QStringLiteral("ana")));
        QTRY_VERIFY(panel->delegate()->paintedRows > painted);
    }
};

QTEST_MAIN(TestCallsConferenceMarks)
#include "test_calls_conference_marks.moc"
