/*
 * Drives a message list through the providers of an AppContainer and checks what
 * attachChatListBackground makes it draw. Each test loads the preferences, attaches a list, then
 * changes the current conversation or the theme by setState and reads the result back from the
 * list. An image appears some time after the change, so its arrival is polled, while its removal
 * and the logo's switch are checked at once.
 */
#include "app/ChatListBackground.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Preferences.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/messagelist/MessageListView.h"
#include "settings/ThemeNotifier.h"
#include "settings/pages/ChannelBackgrounds.h"

#include "TestEnv.h"

#include <QBuffer>
#include <QTest>

#include <QCoro/QCoroTask>

namespace {
QString pngDataAddress()
{
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}
} // namespace

class TestChatListBackground : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The conversation's own image follows the conversation; one that does
    // not decode leaves the list plain and is remembered as failed.
    void imageFollowsTheConversation()
    {
        TestEnv env;
        AppContainer c;
        c.set<Clock>("clock", std::make_unique<VirtualClock>());
        QVERIFY(QCoro::waitFor(preferencesProvider(c).ensureLoaded()));
        ChannelBackgroundsNotifier &backgrounds = channelBackgroundsProvider(c);
        QCoro::waitFor(backgrounds.setBackground(QStringLiteral("#sala"), pngDataAddress()));
        QCoro::waitFor(backgrounds.setBackground(QStringLiteral("#roto"), QStringLiteral("data:image/png;base64,AAAA")));
        MessageListView list;
        list.resize(400, 300);
        attachChatListBackground(c, list);
        QVERIFY(list.backgroundImage().isNull());

        // The capital and the trailing blank are deliberate: this must still find the image stored
        // under "#sala".
        currentConversationProvider(c).setState(QStringLiteral("#Sala "));
        QTRY_VERIFY(!list.backgroundImage().isNull());
        QCOMPARE(list.backgroundImage().size(), QSize(40, 20));

        currentConversationProvider(c).setState(QStringLiteral("#otra"));
        // No polling here: the old image must be gone by the time setState returns.
        QVERIFY(list.backgroundImage().isNull());

        currentConversationProvider(c).setState(QStringLiteral("#roto"));
        // The list is already plain, so an immediate check would prove nothing; the wait gives a
        // wrong image time to appear.
        QTest::qWait(200);
        QVERIFY(list.backgroundImage().isNull());
        currentConversationProvider(c).setState(QStringLiteral("#sala"));
        QTRY_VERIFY(!list.backgroundImage().isNull());
    }

    // Only the themes with a logo draw one, and never under an image.
    void logoOnlyForItsThemes()
    {
        TestEnv env;
        AppContainer c;
        c.set<Clock>("clock", std::make_unique<VirtualClock>());
        QVERIFY(QCoro::waitFor(preferencesProvider(c).ensureLoaded()));
        MessageListView list;
        attachChatListBackground(c, list);
        QVERIFY(!list.anyLayerActive());
        // Only the name differs between the states, so the name alone must switch the layer.
        AppTheme theme = themeProvider(c).state();
        theme.name = QStringLiteral("Semana Santa Sevilla");
        themeProvider(c).setState(theme);
        QVERIFY(list.anyLayerActive());
        theme.name = QStringLiteral("Oscuro");
        themeProvider(c).setState(theme);
        QVERIFY(!list.anyLayerActive());
    }
};

QTEST_MAIN(TestChatListBackground)
#include "test_chat_list_background.moc"
