/*
 * Checks that saveWidgetPng() renders a widget without showing it, and that snapshotDir() follows
 * TERTULIA_SNAPSHOT_DIR unless it points into the source tree. The variable belongs to the whole
 * process, so each test unsets it at its end.
 */
#include "WidgetSnapshot.h"

#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

class TestWidgetSnapshot : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rendersHiddenWidget();
    void snapshotDirRespectsTheSourceTree_data();
    void snapshotDirRespectsTheSourceTree();
};

void TestWidgetSnapshot::rendersHiddenWidget()
{
    QTemporaryDir dir;
    qputenv("TERTULIA_SNAPSHOT_DIR", dir.path().toUtf8());
    QWidget w;
    auto *layout = new QVBoxLayout(&w);
    // Created without a parent: once in the layout it belongs to w, which deletes it.
    auto *label = new QLabel(QStringLiteral("Hola, tertulia"));
    label->setStyleSheet(QStringLiteral("background: #ffffff; color: #000000; font-size: 24px;"));
    layout->addWidget(label);
    w.resize(240, 80);
    QVERIFY(saveWidgetPng(&w, QStringLiteral("sub/label.png")));
    QVERIFY(!w.isVisible());

    QImage img(dir.filePath(QStringLiteral("sub/label.png")));
    QVERIFY(!img.isNull());
    QCOMPARE(img.size() / img.devicePixelRatio(), QSize(240, 80));
    // Text was drawn: the label area holds more than one colour.
    const QRect area = label->geometry();
    // The background is white (grey 255) and the text black (0), so a value under 100 can only
    // come from a glyph. The scan stops at the first one.
    bool dark = false;
    for (int y = area.top(); y <= area.bottom() && !dark; ++y)
        for (int x = area.left(); x <= area.right() && !dark; ++x)
            dark = qGray(img.pixel(x, y)) < 100;
    QVERIFY(dark);
    qunsetenv("TERTULIA_SNAPSHOT_DIR");
}

void TestWidgetSnapshot::snapshotDirRespectsTheSourceTree_data()
{
    QTest::addColumn<QString>("env");
    QTest::addColumn<QString>("expected");
    const QString build = QStringLiteral(TERTULIA_BINARY_DIR);
    const QString source = QStringLiteral(TERTULIA_SOURCE_DIR);
    // The null string makes the test unset the variable instead of setting it empty.
    QTest::newRow("unset") << QString() << build + QStringLiteral("/snapshots");
    QTest::newRow("elsewhere") << QStringLiteral("/tmp/shots") << QStringLiteral("/tmp/shots");
    QTest::newRow("inside sources") << source + QStringLiteral("/src/shots") << build + QStringLiteral("/snapshots");
    // The root itself must be refused too, not only paths below it.
    QTest::newRow("sources root") << source << build + QStringLiteral("/snapshots");
}

void TestWidgetSnapshot::snapshotDirRespectsTheSourceTree()
{
    QFETCH(QString, env);
    QFETCH(QString, expected);
    if (env.isEmpty())
        qunsetenv("TERTULIA_SNAPSHOT_DIR");
    else
        qputenv("TERTULIA_SNAPSHOT_DIR", env.toUtf8());
    QCOMPARE(snapshotDir(), expected);
    qunsetenv("TERTULIA_SNAPSHOT_DIR");
}

// Widgets need a QApplication, which the guiless main does not create.
QTEST_MAIN(TestWidgetSnapshot)
#include "test_widget_snapshot.moc"
