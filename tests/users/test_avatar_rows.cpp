// Avatars in message rows: GIF frames on the shared ticker repainting only
// their rectangles, still frames without motion, and the aura and role rings.

#include "users/NickAvatarRows.h"

#include "AvatarViewFixture.h"
#include "ListSettle.h"
#include "SpinWait.h"
#include "TestImages.h"
#include "WidgetSnapshot.h"

#include "screens/chat/messagelist/MessageListView.h"
#include "settings/ThemePalette.h"

#include <QPaintEvent>
#include <QScrollBar>
#include <QTest>

namespace {

// Every region the viewport is asked to paint.
class PaintRecorder : public QObject
{
public:
    explicit PaintRecorder(QWidget *w) { w->installEventFilter(this); }
    QList<QRegion> regions;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent *>(e)->region());
        return false;
    }
};

ChatMessage privateLine(int i, const QString &nick)
{
    ChatMessage m;
    m.nick = nick;
    m.channel = nick.toLower();
    m.message = QStringLiteral("hola número %1").arg(i);
    m.timestamp = listfixture::kBase.addSecs(i * 61 * 11);
    m.messageId = QStringLiteral("id-%1").arg(i);
    return m;
}

// A private conversation with Ana in bubbles: 48 px avatars at the left.
// The list's own look but for avatars, drawn by the rows under test.
class AvatarLook final : public SenderLook
{
public:
    explicit AvatarLook(NickAvatarRows &rows) : m_rows(rows) {}
    bool paintsAvatars() const override { return true; }
    void paintAvatar(QPainter &p, const QRectF &square, const QString &nick, bool, bool robot) const override
    {
        m_rows.paint(p, square, nick, robot, QColor(0xFF7C4DFF), QColor(0xFF00BCD4));
    }

private:
    NickAvatarRows &m_rows;
};

struct RowsRig {
    ViewFixture f;
    MessageListView view{&f.animationTicker};
    std::unique_ptr<NickAvatarRows> rows;
    IrcRole role = IrcRole::None;
    std::optional<QColor> aura;

    explicit RowsRig(const QByteArray &picture, int lines = 3)
    {
        f.pictures.insert(avatarHash(QStringLiteral("Ana"), false), picture);
        NickAvatarRowSource source;
        source.roleOf = [this](const QString &) { return role; };
        source.auraColourOf = [this](const QString &) { return aura; };
        rows = std::make_unique<NickAvatarRows>(*f.registry, view.viewport(), view.verticalScrollBar(), source);
        MessageListSeams seams;
        seams.senders = std::make_shared<AvatarLook>(*rows);
        view.setSeams(std::move(seams));
        MessageListContext c;
        c.theme = *findBuiltInTheme(ThemeNames::oscuro);
        c.conversation = QStringLiteral("ana");
        c.ownNick = QStringLiteral("yo");
        c.display.privateFormat = MessageFormat::bubble;
        view.setContext(c);
        QList<ChatMessage> list;
        for (int i = 0; i < lines; ++i)
            list << privateLine(i, QStringLiteral("Ana"));
        view.resize(420, 360);
        view.openConversation(list);
        view.show();
        QVERIFY2(QTest::qWaitForWindowExposed(&view), "exposed");
        settleList(view);
    }

    void paintNow()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    QRegion avatarRegion() const
    {
        QRegion r;
        for (const QRect &rect : rows->animatedRects())
            r += rect;
        return r;
    }
};

const QList<QColor> kFrames{Qt::red, Qt::green, Qt::blue};

} // namespace

class TestAvatarRows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Frames of 0, 20 and 150 ms hold 100, 100 and 200 ms; each tick that
    // moves a frame repaints the avatars alone.
    void aGifRowMovesOnTheSharedTickerAndRepaintsOnlyItsAvatars()
    {
        RowsRig rig(testGif(kFrames, {0, 20, 150}));
        QVERIFY(spinUntil([&] { return rig.rows->isOnGifTicker(); }));
        settleList(rig.view);
        const QRegion avatars = rig.avatarRegion();
        QVERIFY(!avatars.isEmpty());
        QVERIFY(avatars.boundingRect().height() < rig.view.viewport()->height());
        QCOMPARE(rig.f.gifTicker.listenerCount(), 1);   // the list, not each row

        PaintRecorder recorder(rig.view.viewport());
        QList<int> frames;
        for (int step = 0; step < 5; ++step) {
            rig.f.clock.advance(100);
            rig.paintNow();
            frames << rig.rows->shownFrame(QStringLiteral("Ana"));
        }
        QCOMPARE(frames, (QList<int>{1, 2, 2, 0, 1}));
        QVERIFY(!recorder.regions.isEmpty());
        for (const QRegion &painted : std::as_const(recorder.regions))
            QVERIFY2((painted - avatars).isEmpty(), "a tick repaints only the avatars");
        QCOMPARE(rig.avatarRegion(), avatars);

        // No longer on screen: nothing left to repaint, and off the ticker.
        rig.view.openConversation({privateLine(9, QStringLiteral("Eva"))});
        settleList(rig.view);
        rig.f.clock.advance(100);
        QVERIFY(!rig.rows->isOnGifTicker());
        QVERIFY(!rig.f.gifTicker.isRunning());
    }

    void aGifRowStaysOnItsFirstFrameWithoutMotion_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<bool>("animated");
        QTest::newRow("reduced motion") << true << true;
        QTest::newRow("animated avatars off") << false << false;
    }

    void aGifRowStaysOnItsFirstFrameWithoutMotion()
    {
        QFETCH(bool, reduceMotion);
        QFETCH(bool, animated);
        RowsRig rig(testGif(kFrames, {100, 100, 100}));
        rig.f.reduceMotion = reduceMotion;
        rig.f.animated = animated;
        QVERIFY(spinUntil([&] { return rig.f.registry->entryFor(QStringLiteral("Ana")).rowFrames(144); }));
        rig.paintNow();
        PaintRecorder recorder(rig.view.viewport());
        rig.f.clock.advance(1000);
        rig.paintNow();
        QCOMPARE(rig.rows->shownFrame(QStringLiteral("Ana")), 0);
        QVERIFY(!rig.rows->isOnGifTicker());
        QVERIFY(!rig.f.gifTicker.isRunning());
        QVERIFY(recorder.regions.isEmpty());
        const QImage shot = rig.view.viewport()->grab().toImage();
        const QPoint centre = QRectF(rig.rows->animatedRects().first()).adjusted(4, 4, -4, -6).center().toPoint();
        QCOMPARE(QColor(shot.pixel(centre)).red() > 200, true);   // the red first frame
    }

    // Motion turned off while a GIF moves: its rows go back to the first frame
    // and the list leaves the ticker.
    void turningMotionOffStopsTheRows()
    {
        RowsRig rig(testGif(kFrames, {100, 100, 100}));
        QVERIFY(spinUntil([&] { return rig.rows->isOnGifTicker(); }));
        rig.f.clock.advance(100);
        rig.paintNow();
        QCOMPARE(rig.rows->shownFrame(QStringLiteral("Ana")), 1);
        rig.f.reduceMotion = true;
        rig.f.clock.advance(100);
        rig.paintNow();
        QCOMPARE(rig.rows->shownFrame(QStringLiteral("Ana")), 0);
        QVERIFY(!rig.f.gifTicker.isRunning());
    }

    // The aura ring turns around the row avatar (repainting its rectangle on
    // the animation ticker); a role ring alone stays still; neither turns
    // under reduced motion.
    void ringsAroundRowAvatars()
    {
        RowsRig rig(testPng(QSize(64, 64), Qt::darkGray));
        rig.aura = QColor(0xFF00E676);
        rig.role = IrcRole::Owner;
        rig.view.viewport()->update();
        QVERIFY(spinUntil([&] { return !rig.f.registry->entryFor(QStringLiteral("Ana")).image().isNull(); }));
        rig.paintNow();
        QVERIFY(rig.rows->isOnRingTicker());
        QVERIFY(saveWidgetPng(&rig.view, QStringLiteral("users/avatar_rows_aura.png")));
        const QImage shot = rig.view.viewport()->grab().toImage();
        const QRect look = rig.rows->animatedRects().first();
        // Ring pixels: on a circle 2.5 px outside the 48 px picture.
        const QPointF c = QRectF(look).adjusted(4, 4, -4, -6).center();
        int green = 0, samples = 0;
        for (int deg = 0; deg < 360; deg += 10) {
            const qreal a = qDegreesToRadians(qreal(deg));
            const QPoint at = (c + QPointF(std::cos(a), std::sin(a)) * 26.5).toPoint();
            const QColor px(shot.pixel(at));
            // The badges cover the bottom corners.
            if (deg > 20 && deg < 160)
                continue;
            ++samples;
            green += px.green() > 150 && px.red() < 160;
        }
        QVERIFY2(green * 10 >= samples * 7, qPrintable(QStringLiteral("%1 of %2").arg(green).arg(samples)));

        PaintRecorder recorder(rig.view.viewport());
        rig.f.clock.advance(66);
        rig.paintNow();
        QVERIFY(!recorder.regions.isEmpty());
        for (const QRegion &painted : std::as_const(recorder.regions))
            QVERIFY((painted - rig.avatarRegion()).isEmpty());

        rig.aura.reset();
        rig.view.viewport()->update();
        rig.paintNow();
        rig.f.clock.advance(66);
        rig.paintNow();
        QVERIFY(!rig.rows->isOnRingTicker());   // the owner's red ring is still
        QVERIFY(saveWidgetPng(&rig.view, QStringLiteral("users/avatar_rows_role.png")));

        rig.aura = QColor(0xFF00E676);
        rig.f.reduceMotion = true;
        rig.view.viewport()->update();
        rig.paintNow();
        rig.f.clock.advance(66);
        QVERIFY(!rig.rows->isOnRingTicker());
    }
};

QTEST_MAIN(TestAvatarRows)
#include "test_avatar_rows.moc"
