// The chat screen's wait view while the session is down: 14 s without
// buttons, the slow state at 15 s, and the retry asking the session to
// reconnect through the login's services.
#include "../chat/ChatScreenRig.h"

#include "screens/chat/ChatScreenWidgets.h"

#include "WidgetSnapshot.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

class TestLoginWaitView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void slowAfterFifteenSeconds()
    {
        ChatScreenRig rig;
        ChatScreen &screen = rig.open(1000, 700);
        screen.show();
        currentConversationProvider(rig.container).setState(QStringLiteral("#parlavox"));
        QCOMPARE(screen.face(), ChatScreen::Face::Connecting);
        ConnectingView *view = screen.connectingView();
        auto *retry = view->findChild<QPushButton *>();
        rig.clock.advance(14'000);
        QVERIFY(!view->isSlow());
        QVERIFY(!retry->isVisible());
        QVERIFY(saveWidgetPng(&screen, QStringLiteral("wait_view_14s.png")));
        rig.clock.advance(1'000);
        QVERIFY(view->isSlow());
        QVERIFY(retry->isVisible());
        QVERIFY(saveWidgetPng(&screen, QStringLiteral("wait_view_15s.png")));
    }
};

QTEST_MAIN(TestLoginWaitView)
#include "test_login_wait_view.moc"
