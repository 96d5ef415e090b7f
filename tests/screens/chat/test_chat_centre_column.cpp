// The chat screen's real centre column over a socketless session: lines
// reach the message list with nick identity's colours and avatars, the
// input line sends, and the top of the list asks for older history.

#include "ChatScreenRig.h"

#include "composer/ComposerSeams.h"
#include "composer/ComposerWidgets.h"
#include "composer/TypingIndicatorNotifier.h"
#include "composer/ChatCentreColumn.h"
#include "screens/chat/ChatStandIns.h"
#include "screens/chat/messagelist/MessageArea.h"
#include "screens/chat/messagelist/MessageListView.h"
#include "settings/MessageDisplaySettings.h"
#include "store/FavoriteMessages.h"
#include "store/PinnedMessages.h"
#include "users/AvatarService.h"
#include "users/NickAvatar.h"
#include "users/NickColor.h"
#include "users/UsersServices.h"

#include "TestNet.h"
#include "WidgetSnapshot.h"

#include <QImage>
#include <QLineEdit>
#include <QTest>

namespace {
// Makes a fresh configuration for each rig, which takes ownership of it, with the web services
// closed so that the tests stay on this machine.
std::unique_ptr<Config> loopbackConfig()
{
    auto config = std::make_unique<Config>();
    closeWebServices(*config);
    return config;
}

// The real column, joined to #sala with ana, shown.
ChatScreen &openSala(ChatScreenRig &rig)
{
    // The column has to be installed, and the conversation chosen further down, before rig.open():
    // the screen then comes up with the real column already on #sala.
    installChatCentreColumn(rig.container);
    rig.connectAs();
    // Acknowledges the capabilities the tests lean on: chathistory for the request for older
    // lines, message-tags and server-time for the msgid and time tags of the fed messages.
    rig.feed(QStringLiteral(":irc.test CAP * ACK :draft/chathistory batch message-tags server-time"));
    rig.joined(QStringLiteral("#sala"), {QStringLiteral("ana"), QStringLiteral("yo")});
    currentConversationProvider(rig.container).setState(QStringLiteral("#sala"));
    ChatScreen &screen = rig.open(1000, 700);
    screen.show();
    rig.settle();
    return screen;
}

// Finds the first row with exactly this text, or -1. Messages reach the list some time after they
// are fed, so callers repeat the search until it succeeds, and look the row up again after a
// change.
int rowWithText(MessageListView *list, const QString &text)
{
    const MessageListModel &model = list->messageModel();
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.messageAt(row).message == text)
            return row;
    return -1;
}
} // namespace

// Lines fed into the rig pass through the session into the message list, and what the user does
// comes back out as entries in rig.sent or marks in the stores. Most cases open the screen, feed a
// line, settle and then look at the model, the painted row or the widgets. Each case has its own
// rig, so no state passes from one to the next.
class TestChatCentreColumn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Follows one message all the way: from the wire to the model, to the row's paint operations
    // and to real pixels. The same screen is then used for a pin, the focus, sending and the
    // request for history.
    void lineArrivesInTheRealListWithItsAvatar()
    {
        ChatScreenRig rig(loopbackConfig());
        ChatScreen &screen = openSala(rig);
        auto *column = screen.findChild<ChatCentreColumn *>();
        QVERIFY(column);
        // The placeholder must be gone as well; finding the real column alone would not rule out
        // that both are there.
        QVERIFY(!screen.findChild<CentreColumnStandIn *>());
        MessageListView *list = column->area()->list();

        rig.feed(QStringLiteral("@msgid=L7;time=2026-12-31T10:00:00.000Z :ana!u@h PRIVMSG #sala :hola desde la lista"));
        rig.settle();
        QTRY_VERIFY(rowWithText(list, QStringLiteral("hola desde la lista")) >= 0);
        QCOMPARE(column->area()->state(), CentreState::conversation);
        const int row = rowWithText(list, QStringLiteral("hola desde la lista"));

        // The row's colour and avatar are nick identity's, not the list's stand-ins.
        const MessageListSeams &seams = list->rowDelegate().seams();
        // Both sides use the same style cache, so equal colours show that the list asks nick
        // identity and does not work out a colour of its own.
        QCOMPARE(seams.senderLook().nickColor(QStringLiteral("ana")),
                 QColor::fromRgba(nickColor(QStringLiteral("ana"), &nickStyleCacheProvider(rig.container))));
        const RowPaint &paint = list->rowDelegate().rowPaint(row);
        // Drawn at paint time: the avatar square and the styled nick's box.
        QRectF avatar, nick;
        // Custom operations carry no label, so their shape tells them apart: equal width and
        // height is the avatar, anything else the nick. A 36 by 36 box is taken as the avatar, one
        // of 60 by 18 as the nick.
        for (const RowPaintOp &op : paint.ops)
            if (op.kind == RowPaintOp::Kind::Custom)
                (qFuzzyCompare(op.rect.width(), op.rect.height()) ? avatar : nick) = op.rect;
        QVERIFY(!avatar.isEmpty());
        QVERIFY(!nick.isEmpty());
        // The nick is already drawn by its custom operation; a plain text operation with the same
        // name would print it twice.
        for (const RowPaintOp &op : paint.ops)
            QVERIFY(!(op.kind == RowPaintOp::Kind::Text && op.text == QStringLiteral("ana")));
        // repaint() paints at once and not at the next turn of the event loop, so the custom
        // drawing has run before the picture and the registry are examined.
        list->viewport()->repaint();
        const QImage shot = list->viewport()->grab().toImage();
        const QRect rowRect = list->visualRect(list->messageModel().index(row));
        // The avatar's box is measured from the row's corner, so the row's place in the viewport
        // is added: a row at (0, 120) and a centre at (24, 20) give the point (24, 140).
        const QPoint centre = rowRect.topLeft() + avatar.center().toPoint();
        // Two pixels in from the left and just above the bottom edge, a spot clear of the avatar
        // and the text, which serves as the colour to compare with.
        const QColor background = shot.pixelColor(rowRect.left() + 2, rowRect.bottom() - 1);
        QVERIFY2(shot.pixelColor(centre) != background, "no avatar painted at the row's avatar square");
        QVERIFY(nickAvatarRegistryProvider(rig.container).entryCount() >= 1);
        QVERIFY(saveWidgetPng(&screen, QStringLiteral("chat_real_message_list.png")));

        // A local pin shows over the list and lays its row out again.
        list->rowDelegate().rowPaint(row);
        // The row was laid out on the line before, so the growth checked below cannot come from a
        // first layout and must come from the pin.
        const quint64 layoutsBefore = list->rowDelegate().layoutCount();
        pinnedMessagesProvider(rig.container).toggle(list->messageModel().messageAt(row));
        rig.settle();
        QTRY_VERIFY(column->area()->findChild<QWidget *>(QStringLiteral("pinnedPanel")));
        // Asks for the row again, since layouts are made on demand. Had the old one stayed valid,
        // the counter would not have moved.
        list->rowDelegate().rowPaint(row);
        QVERIFY(list->rowDelegate().layoutCount() > layoutsBefore);

        // Typing goes to the input line once the conversation shows.
        screen.activateWindow();
        // Asks the window which child holds its focus. That holds even where the platform does not
        // make the test window the active one, which hasFocus() would need.
        QTRY_COMPARE(screen.window()->focusWidget(), static_cast<QWidget *>(column->input()));

        // The input line under the list still sends.
        column->input()->setText(QStringLiteral("respuesta"));
        QTest::keyClick(column->input(), Qt::Key_Return);
        QVERIFY(rig.sent.contains(QStringLiteral("PRIVMSG #sala :respuesta")));

        // The top of the list asks the store for the conversation's older lines.
        Q_EMIT list->olderHistoryRequested();
        // (the oldest line is the own join, named by its time)
        const QStringList asked = rig.sentStarting(QStringLiteral("CHATHISTORY BEFORE #sala "));
        // One signal makes one request; a second would fetch the same lines again. The closing 50
        // is the number of lines asked for.
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked.first().endsWith(QStringLiteral(" 50")));
    }

    // The pin and star in a bubble's header are this device's marks: a tap sets the
    // one in its store, and the row shows it set.
    void bubbleToolsMarkTheMessage_data()
    {
        // The kind travels as a plain int, which the test table can hold without registering the
        // enum, and is cast back in the test.
        QTest::addColumn<int>("tool");
        QTest::newRow("pin") << int(RowHitArea::Kind::pin);
        QTest::newRow("star") << int(RowHitArea::Kind::star);
    }
    void bubbleToolsMarkTheMessage()
    {
        QFETCH(int, tool);
        const auto kind = RowHitArea::Kind(tool);
        ChatScreenRig rig(loopbackConfig());
        // Set before the screen opens, so the row is laid out as a bubble from the start; its
        // header carries the two tools.
        messageDisplayProvider(rig.container).setChannelFormat(MessageFormat::bubble);
        ChatScreen &screen = openSala(rig);
        MessageListView *list = screen.findChild<ChatCentreColumn *>()->area()->list();
        rig.feed(QStringLiteral("@msgid=M1;time=2026-12-31T10:00:00.000Z :ana!u@h PRIVMSG #sala :marca esto"));
        rig.settle();
        QTRY_VERIFY(rowWithText(list, QStringLiteral("marca esto")) >= 0);
        const int row = rowWithText(list, QStringLiteral("marca esto"));
        // A copy, not a reference, because the tap may change the row while the stores are still
        // to be asked about this message.
        const ChatMessage message = list->messageModel().messageAt(row);
        // Looks for the tool among the row's hit areas and gives its box, or nothing when the row
        // does not offer that tool.
        auto hitOf = [&]() -> std::optional<QRectF> {
            for (const RowHitArea &h : list->rowDelegate().rowPaint(row).hits)
                if (h.kind == kind)
                    return h.rect;
            return std::nullopt;
        };
        const std::optional<QRectF> at = hitOf();
        QVERIFY(at);
        // Hit areas are measured from the row's corner while tapAt() is given a point in the
        // viewport, so the two are added before rounding.
        list->tapAt((QPointF(list->visualRect(list->messageModel().index(row)).topLeft()) + at->center()).toPoint());
        rig.settle();
        if (kind == RowHitArea::Kind::star)
            QVERIFY(favoriteMessagesProvider(rig.container).isFavorite(message));
        else
            QVERIFY(pinnedMessagesProvider(rig.container).isPinned(message));
    }

    // The open conversation's rows are the app-wide list's own records, not
    // copies; an edit swaps the new record into the row as everywhere else,
    // and a conversation left and opened again comes back with the same ones.
    void listRowsHoldTheAppWideRecords()
    {
        // Sets the screen up by hand and not through openSala(), because it needs a second channel
        // to go away to.
        ChatScreenRig rig(loopbackConfig());
        installChatCentreColumn(rig.container);
        rig.connectAs();
        rig.feed(QStringLiteral(":irc.test CAP * ACK :message-tags server-time"));
        rig.joined(QStringLiteral("#sala"), {QStringLiteral("ana"), QStringLiteral("yo")});
        rig.joined(QStringLiteral("#otra"), {QStringLiteral("ana"), QStringLiteral("yo")});
        currentConversationProvider(rig.container).setState(QStringLiteral("#sala"));
        ChatScreen &screen = rig.open(1000, 700);
        screen.show();
        rig.settle();
        MessageListView *list = screen.findChild<ChatCentreColumn *>()->area()->list();
        const MessagesNotifier &all = messagesNotifierProvider(rig.container);
        // Hands out the bare address of a record, for comparing identity; the list keeps the
        // ownership. Null means that no record has this id.
        const auto inList = [&all](const QString &id) -> const ChatMessage * {
            for (const ChatMessagePtr &m : all.records())
                if (m->messageId == id)
                    return m.get();
            return nullptr;
        };
        // The same lookup in the session's own buffer for #sala, the third place where the record
        // must be the same object.
        const auto inBuffer = [&rig](const QString &id) -> const ChatMessage * {
            const ConversationBuffer &buffer = rig.irc.channel(QStringLiteral("#sala"))->messages;
            const qsizetype at = buffer.indexOfId(id);
            return at < 0 ? nullptr : buffer.sharedAt(at).get();
        };
        rig.feed(QStringLiteral("@msgid=r1 :ana!u@h PRIVMSG #sala :primera"));
        rig.feed(QStringLiteral("@msgid=r2 :ana!u@h PRIVMSG #sala :segunda"));
        rig.settle();
        QTRY_VERIFY(rowWithText(list, QStringLiteral("segunda")) >= 0);
        const MessageListModel &model = list->messageModel();
        const int row = rowWithText(list, QStringLiteral("primera"));
        QVERIFY(inList(QStringLiteral("r1")));
        // Addresses are compared, not contents: two equal copies would pass a comparison of texts,
        // and an edit could then reach one and miss the other.
        QCOMPARE(&model.messageAt(row), inList(QStringLiteral("r1")));
        QCOMPARE(&model.messageAt(row), inBuffer(QStringLiteral("r1")));

        // Kept only to compare addresses after the edit. It is not read through, as the old record
        // may be gone by then.
        const ChatMessage *before = &model.messageAt(row);
        const quint32 revision = model.revisionAt(row);
        // In a message tag \s stands for a space, so the value is "r1 corregida": the id of the
        // message, then its new text. TAGMSG carries no text of its own.
        rig.feed(QStringLiteral("@+parlavox/edit=r1\\scorregida :ana!u@h TAGMSG #sala"));
        rig.settle();
        QTRY_VERIFY(rowWithText(list, QStringLiteral("corregida")) >= 0);
        const int edited = rowWithText(list, QStringLiteral("corregida"));
        // The edit must stay in its place. The record is a new object in all three holders, and
        // the row's revision moves with it so that the old painted look is not used again.
        QCOMPARE(edited, row);
        QVERIFY(&model.messageAt(edited) != before);
        QCOMPARE(&model.messageAt(edited), inList(QStringLiteral("r1")));
        QCOMPARE(&model.messageAt(edited), inBuffer(QStringLiteral("r1")));
        QVERIFY(model.messageAt(edited).isEdited);
        QVERIFY(model.revisionAt(edited) != revision);

        // Away and back: the same records again, the row's painted look kept.
        const ChatMessage *kept = &model.messageAt(rowWithText(list, QStringLiteral("segunda")));
        // This message was not edited, so both its record and its revision have to survive the
        // trip to #otra; a new revision would throw away a row already painted.
        const quint32 keptRevision = model.revisionAt(rowWithText(list, QStringLiteral("segunda")));
        currentConversationProvider(rig.container).setState(QStringLiteral("#otra"));
        rig.settle();
        currentConversationProvider(rig.container).setState(QStringLiteral("#sala"));
        rig.settle();
        QTRY_VERIFY(rowWithText(list, QStringLiteral("segunda")) >= 0);
        const int back = rowWithText(list, QStringLiteral("segunda"));
        QCOMPARE(&model.messageAt(back), kept);
        QCOMPARE(model.revisionAt(back), keptRevision);
    }

    // Opens a channel whose banner has nothing to say and then one whose banner does, and checks
    // that the column leaves the choice to the banner.
    void welcomeBannerKeepsItsOwnVisibilityAboveTheComposer()
    {
        // A banner with nothing to say hides itself; the column must not show it anyway.
        ChatScreenRig rig(loopbackConfig());
        installChatCentreColumn(rig.container);
        // Takes the place of the real banner. The frame is made without a parent and is visible
        // only for #con; the column takes it in.
        composerSeamsProvider(rig.container).welcomeBanner = [](ScreenHost &, const QString &conversation) {
            auto *banner = new QFrame;
            banner->setVisible(conversation == QStringLiteral("#con"));
            return banner;
        };
        rig.connectAs();
        rig.joined(QStringLiteral("#sin"), {QStringLiteral("yo")});
        rig.joined(QStringLiteral("#con"), {QStringLiteral("yo")});
        currentConversationProvider(rig.container).setState(QStringLiteral("#sin"));
        ChatScreen &screen = rig.open(1000, 700);
        screen.show();
        rig.settle();
        auto *column = screen.findChild<ChatCentreColumn *>();
        QVERIFY(column);
        // The lambda sets no object name; the column names each banner "welcome-" plus the
        // conversation, which is how both are found here.
        auto *silent = column->findChild<QWidget *>(QStringLiteral("welcome-#sin"));
        QVERIFY(silent);
        // This means something only because the screen is shown: under a hidden parent isVisible()
        // is false for any widget.
        QVERIFY(!silent->isVisible());

        currentConversationProvider(rig.container).setState(QStringLiteral("#con"));
        rig.settle();
        auto *shown = column->findChild<QWidget *>(QStringLiteral("welcome-#con"));
        QVERIFY(shown);
        QTRY_VERIFY(shown->isVisible());
        QVERIFY(!silent->isVisible());
        // Below the messages, over the input line.
        QVERIFY(shown->mapTo(column, QPoint()).y() > column->area()->mapTo(column, QPoint()).y() + column->area()->height() - 1);
    }

    void typingLineShowsOnlyWhileSomeoneTypes()
    {
        // A conversation change with nobody typing must not flash the empty strip.
        ChatScreenRig rig(loopbackConfig());
        installChatCentreColumn(rig.container);
        rig.connectAs();
        rig.joined(QStringLiteral("#uno"), {QStringLiteral("yo")});
        rig.joined(QStringLiteral("#dos"), {QStringLiteral("yo")});
        currentConversationProvider(rig.container).setState(QStringLiteral("#uno"));
        ChatScreen &screen = rig.open(1000, 700);
        screen.show();
        rig.settle();
        auto *typing = screen.findChild<TypingIndicator *>(QStringLiteral("typingIndicator"));
        QVERIFY(typing);
        QVERIFY(!typing->isVisible());
        // The change of conversation refreshes the strip with an empty list of people typing, and
        // it has to stay hidden through that.
        currentConversationProvider(rig.container).setState(QStringLiteral("#dos"));
        rig.settle();
        QVERIFY(!typing->isVisible());
        typingUsersProvider(rig.container).setTyping(QStringLiteral("#dos"), QStringLiteral("ana"));
        rig.settle();
        QVERIFY(typing->isVisible());
        // The name is wrapped in the Unicode marks U+2068 and U+2069, which isolate its direction:
        // a nick written from right to left cannot reorder the rest of the sentence.
        QCOMPARE(typing->text(), QString::fromUtf16(u"\u2068ana\u2069 está escribiendo..."));
        // Someone typing elsewhere: the line of this conversation goes.
        currentConversationProvider(rig.container).setState(QStringLiteral("#uno"));
        rig.settle();
        // ana is still marked as typing in #dos, so an empty text here shows that the strip
        // follows the open conversation only.
        QCOMPARE(typing->text(), QString());
    }

    void screensAvatarTouchReachesNickIdentity()
    {
        // One version table: the chat screen's touch is the one avatar views watch.
        ChatScreenRig rig(loopbackConfig());
        rig.openConnected();
        AvatarVersions &versions = avatarVersionsProvider(rig.container);
        // The version is read before the signal, so the check is for growth and not for a fixed
        // number.
        const qint64 before = versions.versionOf(QStringLiteral("ana"));
        // Sent as "Ana" and looked up as "ana": versions do not depend on the case of the nick.
        Q_EMIT rig.irc.avatarChanged(QStringLiteral("Ana"));
        QVERIFY(versions.versionOf(QStringLiteral("ana")) > before);
        // The screen must handle the signal exactly once; a second connection would raise the
        // version twice for one change.
        QCOMPARE(rig.state().handledCount(QStringLiteral("avatar")), 1);
    }
};

QTEST_MAIN(TestChatCentreColumn)
#include "test_chat_centre_column.moc"
