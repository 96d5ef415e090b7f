// The kit's text label against the looks the screens ask of it: each row is
// one look a screen used to build by hand.

#include "core/ui/Labels.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QTest>

// The defaults describe the label a default TextLook gives, so a row names just the fields its
// look changes. px and pt are alternatives: looks() checks px when it is above zero, and the point
// size otherwise.
struct Expected {
    Qt::TextFormat format = Qt::PlainText;
    int px = -1;          // -1: the parent's
    qreal pt = -1;        // -1: the parent's
    bool bold = false;
    bool wrap = false;
    QString name;
    bool selectable = false;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    QColor colour;        // invalid: the parent's
    QString sheet;
};
// Both structs travel through the table as typed column values, which QFETCH takes out again by
// type.
Q_DECLARE_METATYPE(TextLook)
Q_DECLARE_METATYPE(Expected)

class TestLabels : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void looks_data()
    {
        QTest::addColumn<TextLook>("look");
        QTest::addColumn<Expected>("expected");
        QTest::newRow("default") << TextLook{} << Expected{};
        QTest::newRow("field name, 12 px") << TextLook{.px = 12} << Expected{.px = 12};
        QTest::newRow("page title, 20 px bold") << TextLook{.px = 20, .bold = true} << Expected{.px = 20, .bold = true};
        // The scale applies to the parent's size, which looks() sets to 10 pt: 10 × 1.3 = 13.
        // Changing that base means changing this row.
        QTest::newRow("grown title") << TextLook{.bold = true, .scale = 1.3} << Expected{.pt = 13, .bold = true};
        QTest::newRow("line to copy") << TextLook{.wrap = true, .selectable = true}
                                      << Expected{.wrap = true, .selectable = true};
        QTest::newRow("empty list") << TextLook{.name = "secondary", .align = Qt::AlignCenter}
                                    << Expected{.name = QStringLiteral("secondary"), .align = Qt::AlignCenter};
        QTest::newRow("settings secondary") << TextLook{.px = 11, .wrap = true, .colour = QColor(0x66, 0x77, 0x88)}
                                            << Expected{.px = 11, .wrap = true, .colour = QColor(0x66, 0x77, 0x88)};
        const QString sheet = QStringLiteral("color: #c62828; font-size: 11px;");
        // The sheet must come back word for word. Its colour and its 11px are not expected in the
        // palette or the font, which stay the parent's.
        QTest::newRow("own sheet") << TextLook{.sheet = sheet} << Expected{.sheet = sheet};
        QTest::newRow("own text with tags") << TextLook{.format = Qt::RichText} << Expected{.format = Qt::RichText};
    }
    void looks()
    {
        QFETCH(TextLook, look);
        QFETCH(Expected, expected);
        QWidget parent;
        QFont base = parent.font();
        // A fixed size keeps the inherited and scaled rows independent of the platform's default
        // font.
        base.setPointSizeF(10);
        parent.setFont(base);
        const QString text = QStringLiteral("por <b>op</b>");
        QLabel *label = textLabel(text, &parent, look);
        QCOMPARE(label->parentWidget(), &parent);
        QCOMPARE(label->text(), text);
        QCOMPARE(label->textFormat(), expected.format);
        QCOMPARE(label->wordWrap(), expected.wrap);
        QCOMPARE(label->objectName(), expected.name);
        QCOMPARE(label->alignment(), expected.align);
        QCOMPARE(bool(label->textInteractionFlags() & Qt::TextSelectableByMouse), expected.selectable);
        QCOMPARE(label->font().bold(), expected.bold);
        // A QFont holds a pixel size or a point size, and the one not in use reads -1, so just one
        // of them can be compared.
        if (expected.px > 0)
            QCOMPARE(label->font().pixelSize(), expected.px);
        else
            QCOMPARE(label->font().pointSizeF(), expected.pt > 0 ? expected.pt : 10.0);
        QCOMPARE(label->palette().color(QPalette::WindowText),
                 expected.colour.isValid() ? expected.colour : parent.palette().color(QPalette::WindowText));
        QCOMPARE(label->styleSheet(), expected.sheet);
    }

    void closeButtonRejects()
    {
        QDialog dialog;
        auto *layout = new QVBoxLayout(&dialog);
        addCloseButton(&dialog, layout);
        // The lookup is by object name and gives null if that name changes, so the check below
        // must come before the pointer is used.
        auto *close = dialog.findChild<QPushButton *>(QStringLiteral("closeButton"));
        QVERIFY(close);
        QCOMPARE(close->text(), QStringLiteral("Cerrar"));
        dialog.show();
        close->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // Rejected is 0, which is also the result of a dialog nobody has answered, so it is the
        // hidden window that shows the click took effect.
        QVERIFY(!dialog.isVisible());
    }
};

QTEST_MAIN(TestLabels)
#include "test_labels.moc"
