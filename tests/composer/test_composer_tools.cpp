// The formatting toolbar and its colour dialog, the tools row and the send
// row, with PNG snapshots of them in light and dark themes.

#include "ComposerRig.h"

#include "composer/ComposerLogic.h"
#include "settings/NotificationSettingsNotifier.h"
#include "settings/SmallPreferences.h"
#include "users/NickColor.h"
#include "settings/ThemeNotifier.h"
#include "settings/ThemeToolkit.h"
#include "store/ScheduledMessages.h"

#include "WidgetSnapshot.h"

#include <QCoro/QCoroTask>
#include <QClipboard>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QLabel>
#include <QRawFont>
#include <QMenu>
#include <QPushButton>
#include "core/ui/OverlayHost.h"
#include <QTextBlock>
#include <QTextLayout>
#include <QWidgetAction>

namespace {
// Works the composer through a ComposerRig, by clicks, shortcuts and direct calls, and checks the
// lines sent, the formats kept and the rows, panels and dialog shown. A change made through the
// composer or a provider generally needs settle() or advance() before the widgets are read. The
// colour dialog is a window of its own, so colourDialog() searches the top-level widgets for it,
// while the other widgets are reached through the rig's column. Rigs are local to a test function,
// so formats and text do not carry over from one to the next. The snapshots are saved, not
// compared with earlier pictures.
void useTheme(AppContainer &container, const QString &name)
{
    // A name that matches no built-in theme leaves the current one in place, and that one is
    // applied again below.
    for (const AppTheme &t : builtInThemes())
        if (t.name == name)
            themeProvider(container).setTheme(t);
    // Reads the toolkit theme from the container, so it has to come after setTheme().
    applyToolkitTheme(toolkitThemeProvider(container).state());
}

// Gives null while no dialog is visible, which lets QTRY_VERIFY poll it until one opens. The
// visibility test passes over a dialog that is closed but not yet destroyed.
IrcColourDialog *colourDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<IrcColourDialog *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

const QString kFormat = QStringLiteral("Formato mIRC (B/I/U/color)");
} // namespace

class TestComposerTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Switches the three formats on by three routes, a toolbar button, a shortcut and the colour
    // dialog, and expects them to meet in one sent line.
    void boldItalicAndColourWrapTheLine()
    {
        ComposerRig r;
        r.composer().toggleFormattingToolbar();
        r.advance(100);
        FormattingToolbar *toolbar = r.column->inputRegion()->toolbar();
        QVERIFY(toolbar->isVisible());
        QTest::mouseClick(toolbar->button(QStringLiteral("Negrita (Ctrl+B)")), Qt::LeftButton);
        r.key(Qt::Key_I, Qt::ControlModifier);
        QTest::mouseClick(toolbar->button(QStringLiteral("Color (Ctrl+K)")), Qt::LeftButton);
        // The dialog opens through the event loop, so its arrival is polled for; a single look
        // could come too early.
        QTRY_VERIFY(colourDialog());
        QTest::mouseClick(colourDialog()->findChild<QToolButton *>(QStringLiteral("swatch04")), Qt::LeftButton);
        r.rig.settle();
        QCOMPARE(r.own().formats.colour(), std::optional<QString>(QStringLiteral("04")));
        QVERIFY(toolbar->button(QStringLiteral("Negrita (Ctrl+B)"))->isActive());
        QVERIFY(toolbar->button(QStringLiteral("Color (Ctrl+K)"))->isActive());
        // Choosing a colour has to give the focus back to the input, or the user could not simply
        // go on typing.
        QTRY_VERIFY(r.input()->hasFocus());
        r.type(QStringLiteral("hola"));
        r.key(Qt::Key_Return);
        r.advance(2000);
        // Comparing the whole list also catches a line sent twice. The literal is split so that 04
        // does not become part of the \x03 escape.
        QCOMPARE(r.sentMatching(QStringLiteral("PRIVMSG")),
                 QStringList{QStringLiteral("PRIVMSG #sala :\x02\x1D\x03" "04hola\x0F")});
    }

    // Follows the colour button through four states: no colour, 12 chosen, a cancelled dialog and
    // the colour removed.
    void colourButtonShowsTheChosenSwatch()
    {
        ComposerRig r;
        r.composer().toggleFormattingToolbar();
        r.advance(100);
        FormattingToolbar *toolbar = r.column->inputRegion()->toolbar();
        // Taken from the live theme, so the test does not depend on which theme the rig starts
        // with.
        const QColor primary = QColor::fromRgba(themeProvider(r.rig.container).state().primary);
        QCOMPARE(toolbar->colourButtonColour(), primary);
        r.key(Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY(colourDialog());
        // This pointer is used only up to the swatch click. Later steps look the dialog up again,
        // since each showIrcColourPicker() call is followed by its own wait for a visible one.
        IrcColourDialog *dialog = colourDialog();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Color mIRC"));
        QCOMPARE(dialog->swatches().size(), 16);
        QVERIFY(saveWidgetPng(dialog, QStringLiteral("composer/colour_dialog.png")));
        QTest::mouseClick(dialog->findChild<QToolButton *>(QStringLiteral("swatch12")), Qt::LeftButton);
        r.rig.settle();
        QCOMPARE(toolbar->colourButtonColour(), QColor(0x00, 0x00, 0xFC));
        QTRY_VERIFY(r.input()->hasFocus());
        // "Cancelar" changes nothing; "Sin color" brings back the primary colour.
        r.composer().showIrcColourPicker();
        QTRY_VERIFY(colourDialog());
        QTest::mouseClick(colourDialog()->findChild<QPushButton *>(QStringLiteral("cancel")), Qt::LeftButton);
        r.rig.settle();
        // The dialog was left by its cancel button, so the 12 chosen before must still be there.
        QCOMPARE(r.own().formats.colour(), std::optional<QString>(QStringLiteral("12")));
        r.composer().showIrcColourPicker();
        QTRY_VERIFY(colourDialog());
        QTest::mouseClick(colourDialog()->findChild<QPushButton *>(QStringLiteral("noColour")), Qt::LeftButton);
        r.rig.settle();
        // No colour is an empty optional, not an empty string.
        QCOMPARE(r.own().formats.colour(), std::nullopt);
        QCOMPARE(toolbar->colourButtonColour(), primary);
    }

    // The number is text, as the sticky colour keeps it. The last three rows show the fallback:
    // empty, 16 (one past the sixteen swatches, 00 to 15) and non-numeric text give white instead
    // of failing.
    void paletteAndSwatchRules_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("shown");
        QTest::newRow("04 pure red") << "04" << "#ff0000";
        QTest::newRow("08 pure yellow") << "08" << "#ffff00";
        QTest::newRow("12 blue") << "12" << "#0000fc";
        QTest::newRow("empty") << "" << "#ffffff";
        QTest::newRow("out of range") << "16" << "#ffffff";
        QTest::newRow("not a number") << "x1" << "#ffffff";
    }
    void paletteAndSwatchRules()
    {
        QFETCH(QString, number);
        QFETCH(QString, shown);
        QCOMPARE(stickyColourSwatchColour(number).name(), shown);
        // These two checks do not depend on the row and simply run again with each: bright yellow
        // takes black text, dark blue takes white.
        QCOMPARE(contrastTextColour(QColor(Qt::yellow)), QColor(Qt::black));
        QCOMPARE(contrastTextColour(QColor(0, 0, 0x7F)), QColor(Qt::white));
    }

    // Clearing behaves in two ways, depending on whether the text itself holds format codes. With
    // none, text and focus are left alone; with some, they are removed and the input takes the
    // focus.
    void clearFormatting()
    {
        ComposerRig r;
        r.composer().toggleStickyFormat(QChar(0x02));
        r.composer().chooseStickyColour(QStringLiteral("03"));
        // Without codes in the input: only the switches go off, the focus stays where it is.
        r.value().setText(QStringLiteral("limpio"), 6);
        // Puts the focus elsewhere, so the checks below can tell whether clearing moved it.
        r.column->area()->list()->setFocus();
        r.composer().clearComposerFormatting();
        QVERIFY(!r.own().formats.hasAnyCode());
        QCOMPARE(r.own().formats.colour(), std::nullopt);
        QCOMPARE(r.value().text(), QStringLiteral("limpio"));
        QVERIFY(!r.input()->hasFocus());
        // Eight characters with the caret at 7, just before the closing \x02. Only the control
        // characters go, so the digits 04 stay as text. One removed character stood before the
        // caret, which therefore moves from 7 to 6, the end of "04hola".
        r.value().setText(QStringLiteral("\x03" "04hola\x02"), 7);
        r.composer().clearComposerFormatting();
        QCOMPARE(r.value().text(), QStringLiteral("04hola"));
        QCOMPARE(r.value().caret(), 6);
        QVERIFY(r.input()->hasFocus());
    }

    void boldTwiceIsOffAndFocused()
    {
        ComposerRig r;
        r.composer().toggleFormattingToolbar();
        r.advance(100);
        ToolbarButton *bold = r.column->inputRegion()->toolbar()->button(QStringLiteral("Negrita (Ctrl+B)"));
        // With the focus on the message list, the last check proves that the button clicks brought
        // it to the input.
        r.column->area()->list()->setFocus();
        QTest::mouseClick(bold, Qt::LeftButton);
        QTest::mouseClick(bold, Qt::LeftButton);
        QVERIFY(!bold->isActive());
        QVERIFY(!r.own().formats.hasAnyCode());
        QVERIFY(r.input()->hasFocus());
    }

    // Lists the expected tooltips in row order. The first four are shared by channels and private
    // chats; a name without # counts as private, has no games item and gets a call in place of the
    // conference. The empty string at the end is an item without a tooltip, the only one left in
    // simple mode.
    void toolsRowItems_data()
    {
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<bool>("simple");
        QTest::addColumn<QStringList>("tooltips");
        const QStringList head = {kFormat, "Formato IRC (color de nick y aura)", "Emoticonos", "GIFs"};
        QTest::newRow("channel") << "#sala" << false
                                 << head + QStringList{"Juegos del canal", "Grabar voz (solo disponible en web)",
                                                       "Adjuntar imagen", "Iniciar conferencia del canal", ""};
        QTest::newRow("private") << "bea" << false
                                 << head + QStringList{"Grabar voz (solo disponible en web)", "Adjuntar imagen",
                                                       "Llamada con bea", ""};
        QTest::newRow("simple mode") << "#sala" << true << QStringList{""};
    }
    void toolsRowItems()
    {
        QFETCH(QString, conversation);
        QFETCH(bool, simple);
        QFETCH(QStringList, tooltips);
        ComposerRig r(conversation);
        // toggle() flips the mode, so this row relies on the rig starting with simple mode off.
        if (simple)
            simpleModeProvider(r.rig.container).toggle();
        r.rig.settle();
        ComposerInputRegion *region = r.column->inputRegion();
        QCOMPARE(region->toolsRow()->itemTooltips(), tooltips);
        // The switch depends on the kind of conversation alone: it is shown for "bea" and hidden
        // for "#sala", in simple mode too.
        QCOMPARE(region->noticeSwitch()->isVisible(), !conversation.startsWith(u'#'));
        QCOMPARE(region->songButton()->isVisible(), false);
        QCOMPARE(region->sendButton()->toolTip(), QStringLiteral("Enviar mensaje"));
    }


    // Emoji characters typed in the field are laid out as blanks in the
    // field's font and drawn from their pictures; the text stays as typed.
    void emojiInTheFieldArePictures_data()
    {
        // The count is of pictures, not of code points. Four people held together by joiners make
        // one picture, as do a thumb with its skin tone, the two letters of a flag, and a digit
        // with its keycap marks.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pictures");
        QTest::newRow("none") << QStringLiteral("hola amigos") << 0;
        QTest::newRow("heart with selector") << QStringLiteral("te quiero ❤️") << 1;
        QTest::newRow("joined family and skin tone") << QStringLiteral("👨‍👩‍👧‍👦 y 👍🏽") << 2;
        QTest::newRow("flag and keycap") << QStringLiteral("🇪🇸 paso 1️⃣") << 2;
        QTest::newRow("two lines") << QStringLiteral("uno 🎉\ndos 🧑‍🤝‍🧑") << 2;
    }
    void emojiInTheFieldArePictures()
    {
        QFETCH(QString, text);
        QFETCH(int, pictures);
        // Without this font, the check below that no glyph run uses it would pass without proving
        // anything.
        if (!QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji")))
            QSKIP("The colour emoji font is not installed");
        ComposerRig r;
        r.value().setText(text);
        r.rig.settle();
        ComposerInput *input = r.input();
        QCOMPARE(input->toPlainText(), text);
        // Copying is checked besides toPlainText(), because the blanks used for layout must not
        // leak into the clipboard either.
        input->selectAll();
        input->copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        QCOMPARE(input->shownEmoji().size(), pictures);
        // Nothing of the field is shaped with the colour font.
        for (QTextBlock b = input->document()->begin(); b.isValid(); b = b.next()) {
            QVERIFY(b.layout());
            for (const QGlyphRun &run : b.layout()->glyphRuns())
                QVERIFY2(run.rawFont().familyName() != QStringLiteral("Noto Color Emoji"), qPrintable(b.text()));
        }
        // Each picture lies where its character is: the caret before it
        // stands at the picture's left edge.
        for (const ComposerInput::ShownEmoji &shown : input->shownEmoji()) {
            QTextCursor c(input->document());
            c.setPosition(shown.position);
            // cursorRect() has whole pixels while the picture's rectangle may have fractions,
            // hence the rounding.
            QCOMPARE(input->cursorRect(c).left(), qRound(shown.rect.left()));
        }
        // Paints the field once, so the drawing of the pictures is run as well, though its result
        // is not examined.
        input->grab();
    }

    // The quick reply item exists only once there is a reply to offer, and triggering a reply
    // fills the input without sending it.
    void quickRepliesAppearAndInsertAtTheStart()
    {
        ComposerRig r;
        QVERIFY(!r.column->inputRegion()->toolsRow()->itemWithTooltip(QStringLiteral("Respuestas rápidas")));
        // The spaces around the reply must not reach the input, as the comparison below shows.
        quickRepliesProvider(r.rig.container).add(QStringLiteral("  ¡Buenos días!  "));
        r.rig.settle();
        ComposerToolsRow *row = r.column->inputRegion()->toolsRow();
        QVERIFY(row->itemWithTooltip(QStringLiteral("Respuestas rápidas")));
        QCOMPARE(row->quickReplyMenu()->actions().size(), 1);
        // Without a caret position the reply goes in front of the text. The one space in the
        // result is the text's own, and the caret ends at 13, the length of "¡Buenos días!".
        r.value().setText(QStringLiteral(" y tal"));   // no caret
        row->quickReplyMenu()->actions().first()->trigger();
        QCOMPARE(r.value().text(), QStringLiteral("¡Buenos días! y tal"));
        QCOMPARE(r.value().caret(), 13);
        QVERIFY(r.rig.sent.filter(QStringLiteral("PRIVMSG")).isEmpty());
    }

    // Opening one picker must close the other, both in the panel state and in the panel the column
    // shows.
    void emojiAndGifPanelsExcludeEachOther()
    {
        ComposerRig r;
        r.composer().toggleEmojiPanel();
        r.rig.settle();
        QCOMPARE(r.column->openPanel()->objectName(), QStringLiteral("emojiPanel"));
        r.composer().toggleGifPanel();
        r.rig.settle();
        QVERIFY(!r.state().pickerPanels().isShown(PickerPanel::Emoji));
        QCOMPARE(r.column->openPanel()->objectName(), QStringLiteral("gifPanel"));
        r.composer().toggleEmojiPanel();
        // Read without settle(): the state changes during the call, while the column's panel is
        // looked at only after settling.
        QVERIFY(!r.state().pickerPanels().isShown(PickerPanel::Gif));
        // Takes the focus away, to show that it returns to the input by itself after the toggle.
        r.column->area()->list()->setFocus();
        r.advance(100);
        QVERIFY(r.input()->hasFocus());
        // The stand-in picker's shortcode reaches the input; its close button closes it.
        r.rig.settle();
        QToolButton *smile = nullptr;
        for (QToolButton *b : r.column->openPanel()->findChildren<QToolButton *>())
            if (b->text() == QStringLiteral(":smile:"))
                smile = b;
        QVERIFY(smile);
        // The input was empty, so the shortcode is the whole text. Picking it leaves the panel
        // open for another choice.
        QTest::mouseClick(smile, Qt::LeftButton);
        QCOMPARE(r.value().text(), QStringLiteral(":smile:"));
        QVERIFY(r.state().pickerPanels().isShown(PickerPanel::Emoji));
        r.composer().closeEmojiPanel();
        r.rig.settle();
        QVERIFY(!r.column->openPanel());
    }

    // "Enviar Regalo" with another picker open: the gift picker shows in its
    // place, and closing a picker opened after it brings nothing back.
    void giftPickerTakesThePlaceOfAnOpenOne()
    {
        ComposerRig r;
        r.composer().toggleEmojiPanel();
        r.rig.settle();
        QCOMPARE(r.column->openPanel()->objectName(), QStringLiteral("emojiPanel"));
        r.state().showPickerPanel(PickerPanel::Gift);
        r.rig.settle();
        // openPanel() can be null, and a failed QVERIFY leaves the test before the next line would
        // use it.
        QVERIFY(r.column->openPanel());
        QCOMPARE(r.column->openPanel()->objectName(), QStringLiteral("giftPanel"));
        r.composer().toggleGifPanel();
        r.rig.settle();
        QCOMPARE(r.column->openPanel()->objectName(), QStringLiteral("gifPanel"));
        // Toggling the visible picker closes it. If the emoji or gift picker were still marked as
        // open beneath, it would show again here.
        r.composer().toggleGifPanel();
        r.rig.settle();
        QVERIFY(!r.column->openPanel());
    }

    // The badge belongs to the open conversation: absent with nothing scheduled, 1 after one
    // message for "#sala", and absent again in "bea".
    void scheduledBadge()
    {
        ComposerRig r;
        ComposerToolsRow *row = r.column->inputRegion()->toolsRow();
        QCOMPARE(row->scheduledBadge(), std::nullopt);
        ScheduledMessagesService *service = r.state().scheduledMessages();
        QVERIFY(service);
        // Waits, with the event loop running, until the stored messages are loaded; only then is a
        // new one added.
        QCoro::waitFor(service->whenLoaded());
        // Due an hour ahead on the rig's clock, so it is still pending when the badge is read.
        QCoro::waitFor(service->schedule(QStringLiteral("#sala"), QStringLiteral("luego"),
                                         r.rig.clock.now().addSecs(3600), false));
        r.rig.settle();
        QCOMPARE(row->scheduledBadge(), std::optional<int>(1));
        QLabel *badge = nullptr;
        // The label sits inside a widget action of the menu, not in the row. A later widget action
        // overwrites the result, so the badge has to be in the last one.
        for (QAction *a : row->attachMenu()->actions())
            if (auto *w = qobject_cast<QWidgetAction *>(a))
                badge = w->defaultWidget()->findChild<QLabel *>(QStringLiteral("scheduledBadge"));
        QVERIFY(badge);
        QCOMPARE(badge->text(), QStringLiteral("1"));
        QStringList keys;
        for (QAction *a : row->attachMenu()->actions())
            keys << a->data().toString();
        // Compares the order of the entries as well as their presence.
        QCOMPARE(keys, (QStringList{"pick", "chat_style", "schedule", "view_scheduled"}));
        r.open(QStringLiteral("bea"));
        r.rig.settle();
        QCOMPARE(row->scheduledBadge(), std::nullopt);
    }

    // The tooltip names the mode a click would switch to, not the current one: it offers NOTICE at
    // first and PRIVMSG once NOTICE is on.
    void noticeSwitchAndSongButton()
    {
        ComposerRig r(QStringLiteral("bea"));
        ComposerInputRegion *region = r.column->inputRegion();
        QCOMPARE(region->noticeSwitch()->toolTip(), QStringLiteral("Cambiar a NOTICE"));
        QTest::mouseClick(region->noticeSwitch(), Qt::LeftButton);
        r.rig.settle();
        QVERIFY(useNoticeForPrivateProvider(r.rig.container).state());
        QCOMPARE(region->noticeSwitch()->toolTip(), QStringLiteral("Cambiar a PRIVMSG"));
        // last() needs a list that is not empty, so the size is checked first.
        QVERIFY(r.column->window()->findChildren<SnackBar *>().size() >= 1);
        QCOMPARE(r.column->window()->findChildren<SnackBar *>().last()->text(), QStringLiteral("Modo NOTICE activado"));
        r.rig.joined(QStringLiteral("#OndinaRadio"), {QStringLiteral("yo")});
        // region was fetched while "bea" was open and is used again below, so changing
        // conversation has to keep the same widget.
        r.open(QStringLiteral("#OndinaRadio"));
        QVERIFY(region->songButton()->isVisible());
        QVERIFY(!region->noticeSwitch()->isVisible());
    }

    // With "Colorear letra por letra" on, the input draws the own nick's colours letter by letter.
    void inputTakesTheNickColours()
    {
        ComposerRig r;
        r.type(QStringLiteral("hola"));
        // Looks in the layout's extra formats, where colours can be laid over the text without
        // changing the document. A range covers start up to, but not including, start + length; a
        // position outside them all gives an invalid colour, meaning the letter is drawn normally.
        auto colourAt = [&r](int pos) {
            const QTextBlock block = r.input()->document()->begin();
            for (const QTextLayout::FormatRange &range : block.layout()->formats())
                if (pos >= range.start && pos < range.start + range.length)
                    return range.format.foreground().color();
            return QColor();
        };
        QVERIFY(!colourAt(0).isValid());
        NotificationSettings::Changes on;
        on.nickLetterColors = true;
        notificationSettingsProvider(r.rig.container).update(on);
        r.rig.settle();
        const QList<Argb> expected = nickGradientColors(QStringLiteral("yo"));
        // Also keeps the remainder in the loop from dividing by zero.
        QVERIFY(!expected.isEmpty());
        // The colours start over when the word is longer than the list: with two of them, "hola"
        // would take 0, 1, 0, 1.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(colourAt(i), QColor::fromRgba(expected.at(i % expected.size())));
        QCOMPARE(r.input()->text(), QStringLiteral("hola"));   // the text itself carries no codes
        NotificationSettings::Changes off;
        off.nickLetterColors = false;
        notificationSettingsProvider(r.rig.container).update(off);
        r.rig.settle();
        QVERIFY(!colourAt(0).isValid());
    }

    // Each theme gives four pictures: the input region for a channel and for a private chat, then
    // the command list and the nick list for the channel only.
    void snapshots_data()
    {
        QTest::addColumn<QString>("theme");
        for (const char *theme : {"Claro", "Oscuro"})
            QTest::newRow(theme) << QString::fromLatin1(theme);
    }
    void snapshots()
    {
        QFETCH(QString, theme);
        for (const QString &conversation : {QStringLiteral("#sala"), QStringLiteral("bea")}) {
            ComposerRig r(conversation);
            useTheme(r.rig.container, theme);
            quickRepliesProvider(r.rig.container).add(QStringLiteral("¡Hola a todos!"));
            r.rig.settle();
            // Theme and kind both go into the name, as in input_Claro_canal.png, so the pictures
            // do not overwrite one another.
            const QString tag = theme + u'_' + (conversation.startsWith(u'#') ? QStringLiteral("canal") : QStringLiteral("privado"));
            QVERIFY(saveWidgetPng(r.column->inputRegion(), QStringLiteral("composer/input_%1.png").arg(tag)));
            if (!conversation.startsWith(u'#'))
                continue;
            r.composer().toggleFormattingToolbar();
            r.composer().toggleStickyFormat(QChar(0x02));
            r.composer().chooseStickyColour(QStringLiteral("04"));
            r.advance(100);
            r.type(QStringLiteral("/j"));
            QVERIFY(saveWidgetPng(r.column, QStringLiteral("composer/commands_%1.png").arg(theme)));
            // Position 7 is the end of the text, so the caret stands right after "an", the start
            // of a nick to complete.
            r.value().setText(QStringLiteral("hola an"), 7);
            // Handed straight to the composer's key handling, so this step does not depend on the
            // field having the focus.
            r.composer().handleComposerKey({Qt::Key_Down, Qt::NoModifier, true, false});
            QVERIFY(saveWidgetPng(r.column, QStringLiteral("composer/nicks_%1.png").arg(theme)));
        }
    }
};

QTEST_MAIN(TestComposerTools)
#include "test_composer_tools.moc"
