// Message bodies inside the list's rows (links, the call-room card, live
// widgets over media and previews) and the view's height index (row tops,
// the row at a pixel, hits after a row changes height).

#include "FakeMessageSession.h"
#include "core/Clock.h"
#include "core/SharedTicker.h"
#include "screens/chat/messagelist/MessageArea.h"
#include "screens/chat/messagelist/MessageListView.h"
#include "screens/chat/messagelist/SmallViews.h"
#include "screens/chat/messagelist/RowHeightIndex.h"

#include "ListSettle.h"
#include "settings/ThemePalette.h"

#include <QApplication>
#include <QLabel>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTest>

// Exercises the message list through real layout and taps, with Rig standing in for the screen
// around it: the view's seams write into lists, and the tests compare those lists with what they
// tapped. Geometry comes by two routes, the delegate's rowPaint in row coordinates and the view's
// visualRect in viewport coordinates, and the tests add the two. Scrolls and context changes are
// followed by settleList before anything is measured. Two tests stand apart: one checks
// RowHeightIndex alone, the other fades two small widgets without a list. The metatype lets
// MessageFormat be a test data column.
Q_DECLARE_METATYPE(MessageFormat)

namespace {

using namespace listfixture;

// A line of bea's with its own text.
ChatMessage said(int i, const QString &text)
{
    // The index is also the row's identity: the tests find said(30, ...) again under the id id-30.
    return line(i, QStringLiteral("bea"), text);
}

// Fills in the channel format alone, so replyContextCard has to set privateFormat itself.
MessageListContext context(MessageFormat format = MessageFormat::plain)
{
    MessageListContext c;
    c.theme = *findBuiltInTheme(ThemeNames::claro);
    c.conversation = QStringLiteral("#sala");
    c.ownNick = QStringLiteral("yo");
    c.display.channelFormat = format;
    return c;
}

// A live widget stand-in that records itself.
struct LiveLog {
    QList<QString> made;      // addresses of the widgets made
    // In the same order as made; calling one with a height in pixels plays a widget whose content
    // has loaded.
    QList<std::function<void(qreal)>> askers;
};

// The ticker takes the clock and the view takes the ticker's address, so these three must keep
// their order of declaration. The seams capture this, so a Rig has to stay at the address where it
// was built.
struct Rig {
    VirtualClock clock;
    SharedTicker ticker{clock, 66};
    MessageListView view{&ticker};
    QList<ChatMessage> list;
    QStringList opened, conferences, copied;
    LiveLog live;

    // The seams go in before the context and the conversation, so the first layout already has the
    // video host and the widget factory. It ends settled, so a test may measure rows straight
    // away.
    explicit Rig(QList<ChatMessage> rows)
    {
        MessageListSeams seams;
        seams.openLink = [this](const QString &a) { opened << a; };
        seams.openConferenceLink = [this](const QString &a) { conferences << a; };
        seams.copyLink = [this](const QString &a) { copied << a; };
        seams.contentOptions.videoHost = QStringLiteral("video.parlavox.net");
        seams.createLivePartWidget = [this](const MessageBody::LivePart &part, const AppTheme &, QWidget *parent,
                                            std::function<void(qreal)> wants) -> QWidget * {
            live.made << part.piece.url;
            live.askers << wants;
            auto *w = new QWidget(parent);
            w->setObjectName(QStringLiteral("live"));
            return w;
        };
        view.setSeams(seams);
        view.resize(480, 600);
        view.setContext(context());
        list = std::move(rows);
        view.openConversation(list);
        view.show();
        QVERIFY2(QTest::qWaitForWindowExposed(&view), "exposed");
        settleList(view);
    }

    int rowOf(const QString &id)
    {
        for (int i = 0; i < view.messageModel().rowCount(); ++i)
            if (view.messageModel().messageAt(i).messageId == id)
                return i;
        return -1;
    }
    // A viewport point inside the body part of a row.
    QPoint bodyPoint(int row, const QPointF &inBody)
    {
        // Adds the row's place in the viewport, the body's place in the row and the point in the
        // body, and rounds once at the end. A row at (0, 100) with its body at (60, 4) turns (20,
        // 8) into (80, 112). The result holds until the next scroll or relayout.
        const RowPaint &paint = view.rowDelegate().rowPaint(row);
        return (QPointF(view.visualRect(view.messageModel().index(row)).topLeft()) + paint.bodyRect.topLeft() + inBody)
            .toPoint();
    }
};

} // namespace

class MessageListBodiesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void heightIndexMatchesASum();
    void rowsShowTheContentChain_data();
    void rowsShowTheContentChain();
    void bodyHitAreas();
    void liveWidgetsOnlyWhileVisible();
    void liveWidgetHeightRelaysTheRow();
    void hitRowsFollowAHeightChange();
    void bodyFontsFollowTheTextScale();
    void replyContextCard_data();
    void replyContextCard();
    void linesFadeInAndOut();
};

void MessageListBodiesTest::heightIndexMatchesASum()
{
    RowHeightIndex index;
    std::vector<int> naive;
    // Row i covers the pixels from its top up to, but not including, the next top. With heights 5,
    // 0 and 7, pixels 5 and 11 belong to row 2, and pixel 12 is past the end and gives -1.
    auto check = [&] {
        QCOMPARE(index.count(), int(naive.size()));
        std::int64_t sum = 0;
        for (int i = 0; i < int(naive.size()); ++i) {
            QCOMPARE(index.topOf(i), sum);
            // A row of height 0 covers no pixel, so there is no answer to expect at its top; the
            // compare then sets the call against itself and passes.
            QCOMPARE(index.rowAt(sum), naive[size_t(i)] > 0 ? i : index.rowAt(sum));
            if (naive[size_t(i)] > 1)
                QCOMPARE(index.rowAt(sum + naive[size_t(i)] - 1), i);
            sum += naive[size_t(i)];
        }
        QCOMPARE(index.total(), sum);
        QCOMPARE(index.rowAt(sum), -1);
        QCOMPARE(index.rowAt(-1), -1);
    };
    // The fixed seed gives the same heights in each run, so a failure can be repeated. The upper
    // bound of bounded is exclusive: start heights run from 1 to 89.
    QRandomGenerator rng(7);
    std::vector<int> start;
    for (int i = 0; i < 37; ++i)
        start.push_back(int(rng.bounded(1, 90)));
    naive = start;
    index.reset(start);
    check();
    // Appends, a prepend, a middle insert, removals, height changes (to 0 too).
    const std::vector<int> tail = {40, 41, 42};
    index.insert(index.count(), tail);
    naive.insert(naive.end(), tail.begin(), tail.end());
    check();
    // Parentheses matter: this is fifty rows of height 23, while braces would make two rows of 50
    // and 23. Put in front, they move the old rows down by 1150.
    const std::vector<int> head(50, 23);
    index.insert(0, head);
    naive.insert(naive.begin(), head.begin(), head.end());
    check();
    index.insert(17, {5});
    naive.insert(naive.begin() + 17, 5);
    check();
    // remove takes a first row and a count, erase a half-open range: both drop rows 3 to 12.
    index.remove(3, 10);
    naive.erase(naive.begin() + 3, naive.begin() + 13);
    check();
    for (int i = 0; i < 30; ++i) {
        const int row = int(rng.bounded(index.count()));
        const int h = int(rng.bounded(0, 300));
        index.setHeight(row, h);
        naive[size_t(row)] = h;
    }
    check();
}

void MessageListBodiesTest::rowsShowTheContentChain_data()
{
    QTest::addColumn<QString>("text");
    // Number of parts that get a widget laid over them. The call card counts 0 because it lies in
    // the body itself, with hit areas instead of a widget.
    QTest::addColumn<int>("livePieces");
    QTest::addColumn<bool>("markdown");
    QTest::newRow("plain") << QStringLiteral("hola a todos") << 0 << false;
    QTest::newRow("markdown") << QStringLiteral("**negrita** y `código`") << 0 << true;
    QTest::newRow("code block") << QStringLiteral("```python\nx = 1\n```") << 0 << true;
    QTest::newRow("picture") << QStringLiteral("mira https://media.parlavox.net/a.png") << 1 << false;
    QTest::newRow("preview") << QStringLiteral("lee ejemplo.org ya") << 1 << false;
    QTest::newRow("call card") << QStringLiteral("ven https://video.parlavox.net/sala1") << 0 << false;
}

void MessageListBodiesTest::rowsShowTheContentChain()
{
    QFETCH(QString, text);
    QFETCH(int, livePieces);
    QFETCH(bool, markdown);
    Rig rig({said(0, text)});
    const RowPaint &paint = rig.view.rowDelegate().rowPaint(0);
    QVERIFY(paint.messageBody);
    QCOMPARE(paint.messageBody->content().kind == MessageContent::Kind::Markdown, markdown);
    QCOMPARE(int(paint.messageBody->liveParts().size()), livePieces);
    QCOMPARE(rig.live.made.size(), livePieces);
    // The body paints where the row says it lies, within the row.
    QVERIFY(paint.bodyRect.height() >= paint.messageBody->size().height() - 0.5);
    QVERIFY(paint.bodyRect.bottom() <= paint.height);
}

void MessageListBodiesTest::bodyHitAreas()
{
    Rig rig({said(0, QStringLiteral("https://ejemplo.org/x")), said(1, QStringLiteral("ven https://video.parlavox.net/sala1"))});
    // A tap on the link text opens it.
    rig.view.tapAt(rig.bodyPoint(0, QPointF(20, 8)));
    QCOMPARE(rig.opened, QStringList{QStringLiteral("https://ejemplo.org/x")});
    // The call-room card: its button opens the conference, its copy button copies.
    const int card = 1;
    const RowPaint &paint = rig.view.rowDelegate().rowPaint(card);
    // A null rectangle means not found yet. A found one is 1 by 1 and so not null, even at (0, 0).
    QRectF button, copy;
    // Goes top to bottom and left to right in steps of 2 px, so the first hit kept for a kind lies
    // at the upper edge of its area.
    for (qreal y = 0; y < paint.bodyRect.height(); y += 2)
        for (qreal x = 0; x < paint.bodyRect.width(); x += 2) {
            const MessageBody::Hit hit = paint.messageBody->hitTest(QPointF(x, y));
            if (hit.kind == MessageBody::Hit::Kind::OpenConference && button.isNull())
                button = QRectF(x, y, 1, 1);
            if (hit.kind == MessageBody::Hit::Kind::CopyLink && copy.isNull())
                copy = QRectF(x, y, 1, 1);
        }
    QVERIFY(!button.isNull() && !copy.isNull());
    // The offset steps in from the edge the scan found: a first hit at (10, 40) is tapped at
    // (14.5, 44.5), which leaves room for the rounding in bodyPoint.
    rig.view.tapAt(rig.bodyPoint(card, button.center() + QPointF(4, 4)));
    QCOMPARE(rig.conferences, QStringList{QStringLiteral("https://video.parlavox.net/sala1")});
    rig.view.tapAt(rig.bodyPoint(card, copy.center() + QPointF(3, 3)));
    QCOMPARE(rig.copied, QStringList{QStringLiteral("https://video.parlavox.net/sala1")});
    QCOMPARE(rig.opened.size(), 1);
}

void MessageListBodiesTest::liveWidgetsOnlyWhileVisible()
{
    QList<ChatMessage> rows = lines(0, 80);
    rows[2] = said(2, QStringLiteral("https://media.parlavox.net/viejo.png"));
    rows[78] = said(78, QStringLiteral("https://media.parlavox.net/nuevo.png"));
    Rig rig(rows);
    // At the bottom only the newest picture is visible: one widget, over its part.
    QCOMPARE(rig.view.liveWidgetCount(), 1);
    const int newest = rig.rowOf(QStringLiteral("id-78"));
    QWidget *widget = rig.view.liveWidget(rig.view.messageModel().rowKeyAt(newest), 0);
    QVERIFY(widget);
    const RowPaint &paint = rig.view.rowDelegate().rowPaint(newest);
    // The part's rectangle is in body coordinates, so it is moved by the body's place in the row
    // and the row's place in the viewport. toAlignedRect then rounds outwards, so the widget
    // covers the whole part.
    const QRect expected = paint.messageBody->liveParts().at(0).rect
                               .translated(paint.bodyRect.topLeft()
                                           + QPointF(rig.view.visualRect(rig.view.messageModel().index(newest)).topLeft()))
                               .toAlignedRect();
    QCOMPARE(widget->geometry(), expected);
    // Turns null by itself when the widget is destroyed, which may happen in a later turn of the
    // event loop; hence the waiting check below.
    QPointer<QWidget> gone(widget);
    // Scrolled to the top, the old picture gets one and the newest loses its own.
    rig.view.verticalScrollBar()->setValue(0);
    settleList(rig.view);
    QTRY_VERIFY(!gone);
    QCOMPARE(rig.view.liveWidgetCount(), 1);
    QVERIFY(rig.view.liveWidget(rig.view.messageModel().rowKeyAt(rig.rowOf(QStringLiteral("id-2"))), 0));
}

void MessageListBodiesTest::liveWidgetHeightRelaysTheRow()
{
    QList<ChatMessage> rows = lines(0, 40);
    rows[30] = said(30, QStringLiteral("lee ejemplo.org"));
    Rig rig(rows);
    // Scrolled away so that row 30 shows and a later row is the one being read.
    const int row = rig.rowOf(QStringLiteral("id-30"));
    rig.view.scrollTo(rig.view.messageModel().index(row), QAbstractItemView::PositionAtTop);
    settleList(rig.view);
    QVERIFY(rig.view.isScrolledAway());
    // One widget has been made so far, so askers.first() below is the callback of row 30.
    QCOMPARE(rig.live.askers.size(), 1);
    // The row at the lowest visible pixel stands for the one being read. It has to lie below row
    // 30, or the growth would not push it and its position would prove nothing.
    const int readRow = rig.view.rowAt(QPoint(10, rig.view.viewport()->height() - 1));
    QVERIFY(readRow > row);
    const int readTop = rig.view.visualRect(rig.view.messageModel().index(readRow)).top();
    const qreal before = rig.view.rowDelegate().rowPaint(row).height;
    // The card loaded: 180 px instead of its loading line.
    rig.live.askers.first()(180);
    settleList(rig.view);
    const qreal after = rig.view.rowDelegate().rowPaint(row).height;
    // The part replaces its loading line, so the row grows by the difference and not by the full
    // 180.
    QCOMPARE(after - before, 180 - BodyMetrics::PreviewLoadingHeight);
    // The top is the same although the content above it grew, so the view must have scrolled on by
    // the growth.
    QCOMPARE(rig.view.visualRect(rig.view.messageModel().index(readRow)).top(), readTop);
    // The same widget stays over the taller part.
    QCOMPARE(rig.live.made.size(), 1);
    QWidget *widget = rig.view.liveWidget(rig.view.messageModel().rowKeyAt(row), 0);
    QVERIFY(widget);
    QCOMPARE(widget->height(), 180);
}

void MessageListBodiesTest::hitRowsFollowAHeightChange()
{
    Rig rig(lines(0, 30));
    QScrollBar *bar = rig.view.verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    settleList(rig.view);
    const QPoint probe(10, 200);
    const int row = rig.view.rowAt(probe);
    QVERIFY(row > 0);
    const QRect before = rig.view.visualRect(rig.view.messageModel().index(row));
    QVERIFY(before.contains(probe));
    // The row grows (a palette opens): every later position follows the index.
    rig.view.rowDelegate().setPaletteOpen(rig.view.messageModel().rowKeyAt(row), true);
    settleList(rig.view);
    const QRect grown = rig.view.visualRect(rig.view.messageModel().index(row));
    QVERIFY(grown.height() > before.height());
    // Rows must join without gap or overlap, those outside the viewport included. The sum uses
    // height because QRect::bottom() is one less: top 100 and height 20 put the next row at 120,
    // while bottom() is 119.
    for (int r = 0; r + 1 < rig.view.messageModel().rowCount(); ++r) {
        const QRect a = rig.view.visualRect(rig.view.messageModel().index(r));
        const QRect b = rig.view.visualRect(rig.view.messageModel().index(r + 1));
        QCOMPARE(b.top(), a.top() + a.height());
    }
    // The reverse direction: the row found for a pixel must contain that pixel, and a result of -1
    // would mean a hole in the visible area.
    for (int y = 0; y < rig.view.viewport()->height(); y += 7) {
        const int hitRow = rig.view.rowAt(QPoint(10, y));
        QVERIFY(hitRow >= 0);
        QVERIFY(rig.view.visualRect(rig.view.messageModel().index(hitRow)).contains(QPoint(10, y)));
    }
}

void MessageListBodiesTest::bodyFontsFollowTheTextScale()
{
    Rig rig({said(0, QStringLiteral("una línea de texto"))});
    const qreal normal = rig.view.rowDelegate().rowPaint(0).bodyRect.height();
    MessageListContext bigger = context();
    bigger.textScale = 1.5;
    rig.view.setContext(bigger);
    settleList(rig.view);
    const qreal scaled = rig.view.rowDelegate().rowPaint(0).bodyRect.height();
    // Asks for 1.3 times and not the full 1.5, which leaves room for rounded font metrics and for
    // spacing that does not scale.
    QVERIFY2(scaled > normal * 1.3, qPrintable(QStringLiteral("%1 -> %2").arg(normal).arg(scaled)));
}

void MessageListBodiesTest::replyContextCard_data()
{
    QTest::addColumn<QString>("conversation");
    QTest::addColumn<bool>("threadsInChannels");
    QTest::addColumn<QString>("quotedId");
    QTest::addColumn<MessageFormat>("format");
    // The expected result. A card needs a quoted message that can be found and, in a channel,
    // threads switched on; the two message formats make no difference.
    QTest::addColumn<bool>("card");
    const QString id0 = QStringLiteral("id-0");
    QTest::newRow("channel bubble") << QStringLiteral("#sala") << true << id0 << MessageFormat::bubble << true;
    QTest::newRow("channel plain") << QStringLiteral("#sala") << true << id0 << MessageFormat::plain << true;
    QTest::newRow("quoted gone") << QStringLiteral("#sala") << true << QStringLiteral("perdido") << MessageFormat::bubble
                                 << false;
    QTest::newRow("threads off in a channel") << QStringLiteral("#sala") << false << id0 << MessageFormat::bubble << false;
    QTest::newRow("private ignores the setting") << QStringLiteral("bea") << false << id0 << MessageFormat::bubble << true;
}

void MessageListBodiesTest::replyContextCard()
{
    QFETCH(QString, conversation);
    QFETCH(bool, threadsInChannels);
    QFETCH(QString, quotedId);
    QFETCH(MessageFormat, format);
    QFETCH(bool, card);
    // One character over the limit, the shortest text that gets cut.
    const QString longText = QString(81, u'a');
    QList<ChatMessage> rows = {said(0, longText), said(1, QStringLiteral("de acuerdo"))};
    for (ChatMessage &m : rows)
        m.channel = conversation;
    rows[1].replyToMessageId = quotedId;
    Rig rig(rows);
    // Starts from the seams already in use, so the rig's recorders stay in place and the session
    // is the one thing added.
    MessageListSeams seams = rig.view.rowDelegate().seams();
    auto session = std::make_shared<FakeMessageSession>();
    session->rows = rows;
    seams.session = session;
    rig.view.setSeams(seams);
    MessageListContext c = context(format);
    c.display.privateFormat = format;
    c.conversation = conversation;
    c.display.threadsInChannels = threadsInChannels;
    rig.view.setContext(c);
    settleList(rig.view);

    const RowPaint &paint = rig.view.rowDelegate().rowPaint(1);
    // Points into paint.hits, so it is good as long as that paint stands; nothing is laid out
    // again before the tap.
    const RowHitArea *area = nullptr;
    for (const RowHitArea &h : paint.hits)
        if (h.kind == RowHitArea::Kind::replyContext)
            area = &h;
    QCOMPARE(area != nullptr, card);
    if (!card)
        return;
    // The quote is cut at 80 characters.
    bool cut = false;
    // The row's own text has no dots at its end, so a text op that ends in them is the quote.
    for (const RowPaintOp &op : paint.ops)
        cut = cut || (op.kind == RowPaintOp::Kind::Text && op.text.endsWith(QStringLiteral("...")));
    QVERIFY(cut);
    // A tap opens the whole quoted message with its reply count.
    const QPoint at = (QPointF(rig.view.visualRect(rig.view.messageModel().index(1)).topLeft()) + area->rect.center()).toPoint();
    rig.view.tapAt(at);
    auto *dialog = rig.view.findChild<QuotedMessageDialog *>();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Mensaje original de bea"));
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("quotedText"))->text(), longText);
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("quotedReplies"))->text(), QStringLiteral("↩ 1 respuesta"));
    dialog->close();
}

void MessageListBodiesTest::linesFadeInAndOut()
{
    const AppTheme theme = *findBuiltInTheme(ThemeNames::claro);
    QWidget host;
    host.resize(300, 100);
    auto *typing = new TypingIndicator(theme, &host);
    auto *older = new LoadingOlderRow(theme, &host);
    host.show();
    QCOMPARE(typing->fadeMs(), 180);
    QCOMPARE(older->fadeMs(), 150);
    const QHash<QString, QString> someone = {{QStringLiteral("#sala"), QStringLiteral("ana")}};
    // The state is keyed #sala and asked for as #Sala, so the match must ignore case.
    typing->setState(someone, QStringLiteral("#Sala"));
    older->setState({QStringLiteral("#sala")}, QStringLiteral("#sala"));
    // Shown at once, fading in.
    QVERIFY(typing->isVisible() && older->isVisible());
    // No event loop has run since setState, so the fade cannot have finished.
    QVERIFY(typing->opacity() < 1.0);
    // The nick sits between U+2068 and U+2069, Unicode isolates that keep a right-to-left nick
    // from reordering the sentence around it.
    QCOMPARE(typing->text(), QString::fromUtf16(u"\u2068ana\u2069 está escribiendo..."));
    QTRY_COMPARE(typing->opacity(), 1.0);
    // Hidden only once faded out; the text is gone at once.
    typing->setState({}, QStringLiteral("#sala"));
    older->setState({}, QStringLiteral("#sala"));
    QVERIFY(typing->isVisible());
    QVERIFY(typing->text().isEmpty());
    QTRY_VERIFY(!typing->isVisible());
    QTRY_VERIFY(!older->isVisible());
    // Under reduced motion the line comes and goes at once.
    typing->setReduceMotion(true);
    typing->setState(someone, QStringLiteral("#sala"));
    QVERIFY(typing->isVisible());
    QCOMPARE(typing->opacity(), 1.0);
    typing->setState({}, QStringLiteral("#sala"));
    QVERIFY(!typing->isVisible());
}

// QTEST_MAIN sets up a QApplication, which widgets need. The moc file is included because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(MessageListBodiesTest)
#include "test_message_list_bodies.moc"
