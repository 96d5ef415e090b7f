/*
 * Drives the settings pages the way a user would, through clicks, typed text and slider moves, and
 * compares what the page shows with the notifier behind it, the stored preferences or the files on
 * disk. Each test builds its own Rig, which supplies the container, preferences, clock, window and
 * overlay it uses. Order matters: stored values go in first, then the notifiers are loaded, and
 * then the page is built, so that the page starts from settled state. Saving happens behind the
 * event loop in many places, which is why stored values are often awaited with the QTRY macros
 * while notifier state is compared at once.
 */
#include "ChatRecords.h"
#include "PagesRig.h"
#include "WidgetSnapshot.h"

#include "screens/chat/HistoryDeletion.h"
#include "settings/MessageDisplaySettings.h"
#include "settings/NotificationSettingsNotifier.h"
#include "settings/pages/AccessibilityPages.h"
#include "settings/pages/AppearancePage.h"
#include "settings/pages/ChatStylePresets.h"
#include "settings/pages/SettingsRows.h"
#include "settings/pages/SettingsScreen.h"
#include "store/ChatHistory.h"
#include "store/ChatHistoryStore.h"
#include "store/MessagesNotifier.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

using namespace pagestest;

namespace {
// Passed to each record built in these tests, so the stored history doesn't depend on when they
// run.
const qint64 kStart = 1'767'225'600'000LL;

// Blocks until both notifiers have finished loading. A test that wants a stored value to be picked
// up has to write it to the preferences before this call.
void loadRecords(AppContainer &c)
{
    QCoro::waitFor(messageDisplayProvider(c).ensureLoaded());
    QCoro::waitFor(notificationSettingsProvider(c).ensureLoaded());
}
} // namespace

// QTest runs the private slots in the order they are declared. A slot whose name ends in _data
// isn't a test: it fills the rows for the slot of the same name, which then runs once per row.
class TestSettingsPages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // ---- "Apariencia"

    void avatarBadgeReadsItsPercent_data()
    {
        // QFETCH must name the same type as the column, so the scales are written as doubles: a
        // plain 1 would not match.
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("badge");
        QTest::newRow("1.0") << 1.0 << "100%";
        QTest::newRow("0.6") << 0.6 << "60%";
        QTest::newRow("1.6") << 1.6 << "160%";
    }

    void avatarBadgeReadsItsPercent()
    {
        QFETCH(double, scale);
        QFETCH(QString, badge);
        Rig rig;
        loadRecords(rig.container);
        // The scale changes before the page is built, so this checks the badge's first reading and
        // not an update.
        messageDisplayProvider(rig.container).setAvatarScale(scale);
        AppearancePage page(rig.container);
        // The rows are reached by position. Comparing the title first makes a reordered page fail
        // here instead of checking another slider's badge.
        SettingsSliderRow *row = page.sliders()[3];
        QCOMPARE(row->title(), QStringLiteral("Tamaño de avatares"));
        QCOMPARE(row->badgeText(), badge);
        // The font size slider still shows its own default in pixels, so the avatar scale hasn't
        // leaked into its neighbour.
        QCOMPARE(page.sliders()[0]->badgeText(), QStringLiteral("15px"));
    }

    // Separates the two effects of a drag: the notifier follows at every step, while the
    // preference is written once, after the slider has been still for kSettleMs.
    void sliderDragPublishesEachStepAndWritesOnce()
    {
        Rig rig;
        loadRecords(rig.container);
        MessageDisplayNotifier &display = messageDisplayProvider(rig.container);
        AppearancePage page(rig.container);
        // The spy starts after loading and building the page, so it counts just the writes the
        // drag causes.
        QSignalSpy writes(&rig.prefs, &Preferences::valueChanged);
        SettingsSliderRow *row = page.sliders()[0];
        // Sixty moves take the requested value from 10 to 10 + 59/3, about 29.67. The state is
        // compared with row->value() and not with the requested number, so the row is free to
        // round it.
        for (int step = 0; step < 60; ++step) {
            row->moveTo(10 + step / 3.0);
            QCOMPARE(display.state().channelFontSize, row->value());
            // The rig's clock moves 20 ms after each step, 1200 ms in all. The count of 0 below
            // needs kSettleMs to be longer than the 20 ms that follow the last move.
            rig.clock.advance(20);
        }
        // Lets work that is already due run first, so that a count of 0 means no write was made
        // and not that one was still queued.
        QCoreApplication::processEvents();
        QCOMPARE(writes.count(), 0);
        rig.clock.advance(SettingsSliderRow::kSettleMs);
        QTRY_COMPARE(writes.count(), 1);
        QCOMPARE(writes.first().first().toString(), QStringLiteral("message_channel_font_size"));
        // The single write carries the last position of the drag, not an earlier step.
        QCOMPARE(rig.prefs.getDouble(QStringLiteral("message_channel_font_size"), 0), row->value());
    }

    void avatarShapeOptions_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("square");
        QTest::newRow("circle") << "circle" << false;
        QTest::newRow("rounded") << "rounded" << true;
        // A stored shape that isn't known falls back to the round option.
        QTest::newRow("other") << "hexagon" << false;
    }

    void avatarShapeOptions()
    {
        QFETCH(QString, stored);
        QFETCH(bool, square);
        Rig rig;
        // Stored before loadRecords, because the load is what brings the value to the page.
        rig.prefs.setString(QStringLiteral("avatar_shape"), stored);
        loadRecords(rig.container);
        AppearancePage page(rig.container);
        QCOMPARE(page.squareOption()->isSelected(), square);
        QCOMPARE(page.roundOption()->isSelected(), !square);
        // In the "rounded" row this clicks the option that is already selected, which must stay
        // selected and not toggle off. In the "other" row the click replaces the unknown value.
        page.squareOption()->click();
        QTRY_COMPARE(rig.prefs.getString(QStringLiteral("avatar_shape")), QStringLiteral("rounded"));
        QVERIFY(page.squareOption()->isSelected() && !page.roundOption()->isSelected());
    }

    void unknownPresetMarksNone()
    {
        Rig rig;
        rig.prefs.setString(QStringLiteral("notification_chat_style_preset_v1"), QStringLiteral("inventado"));
        loadRecords(rig.container);
        AppearancePage page(rig.container);
        QCOMPARE(page.presetBoxes().size(), 16);
        // With an unknown stored id no box is marked, not even the default one, and the marked id
        // is an empty string.
        QCOMPARE(page.markedPreset(), QString());
        QCOMPARE(chatStylePresets()[6].id, QStringLiteral("ocean"));
        QCOMPARE(chatStylePresets()[6].label, QStringLiteral("Ocean"));
        QVERIFY(!chatStyleOverride(QStringLiteral("inventado")));
        // "default" gives no override just like an unknown id, so an empty result doesn't tell the
        // two apart.
        QVERIFY(!chatStyleOverride(QStringLiteral("default")));
        const std::optional<ChatStyleOverride> matrix = chatStyleOverride(QStringLiteral("matrix"));
        QVERIFY(matrix);
        QCOMPARE(matrix->nickColour, 0xFF00FF41u);
        QCOMPARE(matrix->timestampColour, 0xFF006619u);
        // The font family is itself optional, so the expected value is wrapped to give both sides
        // of QCOMPARE the same type.
        QCOMPARE(matrix->fontFamily, std::optional<QString>(QStringLiteral("monospace")));
    }

    void presetAndPositionsSurviveARestart()
    {
        // Declared outside the inner block so that the folder with the shared file outlives the
        // first rig and is still there for the second.
        TestEnv env;
        const QString file = env.path(QStringLiteral("shared.ini"));
        {
            Rig rig(ThemeNames::claro, file);
            loadRecords(rig.container);
            AppearancePage page(rig.container);
            page.presetBoxes()[3]->click();   // "fuego"
            page.avatarPosition()->dropdown()->setCurrentIndex(2);
            // Setting a combo box's index from code doesn't emit activated, which is kept for the
            // user's choice. The signal is sent by hand to stand for that choice.
            Q_EMIT page.avatarPosition()->dropdown()->activated(2);
            page.timestampPosition()->dropdown()->setCurrentIndex(2);
            Q_EMIT page.timestampPosition()->dropdown()->activated(2);
            QCOMPARE(page.markedPreset(), QStringLiteral("fuego"));
            QCOMPARE(page.avatarPosition()->currentLabel(), QStringLiteral("Oculto"));
            QCOMPARE(page.timestampPosition()->currentLabel(), QStringLiteral("Después del mensaje"));
            // The wait lets the saves reach the preferences, and the flush then puts them in the
            // file. Without both, the second rig could open the file before the choices are in it.
            QTest::qWait(50);
            QVERIFY(preferencesProvider(rig.container).waitForFlush());
        }
        Rig again(ThemeNames::claro, file);
        loadRecords(again.container);
        AppearancePage page(again.container);
        QCOMPARE(page.markedPreset(), QStringLiteral("fuego"));
        QCOMPARE(page.avatarPosition()->currentLabel(), QStringLiteral("Oculto"));
        QCOMPARE(page.timestampPosition()->currentLabel(), QStringLiteral("Después del mensaje"));
    }

    // ---- "Accesibilidad"

    void oneLevelButtonIsMarked()
    {
        Rig rig;
        QCoro::waitFor(textScaleLevelProvider(rig.container).ensureLoaded());
        AccessibilityPage page(rig.container);
        // Returns the labels of all checked buttons, so the comparisons fail when two are marked
        // or none is, not just when the wrong one is.
        auto marked = [&] {
            QStringList out;
            for (QPushButton *b : page.levelButtons())
                if (b->isChecked())
                    out << b->text();
            return out;
        };
        QCOMPARE(marked(), QStringList{QStringLiteral("Normal")});
        page.levelButtons()[3]->click();
        QCOMPARE(marked(), QStringList{QStringLiteral("Muy grande")});
        QCOMPARE(textScaleLevelProvider(rig.container).state(), 3);
        page.reduceMotion()->switchBox()->click();
        // Compared with the notifier's state instead of a fixed value, so the test doesn't depend
        // on which way the switch starts.
        QTRY_VERIFY(rig.prefs.getBool(QStringLiteral("reduce_motion"), false) == reduceMotionProvider(rig.container).state());
    }

    // ---- "Respuestas rápidas"

    void enterAddsEachTimeAndKeepsTheText()
    {
        Rig rig;
        QCoro::waitFor(quickRepliesProvider(rig.container).ensureLoaded());
        QuickRepliesPage page(rig.container);
        QCOMPARE(page.shownPhrases(), QStringList());
        page.entryField()->setText(QStringLiteral("  Hola a todos "));
        QTest::keyClick(page.entryField(), Qt::Key_Return);
        // The second Return finds the field unchanged, since adding doesn't clear it. The same
        // phrase is therefore added twice, trimmed both times, while the field keeps its spaces.
        QTest::keyClick(page.entryField(), Qt::Key_Return);
        QCOMPARE(page.entryField()->text(), QStringLiteral("  Hola a todos "));
        QCOMPARE(page.shownPhrases(), (QStringList{"Hola a todos", "Hola a todos"}));
        // Removing the first of two equal phrases must leave the other, so a removal that dropped
        // each match by its text would fail here.
        page.removeButtons()[0]->click();
        QCOMPARE(quickRepliesProvider(rig.container).state(), QStringList{QStringLiteral("Hola a todos")});
    }

    void dialogKeepsOpenOnBlanks()
    {
        Rig rig;
        QCoro::waitFor(quickRepliesProvider(rig.container).ensureLoaded());
        QuickRepliesPage page(rig.container);
        // The QPointer turns null when the dialog is deleted, which is how the test tells a closed
        // dialog from one that stays open.
        QPointer<QuickReplyDialog> dialog = page.openDialog();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Nueva respuesta rápida"));
        QCOMPARE(dialog->field()->placeholderText(), QStringLiteral("Ej: ¡Hola!"));
        // Three spaces trim to nothing, so the click must neither add a phrase nor close the
        // dialog.
        dialog->field()->setText(QStringLiteral("   "));
        dialog->addButton()->click();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(quickRepliesProvider(rig.container).state(), QStringList());
        dialog->field()->setText(QStringLiteral(" ¡Buenas! "));
        dialog->addButton()->click();
        QTRY_VERIFY(!dialog);
        QCOMPARE(quickRepliesProvider(rig.container).state(), QStringList{QStringLiteral("¡Buenas!")});
    }

    // ---- "Historial de Mensajes"

    void deleteAllRemovesEveryPartitionsPrivates()
    {
        Rig rig;
        ChatHistoryStore &store = chatHistoryStoreProvider(rig.container);
        const QStringList servers = {"irc.parlavox.net", "mi.servidor.org", "unknown"};
        for (const QString &server : servers) {
            store.append(record("#sala", "canal", kStart), server);
            store.append(record("bea", "privado", kStart), server);
        }
        // The flush puts the appended records in their files. The existence checks need it.
        store.flushDirty();
        // The open conversation list is separate from the stored files, and the deletion has to
        // drop the private message from it as well.
        messagesNotifierProvider(rig.container).setMessages({record("#sala", "canal", kStart), record("bea", "hola", kStart)});
        // Builds the path from the same key and file name functions as the history code, so the
        // test holds no file names of its own.
        auto file = [&](const QString &server, const QString &target) {
            return store.directory() + u'/' + historyFileName(historyKey(server, target));
        };
        // Shows that the path is right before the deletion. Otherwise a wrong path would make the
        // later absence check pass by itself.
        QVERIFY(QFile::exists(file("unknown", "bea")));
        HistoryPage *page = openPage<HistoryPage>(rig, "Historial de Mensajes");
        QVERIFY(page);
        QPointer<HistoryDeletionDialog> dialog = page->askDeleteAll();
        QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Borrar Todo"));
        dialog->confirmButton()->click();
        QTRY_VERIFY(!dialog);
        for (const QString &server : servers) {
            QVERIFY2(!QFile::exists(file(server, "bea")), qPrintable(server));
            QVERIFY(QFile::exists(file(server, "#sala")));
        }
        QCOMPARE(texts(messagesNotifierProvider(rig.container).state()), QStringList{"canal"});
        QCOMPARE(rig.snackText(), QStringLiteral("Todo el historial de privados ha sido eliminado correctamente"));
        QCOMPARE(rig.overlay->currentSnackBar()->kind(), SnackBar::Kind::Success);
        QVERIFY(saveWidgetPng(rig.window.get(), QStringLiteral("settings/history_claro.png")));
    }

    void unremovableFileGivesTheRedSnackBar()
    {
        Rig rig;
        ChatHistoryStore &store = chatHistoryStoreProvider(rig.container);
        store.append(record("bea", "privado", kStart), "irc.parlavox.net");
        store.flushDirty();
        const QString dir = store.directory();
        // Read-only for a normal user; for root (who ignores the mode) a
        // folder in the place of a private file blocks its removal too.
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
        store.append(record("ana", "sin escribir", kStart), "irc.parlavox.net");
        // The inner folder makes the blocking folder non-empty, and a plain removal fails on that
        // even for root. For a normal user the parent is already read-only, so the file written
        // earlier is what can't be removed.
        QDir().mkpath(dir + u'/' + historyFileName(historyKey("irc.parlavox.net", "ana")) + QStringLiteral("/dentro"));
        HistoryPage *page = openPage<HistoryPage>(rig, "Historial de Mensajes");
        QPointer<HistoryDeletionDialog> dialog = page->askDeleteAll();
        dialog->confirmButton()->click();
        QTRY_VERIFY(!dialog);
        // Write permission comes back before the comparisons, because a failing QCOMPARE leaves
        // the function at once and the folder would stay read-only and hard to clean up.
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(rig.overlay->currentSnackBar()->kind(), SnackBar::Kind::Error);
        QVERIFY2(rig.snackText().startsWith(QStringLiteral("Error al borrar historial: no se pudieron")),
                 qPrintable(rig.snackText()));
    }

    // ---- pictures

    void snapshots_data() { addThemeRows(); }

    void snapshots()
    {
        QFETCH(QString, theme);
        Rig rig(theme);
        const QString slug = theme.toLower();
        // Gives the quick replies page a phrase to show in its picture.
        quickRepliesProvider(rig.container).add(QStringLiteral("¡Hola a todos!"));
        for (const QString &row : {QStringLiteral("Apariencia"), QStringLiteral("Accesibilidad"),
                                   QStringLiteral("Respuestas rápidas"), QStringLiteral("Historial de Mensajes"),
                                   QStringLiteral("Imágenes de Fondo por Canal"), QStringLiteral("Backup y Restauración"),
                                   QStringLiteral("Cache"), QStringLiteral("Avatares y Estado"),
                                   QStringLiteral("Privacidad"), QStringLiteral("Gestión de Robots")}) {
            SettingsScreen *hub = openSettingsScreen(rig.container, rig.navigator->top());
            hub->row(row)->click();
            // Spaces become underscores and accents stay: "Respuestas rápidas" gives
            // "respuestas_rápidas", followed by the theme's slug.
            const QString name = row.toLower().replace(u' ', u'_');
            QVERIFY(saveWidgetPng(rig.window.get(), QStringLiteral("settings/page_%1_%2.png").arg(name, slug)));
        }
    }
};

// Supplies main with an application object. The .moc include after it is needed because a class
// with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestSettingsPages)
#include "test_settings_pages.moc"
