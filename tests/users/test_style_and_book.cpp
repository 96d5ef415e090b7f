// The nick style editor (letters, hex, gradient, a refused save), the own
// aura overlay, and the contact book screen (dialogs, export and import,
// "Abrir privado"); PNG snapshots of the sheet and the letter editor.

#include "core/Http.h"
#include "effects/ParticlePainters.h"
#include "settings/SmallPreferences.h"
#include "settings/NotificationSettingsNotifier.h"
#include "settings/ThemeNotifier.h"
#include "settings/ThemePalette.h"
#include "settings/ThemeToolkit.h"
#include "settings/pages/SettingsScreen.h"
#include "users/ContactBook.h"
#include "users/NickStyle.h"
#include "users/NickStyleEditor.h"
#include "users/profiles/ContactBookScreen.h"
#include "users/profiles/NickAura.h"

#include "ChatScreenRig.h"
#include "FakeHttpServer.h"
#include "HeldWriter.h"
#include "UsersTestSupport.h"
#include "WidgetSnapshot.h"

#include <algorithm>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

// Drives the nick colour editor, the own aura, the format sheet and the contact book the way a
// user would, then checks what reached the stores or the screen. Each test builds its own model or
// ChatScreenRig; widgets and tests meet in the rig's container, so a click is checked through a
// provider and a provider change through a widget. Host callbacks collect snacks and answer for
// the file pickers. Overlay time runs on the rig's virtual clock, while file work happens on other
// threads and has to be waited for. The snapshots are taken at the end of a test, once its state
// is settled.
class TestStyleAndBook : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void hexOnlyWithSixDigits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("changed");
        QTest::newRow("five digits") << "12345" << false;
        QTest::newRow("not hex") << "GGGGGG" << false;
        QTest::newRow("six digits") << "00ff00" << true;
    }
    void hexOnlyWithSixDigits()
    {
        QFETCH(QString, text);
        QFETCH(bool, changed);
        // One colour per letter, all equal, with the middle letter selected: a change that touched
        // a neighbour would show at index 0.
        NickLetterModel model(QStringLiteral("ana"), {0xFFFF0000, 0xFFFF0000, 0xFFFF0000});
        model.select(1);
        QCOMPARE(model.setHex(text), changed);
        // The typed digits carry no alpha, so "00ff00" has to come back opaque as 0xFF00FF00. A
        // refused text leaves the selected letter's old red in place.
        QCOMPARE(model.colours().at(1), changed ? QRgb(0xFF00FF00) : QRgb(0xFFFF0000));
        QCOMPARE(model.colours().at(0), QRgb(0xFFFF0000));
    }

    void gradientNeedsTwoLetters()
    {
        // A gradient runs between the first and the last letter. With one letter there are no two
        // ends, so the call returns false and must leave the colour as it was.
        NickLetterModel one(QStringLiteral("a"), {0xFF112233});
        QVERIFY(!one.gradient());
        QCOMPARE(one.colours(), QList<QRgb>{0xFF112233});
        NickLetterModel three(QStringLiteral("abc"), {0xFF000000, 0xFF123456, 0xFFFFFFFF});
        QVERIFY(three.gradient());
        // Halfway between 0 and 255 is 127.5, which is expected to round up to 128; truncating
        // would give 127. The old middle colour 0x123456 plays no part in the result.
        QCOMPARE(three.colours().at(1), qRgb(128, 128, 128));
        // A preset shorter than the nick starts over: with two colours, letter 2 takes colour 2
        // mod 2 = 0, the first one.
        three.applyPreset(nickLetterPresets().first().second.mid(0, 2));
        QCOMPARE(three.colours().at(2), nickLetterPresets().first().second.at(0));
    }

    // A 500 from the style service keeps the dialog open with the message.
    void refusedLettersSaySo()
    {
        FakeHttpServer server;
        QVERIFY(listenTrusted(server));
        server.setFallback(FakeHttpServer::Response{500, "fallo", "text/plain"});
        Http http;
        VirtualClock clock;
        NickStyleApi api(http, clock, originOf(server));
        QStringList snacks;
        bool saved = false;
        // The callbacks hold references to api, snacks and saved, so those are declared before the
        // dialog and outlive it.
        NickLetterColorsDialog dialog(NickLetterModel(QStringLiteral("ana"), {0xFFFF0000, 0xFF00FF00, 0xFF0000FF}),
                                      [&api](std::optional<QList<quint32>> l) { return api.saveNickLetters(QStringLiteral("ana"), l); },
                                      [&](const QString &t, int) { snacks << t; },
                                      [&](const std::optional<QList<quint32>> &) { saved = true; });
        dialog.show();
        // Waits until the save coroutine has finished, so the checks below see the outcome of the
        // request and not a save still under way.
        QCoro::waitFor(dialog.save(false));
        QCOMPARE(snacks, QStringList{QStringLiteral("No se pudo guardar. Inténtalo de nuevo.")});
        QVERIFY(!saved);
        QVERIFY(dialog.isVisible());
        // The failure path has to clear the saving state too, not just report the error, or the
        // dialog would stay open but still busy.
        QVERIFY(!dialog.isSaving());
        dialog.resize(480, 520);
        QVERIFY(saveWidgetPng(&dialog, QStringLiteral("users/nick_letter_colors.png")));
    }

    void auraOverlayOnlyWhenTheCounterGrowsInAChannel()
    {
        ChatScreenRig rig;
        ChatScreen &screen = rig.openConnected();
        // The watch is set up before the first aura change, because that change is what the
        // overlay is expected to answer.
        watchOwnAura(rig.container);
        rig.state().setCurrentConversation(QStringLiteral("#sala"));
        setNickAura(rig.container, QStringLiteral("heart"));
        OwnAuraOverlay &overlay = OwnAuraOverlay::of(screen);
        QVERIFY(overlay.current());
        // Moves the virtual clock by the full display time, so the overlay ends without a real
        // wait.
        rig.clock.advance(OwnAuraOverlay::showMs);
        rig.settle();
        QVERIFY(!overlay.current());
        // Setting the aura that is already set is no change, so a finished overlay must not come
        // back.
        setNickAura(rig.container, QStringLiteral("heart"));
        QVERIFY(!overlay.current());
        // A name without "#" is a private conversation. The aura goes to "fire", a value not used
        // before, so the silence here comes from the conversation and not from a repeated value.
        rig.state().setCurrentConversation(QStringLiteral("ana"));
        setNickAura(rig.container, QStringLiteral("fire"));
        QVERIFY(!overlay.current());
    }

    // Under reduced motion the aura shows nothing and starts no timer of its
    // own: as many timers as in a private conversation, where no overlay runs.
    void auraOverlayStillUnderReducedMotion()
    {
        struct Outcome {
            bool shown;
            int timersStarted;
        };
        // Each run gets a fresh rig, and timers are counted as a difference around the aura
        // change, so those the screen already runs cancel out.
        auto grow = [](const QString &conversation, bool reduced) {
            ChatScreenRig rig;
            ChatScreen &screen = rig.openConnected();
            watchOwnAura(rig.container);
            reduceMotionProvider(rig.container).set(reduced);
            rig.state().setCurrentConversation(conversation);
            // Settles before the baseline is read; timers started by changing the conversation
            // would otherwise be counted as the aura's.
            rig.settle();
            const int before = rig.clock.activeTimerCount();
            setNickAura(rig.container, QStringLiteral("heart"));
            rig.settle();
            // Looks for the overlay's content and for a particle widget anywhere in the window, as
            // either one would be movement on screen.
            const bool shown = OwnAuraOverlay::of(screen).current() || screen.window()->findChild<FloatingParticles *>();
            return Outcome{shown, rig.clock.activeTimerCount() - before};
        };
        const Outcome still = grow(QStringLiteral("#sala"), true);
        const Outcome inPrivate = grow(QStringLiteral("ana"), false);
        const Outcome moving = grow(QStringLiteral("#sala"), false);
        QVERIFY(!still.shown);
        QVERIFY(!inPrivate.shown);
        QVERIFY(moving.shown);
        // Compared with the private run instead of with zero, since changing the aura may start
        // timers that have nothing to do with the overlay.
        QCOMPARE(still.timersStarted, inPrivate.timersStarted);
        // The control case: it proves that a running overlay does raise the count, without which
        // the equality above could hold for the wrong reason.
        QVERIFY(moving.timersStarted > inPrivate.timersStarted);
    }

    // A tap chooses the tile under the pointer, a tap in a gap nothing; the
    // arrows move between tiles and Enter chooses.
    void auraTilesChooseByPointerAndKeys()
    {
        ChatScreenRig rig;
        rig.openConnected();
        NickAuraTiles tiles(rig.container, 64, 18);
        QVERIFY(tiles.tileCount() > 10);
        // The height is derived from the same width the widget gets, so the tile rectangles used
        // below match the layout being clicked.
        tiles.resize(300, tiles.heightForWidth(300));
        tiles.show();
        auto aura = [&rig] { return notificationSettingsProvider(rig.container).state().nickAura; };
        const QRect fifth = tiles.tileRect(5);
        // Three pixels left of tile 5 lies outside it. The setting may then be neither tile 5 nor
        // its neighbour 4, which rules out a hit test that rounds to the nearest tile.
        QTest::mouseClick(&tiles, Qt::LeftButton, {}, QPoint(fifth.left() - 3, fifth.center().y()));
        const QString before = aura();
        QVERIFY(before != tiles.auraAt(4) && before != tiles.auraAt(5));
        QTest::mouseClick(&tiles, Qt::LeftButton, {}, fifth.center());
        QCOMPARE(aura(), tiles.auraAt(5));
        // The keys carry on from tile 5, the one just clicked: Down goes one row below, Right one
        // tile further, and Return chooses it.
        tiles.setFocus();
        QTest::keyClick(&tiles, Qt::Key_Down);
        QTest::keyClick(&tiles, Qt::Key_Right);
        QTest::keyClick(&tiles, Qt::Key_Return);
        // Asks the hit test which tile lies below, by going down one tile height plus 6 pixels
        // from the centre of tile 5. This avoids assuming a column count; if it finds tile n, the
        // keys must have chosen n + 1.
        const int below = tiles.tileAt(QPoint(fifth.center().x(), fifth.center().y() + fifth.height() + 6));
        QVERIFY(below > 5);
        QCOMPARE(aura(), tiles.auraAt(below + 1));
        // The last tile has to end within the height the widget asks for, or the bottom row would
        // be cut off.
        QVERIFY(tiles.heightForWidth(300) >= tiles.tileRect(tiles.tileCount() - 1).bottom());
    }

    void formatSheetStoresTheIndex()
    {
        ChatScreenRig rig;
        rig.openConnected();
        FormatIrcSheet sheet(rig.container);
        // The stored index is one less than the swatch's position: swatch 6 stores 5.
        sheet.swatches().at(6)->click();
        QCOMPARE(notificationSettingsProvider(rig.container).state().nickColor, std::optional<quint32>(5));
        // Moving a slider saves nothing until it is released.
        sheet.slider(0)->setValue(10);
        QCOMPARE(notificationSettingsProvider(rig.container).state().nickColor, std::optional<quint32>(5));
        sheet.resize(560, 900);
        QVERIFY(saveWidgetPng(&sheet, QStringLiteral("users/format_irc_sheet.png")));
    }

    void addDialogRefusesWhatIsNotANick()
    {
        ChatScreenRig rig;
        rig.openConnected();
        ContactBookScreen book(rig.container, {});
        // The static_cast is not checked at run time, so it relies on showAddContactDialog
        // returning a ContactTextDialog.
        auto *dialog = static_cast<ContactTextDialog *>(book.showAddContactDialog());
        dialog->setText(QStringLiteral("#sala"));
        dialog->confirm();
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->error()->text(), QStringLiteral("Nick no válido"));
        // The same dialog is used again after the refusal. The spaces around the nick are dropped
        // before it is stored.
        dialog->setText(QStringLiteral(" Nick7 "));
        dialog->confirm();
        QCOMPARE(book.shownNicks(), QStringList{QStringLiteral("Nick7")});
        auto *again = static_cast<ContactTextDialog *>(book.showAddContactDialog());
        // Nicks are compared without regard to case, so "nick7" is the contact already there: no
        // second row appears and the first spelling stays.
        again->setText(QStringLiteral("nick7"));
        again->confirm();
        QCOMPARE(book.shownNicks(), QStringList{QStringLiteral("Nick7")});
    }

    void exportWriteFailureSaysSo()
    {
        ChatScreenRig rig;
        rig.openConnected();
        QTemporaryDir dir;
        QStringList snacks;
        QString suggested;
        ContactBookHost host;
        host.snack = [&](const QString &t, int) { snacks << t; };
        // Keeps the proposed name for the check below and answers with a path whose parent folders
        // do not exist, which makes the write fail.
        host.savePath = [&](const QString &s) {
            suggested = s;
            return dir.filePath(QStringLiteral("no/existe/") + s);
        };
        QStringList errors;
        // Failures have a callback of their own, so the test can tell an error from an ordinary
        // snack with the same text.
        host.errorSnack = [&](const QString &t, int) { errors << t; };
        ContactBookScreen book(rig.container, host);
        book.exportContactBook();
        QVERIFY(suggested.startsWith(QStringLiteral("parlavox_libreta_")) && suggested.endsWith(QStringLiteral(".json")));
        // A folder that is not there is not made: the write fails, in the error style (Qt's reason goes to the log).
        QTRY_COMPARE(errors.size(), 1);
        QCOMPARE(errors.first(), QStringLiteral("No se pudo guardar la libreta"));
        QVERIFY(snacks.isEmpty());
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("no"))));

        // Told only once the writer has written: nothing while its thread is held.
        host.savePath = [&](const QString &s) { return dir.filePath(s); };
        ContactBookScreen ok(rig.container, host);
        contactBookProvider(rig.container).addContact(Contact{QStringLiteral("ana")});
        // Keeps the writer's thread busy, so the export queued next cannot be written until
        // release() is called.
        auto held = std::make_unique<HeldWriter>(userFilesWriterProvider(rig.container), dir.filePath(QStringLiteral("retenido")));
        ok.exportContactBook();
        // A snack that must not appear cannot be waited for, so a short fixed time gives a
        // premature one the chance to show up.
        QTest::qWait(50);
        QVERIFY(snacks.isEmpty());
        QVERIFY(!QFile::exists(dir.filePath(suggested)));
        held->release();
        QTRY_COMPARE(snacks, QStringList{QStringLiteral("Libreta exportada (JSON)")});
        QVERIFY(QFile::exists(dir.filePath(suggested)));
        // Still the single error of the first export: the second one added none.
        QCOMPARE(errors.size(), 1);
    }

    // The picked file is read off the window's thread; what it held decides the one snack.
    void importTellsWhatThePickedFileHeld_data()
    {
        // An empty "snack" means that no message may appear, and an empty "file" that the picked
        // path does not exist.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("snack");
        QTest::addColumn<QStringList>("nicks");
        const QByteArray two = R"({"groups": ["amigos"], "contacts": [{"nick": "ana"}, {"nick": "beto"}]})";
        QTest::newRow("two contacts") << "libreta.json" << two << "Importados 2 contactos" << QStringList{"ana", "beto"};
        // Just the start of the message is given, because the parser's own reason follows it; the
        // check below compares with startsWith.
        QTest::newRow("not json") << "libreta.json" << QByteArray("{roto") << "JSON inválido: " << QStringList{};
        QTest::newRow("empty file") << "libreta.json" << QByteArray() << "" << QStringList{};
        QTest::newRow("missing file") << "" << QByteArray() << "" << QStringList{};
    }
    void importTellsWhatThePickedFileHeld()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, snack);
        QFETCH(QStringList, nicks);
        ChatScreenRig rig;
        rig.openConnected();
        QTemporaryDir dir;
        const QString path = dir.filePath(file.isEmpty() ? QStringLiteral("no-existe.json") : file);
        // The QFile closes at the end of this block, which flushes the content to disk before the
        // import reads it.
        if (!file.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QStringList snacks;
        ContactBookHost host;
        host.snack = [&](const QString &t, int) { snacks << t; };
        host.openPath = [&] { return path; };
        ContactBookScreen book(rig.container, host);
        book.importContactBook();
        // Nothing is told inside the click: the answer comes once the read is back.
        QVERIFY(snacks.isEmpty());
        if (snack.isEmpty()) {
            QTest::qWait(100);
            QVERIFY(snacks.isEmpty());
        } else {
            QTRY_COMPARE(snacks.size(), 1);
            QVERIFY2(snacks.first().startsWith(snack), qPrintable(snacks.first()));
        }
        QStringList shown = book.shownNicks();
        // Sorted because the row order is not under test here, just which contacts came in.
        std::sort(shown.begin(), shown.end());
        QCOMPARE(shown, nicks);
    }

    // The row's own menu changes the book: the row goes after the click, not under it.
    void rowMenuChangesTheBookSafely()
    {
        ChatScreenRig rig;
        rig.openConnected();
        ContactBookNotifier &store = contactBookProvider(rig.container);
        store.addGroup(QStringLiteral("amigos"));
        Contact ana{QStringLiteral("ana")};
        ana.group = QStringLiteral("amigos");
        ana.tags = {QStringLiteral("vet")};
        ana.messageCount = 3;
        ana.firstMet = QDateTime(QDate(2025, 3, 5), QTime(9, 0));
        store.addContact(ana);
        store.addContact(Contact{QStringLiteral("beto")});
        ContactBookScreen book(rig.container, {});
        book.resize(520, 420);
        // A QPointer turns null if the screen deletes the menu, where a plain pointer would
        // dangle.
        QPointer<QMenu> menu = book.contactMenu(QStringLiteral("ana"));
        for (QAction *a : menu->actions())
            if (a->text() == u"Marcar favorito") {
                // Triggering changes the book while its menu is still in use, so the loop stops at
                // once and reads no further action.
                a->trigger();
                break;
            }
        // Runs the pending deleteLater calls now, so the checks below meet the book after its old
        // objects are gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(book.shownNicks(), (QStringList{QStringLiteral("ana"), QStringLiteral("beto")}));
        QVERIFY(store.state().find(QStringLiteral("ana"))->isFavorite);
        QVERIFY(saveWidgetPng(&book, QStringLiteral("users/contact_book.png")));
    }

    // A click on a row opens its details, on its "⋮" its menu; Enter opens
    // the details of the current row.
    void rowClicksOpenDetailsOrMenu()
    {
        ChatScreenRig rig;
        rig.openConnected();
        contactBookProvider(rig.container).addContact(Contact{QStringLiteral("ana")});
        contactBookProvider(rig.container).addContact(Contact{QStringLiteral("beto")});
        ContactBookScreen book(rig.container, {});
        book.resize(520, 420);
        book.show();
        auto *view = book.findChild<QListView *>(QStringLiteral("contactRows"));
        QVERIFY(view);
        // Row 1 is "beto", so "ana" in row 0 is what must remain after the deletion.
        const QRect second = view->visualRect(view->model()->index(1, 0));
        // Thirty pixels in from the right edge lands on the "⋮" and not on the part of the row
        // that opens the details.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(second.right() - 30, second.center().y()));
        QPointer<QMenu> menu = book.findChild<QMenu *>(QStringLiteral("contactMenu"));
        QVERIFY(menu);
        QCOMPARE(menu->actions().last()->text(), QStringLiteral("Eliminar"));
        menu->actions().last()->trigger();
        menu->close();
        QCOMPARE(book.shownNicks(), QStringList{QStringLiteral("ana")});
        // The click on the "⋮" must not count as a click on the row as well.
        QVERIFY(!book.findChild<QDialog *>(QStringLiteral("contactDetailsSheet")));
        const QRect first = view->visualRect(view->model()->index(0, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, first.center());
        QPointer<QDialog> details = book.findChild<QDialog *>(QStringLiteral("contactDetailsSheet"));
        QVERIFY(details);
        details->close();
        // The closed sheet has to be really deleted here. If it lingered, the last search would
        // find it and the test would pass even if Enter did nothing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!details);
        view->setFocus();
        // Enter acts on the current row, so one is set explicitly after the deletion changed the
        // rows.
        view->setCurrentIndex(view->model()->index(0, 0));
        QTest::keyClick(view, Qt::Key_Return);
        QVERIFY(book.findChild<QDialog *>(QStringLiteral("contactDetailsSheet")));
    }

    // Under the settings page bar the book shows one bar, the page's, holding
    // the book's actions; with no contacts its text sits centred in the list area.
    void bookUnderThePageBar_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("before");   // what the book held before it emptied
        QTest::newRow("light") << ThemeNames::claro << "";
        QTest::newRow("dark") << ThemeNames::oscuro << "";
        QTest::newRow("a group, no contact") << ThemeNames::claro << "group";
        QTest::newRow("last contact removed") << ThemeNames::oscuro << "contact";
    }
    void bookUnderThePageBar()
    {
        QFETCH(QString, theme);
        QFETCH(QString, before);
        ChatScreenRig rig;
        rig.openConnected();
        ContactBookNotifier &store = contactBookProvider(rig.container);
        if (before == u"group")
            store.addGroup(QStringLiteral("amigos"));
        if (before == u"contact")
            store.addContact(Contact{QStringLiteral("ana")});
        // The look goes back to what it was for the tests after this one.
        struct Restore {
            // Taken when the object is built and put back by its destructor, which also runs when
            // a failed check returns early. Being declared before the page, it is destroyed after
            // it.
            QPalette palette = qApp->palette();
            QString sheet = qApp->styleSheet();
            ~Restore()
            {
                qApp->setStyleSheet(sheet);
                qApp->setPalette(palette);
            }
        } restore;
        const AppTheme palette = *findBuiltInTheme(theme);
        QCoro::waitFor(themeProvider(rig.container).setTheme(palette));
        // Light or dark follows from the background's luminance and not from the theme's name.
        const bool dark = relativeLuminance(palette.background) < 0.5;
        applyToolkitTheme(dark ? buildDarkThemeData(palette, true) : buildLightThemeData(palette, true));
        auto *book = new ContactBookScreen(rig.container, {});
        SettingsSectionPage page(rig.container, QStringLiteral("Libreta social"), QStringLiteral("📇"), nullptr, book);
        page.resize(520, 640);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // The book's own bar still exists but must be hidden, or two bars would be stacked.
        auto *ownBar = book->findChild<QWidget *>(QStringLiteral("contactBookBar"));
        QVERIFY(ownBar && !ownBar->isVisible());
        QStringList tips;
        for (QAbstractButton *a : page.appBar()->actions()) {
            QVERIFY(a->isVisible());
            tips << a->toolTip();
        }
        // The order matters too: the star is taken below as the first action.
        QCOMPARE(tips, (QStringList{"Solo favoritos", "Nuevo grupo", "Añadir contacto", "Más opciones"}));
        if (before == u"contact") {
            QCOMPARE(book->shownNicks(), QStringList{QStringLiteral("ana")});
            // Removed while the page is showing, so the book has to switch from rows to the empty
            // text by itself.
            store.removeContact(QStringLiteral("ana"));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // Moved, the star still drives the book.
        QAbstractButton *star = page.appBar()->actions().constFirst();
        star->click();
        QCOMPARE(star->text(), QStringLiteral("★"));
        // The second click turns the favourites filter off again, so the text checked next belongs
        // to the unfiltered book.
        star->click();
        QCOMPARE(book->emptyText(), QStringLiteral("Aún no tienes contactos.\nToca + para añadir el primero."));

        // Laid out again after the last change.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        // Found by its text and by being visible, since a hidden label could hold the same text.
        QLabel *empty = nullptr;
        for (QLabel *l : book->findChildren<QLabel *>())
            if (l->isVisible() && l->text() == book->emptyText())
                empty = l;
        QVERIFY(empty);
        // The list area: under the search field and the group filter.
        int top = 0;
        for (QWidget *w : book->findChildren<QWidget *>())
            if (w->isVisible() && (qobject_cast<QLineEdit *>(w) || qobject_cast<QPushButton *>(w)))
                top = std::max(top, w->mapTo(book, QPoint(0, w->height())).y());
        // With a book 600 high and top at 96, the area covers rows 96 to 599 and its centre is at
        // 347.
        const QRect area(0, top, book->width(), book->height() - top);
        // Measures the drawn text and not the label: a label can fill the whole area while its
        // text sits at the top.
        const QRect text = QFontMetrics(empty->font())
                               .boundingRect(empty->contentsRect(), int(empty->alignment()), empty->text())
                               .translated(empty->mapTo(book, QPoint(0, 0)));
        QVERIFY2(std::abs(text.center().y() - area.center().y()) <= 8,
                 qPrintable(QStringLiteral("text at %1, list area centre %2").arg(text.center().y()).arg(area.center().y())));
        QVERIFY(std::abs(text.center().x() - area.center().x()) <= 8);
        // Each row gets its own picture; "a group, no contact" becomes "a_group_no_contact".
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_').remove(u',');
        QVERIFY(saveWidgetPng(&page, QStringLiteral("users/contact_book_empty_%1.png").arg(tag)));
    }

    void openPrivateSelectsTheNick()
    {
        ChatScreenRig rig;
        rig.openConnected();
        bool closed = false;
        ContactBookHost host;
        host.close = [&] { closed = true; };
        contactBookProvider(rig.container).addContact(Contact{QStringLiteral("Nick7")});
        ContactBookScreen book(rig.container, host);
        QCOMPARE(book.menuItems(QStringLiteral("Nick7")).first(), QStringLiteral("Añadir nota"));
        book.handleContactAction(QStringLiteral("Nick7"), QStringLiteral("query"));
        // The conversation is keyed in lower case, although the contact is stored as "Nick7".
        QCOMPARE(currentConversationProvider(rig.container).state(), std::optional<QString>(QStringLiteral("nick7")));
        QVERIFY(closed);
        // A stored entry that is not a nick never opens a conversation.
        closed = false;
        // The close callback serves as the sign that a conversation was opened, so it has to stay
        // unused for a channel name.
        book.handleContactAction(QStringLiteral("#canal"), QStringLiteral("query"));
        QVERIFY(!closed);
    }
};

QTEST_MAIN(TestStyleAndBook)
#include "test_style_and_book.moc"
