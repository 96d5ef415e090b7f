// The radio bot's banners in the message list: a recognised line is drawn
// whole by its banner, an ordinary one keeps its row; snapshots of the four
// with and without the time stamp.

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/SharedTicker.h"
#include "radio/RadioBotLinesBanners.h"
#include "screens/chat/messagelist/MessageListView.h"
#include "settings/ThemePalette.h"

#include "WidgetSnapshot.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

ChatMessage radioLine(int i, const QString &nick, const QString &text)
{
    ChatMessage m;
    m.nick = nick;
    m.channel = QStringLiteral("#ondinaradio");
    m.message = text;
    m.timestamp = QDateTime(QDate(2026, 4, 1), QTime(21, 5 + i), Qt::LocalTime);
    m.messageId = QStringLiteral("r%1").arg(i);
    return m;
}

QList<ChatMessage> channelLines()
{
    // The literals are split after each control byte because a hex escape takes in every hex digit
    // that follows: "\x0304" would be one escape, and the A of "Artista" would join "\x02".
    return {radioLine(0, QStringLiteral("Lucero"), QStringLiteral("\x03" "04♪ Ahora sonando: \x02" "Artista Invitada - Un tema con un título bastante largo para dos líneas")),
            radioLine(1, QStringLiteral("Lucero"), QStringLiteral("EN VIVO: DJ Orfeo DJ está al aire")),
            radioLine(2, QStringLiteral("Lucero"), QStringLiteral("Orfeo DJ se desconectó. Ahora suena música automatizada.")),
            radioLine(3, QStringLiteral("Lucero"), QStringLiteral("¡Bienvenidos al universo musical de Ondina Radio! Pide con .pedir")),
            radioLine(4, QStringLiteral("bea"), QStringLiteral("EN VIVO: DJ Orfeo DJ está al aire")),
            radioLine(5, QStringLiteral("bea"), QStringLiteral("<Lucero> Ahora sonando: X - Y"))};
}

// Shows the six lines in a real list view. The clock and ticker are declared before the view
// because it holds a pointer to the ticker, and members are destroyed in reverse order.
struct Rig {
    VirtualClock clock;
    SharedTicker ticker{clock, 66};
    AppContainer container;
    MessageListView view{&ticker};

    explicit Rig(bool timestamps)
    {
        // The banners must be in the container before the row hook is built from it, and the seams
        // and context are set before the conversation opens, so its rows are laid out with them.
        installRadioBanners(container);
        MessageListSeams seams;
        seams.rowBanner = messageRowBannerHookProvider(container).build;
        view.setSeams(seams);
        MessageListContext c;
        c.theme = *findBuiltInTheme(ThemeNames::claro);
        c.conversation = QStringLiteral("#ondinaradio");
        c.ownNick = QStringLiteral("yo");
        c.display.showTimestamp = timestamps;
        view.setContext(c);
        // A fixed size keeps the snapshots comparable and has room for all six rows.
        view.resize(520, 900);
        view.openConversation(channelLines());
        view.show();
        QTest::qWaitForWindowExposed(&view);
        // Layout and event processing alternate a few times so that work queued by one pass is
        // done before a test reads the rows.
        for (int i = 0; i < 6; ++i) {
            view.doItemsLayout();
            QCoreApplication::processEvents();
        }
    }
    // True only if the row has no ordinary message body and a custom operation covers exactly its
    // content rectangle. A banner filling just part of the row would not count.
    bool drawnWhole(int row)
    {
        const RowPaint &paint = view.rowDelegate().rowPaint(row);
        if (paint.messageBody)
            return false;
        for (const RowPaintOp &op : paint.ops)
            if (op.kind == RowPaintOp::Kind::Custom && op.rect == paint.content)
                return true;
        return false;
    }
};

// The banner painted alone, to look at its pixels.
QImage paintBanner(const RadioBanner &b, int width)
{
    QImage image(width, int(b.height), QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so without the fill two images of the same banner could
    // differ.
    image.fill(Qt::white);
    QPainter p(&image);
    b.paint(p, QRectF(0, 0, width, b.height));
    return image;
}

} // namespace

class TestRadioBanners : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void botLinesAreDrawnAsBanners();
    void timestampFollowsTheSetting();
    void snapshots_data();
    void snapshots();
};

void TestRadioBanners::botLinesAreDrawnAsBanners()
{
    Rig rig(true);
    for (int row = 0; row < 4; ++row)
        QVERIFY2(rig.drawnWhole(row), qPrintable(QString::number(row)));
    // Another nick, even one that writes the bot's name, keeps its row.
    QVERIFY(!rig.drawnWhole(4));
    // Row 5 has the bot's name inside its text, but its nick is "bea".
    QVERIFY(!rig.drawnWhole(5));
    QVERIFY(rig.view.rowDelegate().rowPaint(4).messageBody);
}

void TestRadioBanners::timestampFollowsTheSetting()
{
    const ChatMessage m = channelLines().at(1);
    const QImage with = paintBanner(buildDjOnAirBanner(m, 480, true), 480);
    const QImage without = paintBanner(buildDjOnAirBanner(m, 480, false), 480);
    // The right end of the header holds the time only when asked.
    const QRect corner(480 - 8 - 12 - 60, 4 + 12, 60, 18);
    // The corner spans x 400 to 459 and y 16 to 33, and the strip compared next ends at x 299, so
    // the two areas do not overlap.
    QVERIFY(with.copy(corner) != without.copy(corner));
    // The rest of the header is the same.
    QCOMPARE(with.copy(0, 0, 300, 40), without.copy(0, 0, 300, 40));
    // A name too long for two lines is cut, the height stays that of two.
    ChatMessage longName = m;
    // Three words of 60 wide letters, with spaces between them as places to wrap, overflow two
    // lines at a width of 480.
    longName.message = QStringLiteral("EN VIVO: DJ ") + QString(60, u'W') + QStringLiteral(" ") + QString(60, u'M')
                       + QStringLiteral(" ") + QString(60, u'N') + QStringLiteral(" DJ está al aire");
    // Limits the growth over the short name's banner to less than 60 pixels, which a name wrapped
    // without a limit would exceed.
    QVERIFY(buildDjOnAirBanner(longName, 480, true).height < buildDjOnAirBanner(m, 480, true).height + 60);
}

void TestRadioBanners::snapshots_data()
{
    QTest::addColumn<bool>("timestamps");
    QTest::newRow("with time") << true;
    QTest::newRow("without time") << false;
}

void TestRadioBanners::snapshots()
{
    QFETCH(bool, timestamps);
    Rig rig(timestamps);
    // Each data row writes its own file, so the second does not overwrite the first.
    QVERIFY(saveWidgetPng(&rig.view, timestamps ? QStringLiteral("radio/banners_time.png")
                                                : QStringLiteral("radio/banners_no_time.png")));
}

// Widgets need a full GUI application, so the guiless main would not do here.
QTEST_MAIN(TestRadioBanners)
#include "test_radio_banners.moc"
