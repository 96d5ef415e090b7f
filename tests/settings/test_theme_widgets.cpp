/*
 * Drives the theme picker, mode selector, dropdown and palette editor as live widgets and checks
 * them against the notifier's state, the preference file and painted pixels. Each test builds its
 * own TestEnv for files and a Fixture for the container, and several wait for the stored theme to
 * load before touching a widget. Channel metadata sent through the fixture lays a festive palette
 * over the stored theme or lifts it again. State is often compared at once while preference
 * writes, repaints and dialog deletion are polled, because those finish on the event loop.
 */
#include "app/ChatApp.h"
#include "core/AppContainer.h"
#include "core/Preferences.h"
#include "settings/SeasonalTheme.h"
#include "settings/SmallPreferences.h"
#include "settings/ThemeEditor.h"
#include "settings/ThemeNotifier.h"
#include "settings/ThemePicker.h"
#include "settings/ThemeSwatch.h"
#include "settings/ThemeToolkit.h"

#include "TestEnv.h"
#include "WidgetSnapshot.h"

#include <QApplication>
#include <QAbstractButton>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>

#include <QCoro/QCoroTask>

namespace {

// Dereferences the lookup without a check, so the name must be one findBuiltInTheme knows. The
// result is a copy, which lets a test alter it without touching the built-in list.
AppTheme builtIn(const char *name) { return *findBuiltInTheme(QString::fromUtf8(name)); }

// One application's worth of theme state, with a root window when asked.
struct Fixture {
    // The container owns all three objects; prefs and metadata are borrowed pointers to them and
    // must not be deleted here.
    explicit Fixture(const QString &file)
    {
        prefs = &container.set<Preferences>("preferences", std::make_unique<Preferences>(file));
        metadata = &container.set<ChannelMetadataSource>("channelMetadataSource", std::make_unique<ChannelMetadataStore>());
        // A fixed light desktop keeps the results independent of the machine's own appearance
        // setting. One test casts this object back to switch it to dark.
        container.set<PlatformAppearance>("platformAppearance", std::make_unique<FixedPlatformAppearance>(false));
    }
    ~Fixture()
    {
        // The destructor body runs before the members are destroyed, so the window goes while the
        // container it was given still exists. In a test that never called root() the pointer is
        // null and the delete does nothing.
        delete window;
        // The style sheet belongs to the one QApplication shared by the whole run, so it is
        // emptied to keep a theme from leaking into the next test.
        qApp->setStyleSheet(QString());
    }
    ThemeNotifier &theme() { return themeProvider(container); }
    // Takes the festive id rather than the palette's name: "reyes" brings up "Reyes Magos". An
    // empty id ends the festive palette.
    void announce(const QString &id)
    {
        metadata->setMetadata(QStringLiteral("#parlavox"), QStringLiteral("parlavox.theme"), id);
    }
    // Built on the first call and returned again by later ones, so a test can set up theme state
    // before the window exists.
    ChatApp &root()
    {
        if (!window) {
            window = new ChatApp(container);
            window->resize(900, 600);
            window->show();
            // QVERIFY can't be used here because it expands to a plain return, which a function
            // returning a reference doesn't allow. A warning is logged instead and the test goes
            // on.
            if (!QTest::qWaitForWindowExposed(window))
                qWarning("root window not exposed");
        }
        return *window;
    }

    AppContainer container;
    Preferences *prefs = nullptr;
    ChannelMetadataStore *metadata = nullptr;
    ChatApp *window = nullptr;
};

// Adds up the red, green and blue differences and ignores alpha. For example, 0xFF141312 against
// 0xFF121212 gives 2 + 1 + 0 = 3, which passes a tolerance of 6.
bool nearColour(QRgb pixel, QRgb wanted, int tolerance = 40)
{
    return std::abs(qRed(pixel) - qRed(wanted)) + std::abs(qGreen(pixel) - qGreen(wanted)) +
               std::abs(qBlue(pixel) - qBlue(wanted)) <=
           tolerance;
}

// Rows of the picker whose painted area shows the green check mark.
QList<int> rowsWithCheckMark(ThemePickerDialog &dialog)
{
    QListWidget *list = dialog.list();
    QList<int> rows;
    for (int row = 0; row < list->count(); ++row) {
        // Grabbing a row needs it inside the viewport, so each row is scrolled into view first.
        // Its rectangle is read after that, since scrolling moves it.
        list->scrollToItem(list->item(row));
        QApplication::processEvents();
        const QRect rect = list->visualItemRect(list->item(row));
        // visualItemRect gives viewport coordinates, so the grab is made on the viewport and not
        // on the list itself.
        const QImage image = list->viewport()->grab(rect).toImage();
        bool green = false;
        // One pixel close to the green is enough; both loops stop as soon as it is found.
        for (int y = 0; y < image.height() && !green; ++y) {
            for (int x = image.width() / 2; x < image.width() && !green; ++x)
                green = nearColour(image.pixel(x, y), qRgb(0x4C, 0xAF, 0x50), 30);
        }
        if (green)
            rows << row;
    }
    return rows;
}

// Pixels near `colour` in the right half of a row, where only the name's end
// and the check mark are drawn.
int pixelsNearInRightHalf(ThemePickerDialog &dialog, int row, QRgb colour)
{
    QListWidget *list = dialog.list();
    list->scrollToItem(list->item(row));
    QApplication::processEvents();
    const QImage image = list->viewport()->grab(list->visualItemRect(list->item(row))).toImage();
    // Unlike rowsWithCheckMark this doesn't stop at the first hit, so a result of 0 means no pixel
    // of the right half comes close to the colour.
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = image.width() / 2; x < image.width(); ++x)
            count += nearColour(image.pixel(x, y), colour, 30) ? 1 : 0;
    }
    return count;
}

// Samples a point just inside the bottom right corner, where the callers expect bare theme
// background. The offset is taken from the image's own size, so it stays inside the picture on
// scaled displays too.
QRgb windowPixel(QWidget &window)
{
    const QImage image = window.grab().toImage();
    return image.pixel(image.width() - 4, image.height() - 4);
}

} // namespace

// Qt Test runs each private slot as a test of its own, and a slot whose name ends in _data
// supplies the rows for the slot it is named after.
class TestThemeWidgets : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pickerListsPickableThemesAndMarksTheCurrentOne()
    {
        TestEnv env;
        Fixture f(env.path(QStringLiteral("prefs.ini")));
        // The stored theme arrives through the event loop after the notifier is created, so the
        // test waits before it relies on the state.
        QTRY_VERIFY(f.theme().isLoaded());
        // The QPointer turns null when the dialog is destroyed, which is how the end of the test
        // sees that it closed.
        QPointer<ThemePickerDialog> dialog = showThemePicker(f.container, &f.root());
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Seleccionar Tema"));
        QCOMPARE(dialog->list()->count(), 24);
        const QList<AppTheme> pickable = builtInThemeList();
        for (int row = 0; row < 24; ++row) {
            // themes() must run parallel to the list rows and keep the built-in order, as the
            // fixed row numbers below depend on both.
            QCOMPARE(dialog->themes().at(row).name, pickable.at(row).name);
            // With an empty preference file the theme is "Oscuro", so that row must be marked and
            // the others not.
            QCOMPARE(dialog->isMarked(row), pickable.at(row).name == QStringLiteral("Oscuro"));
        }
        // Counting from 0, row 4 is "Oscuro". The state is checked here and the painted tick just
        // after, since either could be right without the other.
        QCOMPARE(dialog->selectedRow(), 4);
        QCOMPARE(rowsWithCheckMark(*dialog), QList<int>{4});
        // The tick is a line only: the swatch's accent doesn't fill its corner.
        QCOMPARE(pixelsNearInRightHalf(*dialog, 4, builtIn("Oscuro").accent), 0);

        // A tap on "Azul" applies it and closes the dialog.
        QListWidget *list = dialog->list();
        list->scrollToItem(list->item(7));
        QApplication::processEvents();
        // An item view takes mouse input through its viewport, and the row's rectangle is in the
        // same coordinates, so the click is sent there.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(7)).center());
        QTRY_VERIFY(!dialog);
        QCOMPARE(f.theme().state(), builtIn("Azul"));
        // The notifier already holds the new theme at this point, while the preference is polled
        // because its write may finish later.
        QTRY_COMPARE(f.prefs->getString(QStringLiteral("appTheme")), QStringLiteral("Azul"));
    }

    void festivePaletteMarksNothing()
    {
        TestEnv env;
        Fixture f(env.path(QStringLiteral("prefs.ini")));
        QTRY_VERIFY(f.theme().isLoaded());
        // The selector and the dropdown are built before the announcement, so they have to follow
        // a change. The picker opens after it and has to read the right state from the start.
        ThemeModeSelector *selector = themeModeSelector(f.container, Qt::white, &f.root());
        ThemeDropdown dropdown(f.container);
        f.announce(QStringLiteral("navidad"));
        QTRY_COMPARE(f.theme().state().name, QStringLiteral("Navidad"));
        QPointer<ThemePickerDialog> dialog = showThemePicker(f.container, &f.root());
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // -1 stands for no selection: "Navidad" isn't among the rows, and the theme stored
        // underneath must not be marked in its place.
        QCOMPARE(dialog->selectedRow(), -1);
        for (int row = 0; row < dialog->list()->count(); ++row)
            QVERIFY(!dialog->isMarked(row));
        QCOMPARE(rowsWithCheckMark(*dialog), QList<int>{});
        // Nor does a focus ring on the first row suggest a choice.
        QVERIFY(dialog->focusWidget() != dialog->list());
        // "Navidad" is none of the selector's light, dark and system modes, so the palette icon
        // shows.
        QCOMPARE(selector->currentIconKind(), ThemeIconKind::Palette);
        QCOMPARE(dropdown.currentIndex(), -1);
        dialog->reject();
    }

    void festiveSwitchReflectsAndWritesTheStoredValue()
    {
        TestEnv env;
        const QString file = env.path(QStringLiteral("prefs.ini"));
        {
            // The inner scope matters: QSettings writes its values out when destroyed, so the file
            // is complete before the fixture opens it.
            QSettings stored(file, QSettings::IniFormat);
            stored.setValue(QStringLiteral("festive_themes_enabled"), false);
        }
        Fixture f(file);
        FestiveThemesEnabledNotifier &festive = festiveThemesEnabledProvider(f.container);
        // The stored false has to be loaded before the dialog opens, or the switch could be built
        // from a value that isn't the stored one.
        QTRY_COMPARE(festive.state(), false);
        QPointer<ThemePickerDialog> dialog = showThemePicker(f.container, &f.root());
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QAbstractButton *toggle = dialog->festiveSwitch();
        QCOMPARE(toggle->text(), QStringLiteral("Temas festivos de la red"));
        QVERIFY(!toggle->isChecked());
        toggle->click();
        QCOMPARE(festive.state(), true);
        // readBool returns an optional, so the comparison also tells a stored value from a missing
        // key. The second click below must write an explicit false and not just remove the entry.
        QTRY_COMPARE(f.prefs->readBool(QStringLiteral("festive_themes_enabled")), std::optional<bool>(true));
        toggle->click();
        QTRY_COMPARE(f.prefs->readBool(QStringLiteral("festive_themes_enabled")), std::optional<bool>(false));
        dialog->reject();
    }

    void modeSelectorEntries()
    {
        TestEnv env;
        Fixture f(env.path(QStringLiteral("prefs.ini")));
        ThemeModeSelector *selector = themeModeSelector(f.container, Qt::white, &f.root());
        QCOMPARE(selector->toolTip(), QStringLiteral("Tema: Claro / Oscuro / Sistema"));
        QStringList labels, values;
        int dividers = 0;
        for (QAction *action : selector->modeMenu()->actions()) {
            // A separator has no value or icon to check, so it adds only a dash to the labels.
            // That is why five labels stand against four values.
            if (action->isSeparator()) {
                ++dividers;
                labels << QStringLiteral("—");
                continue;
            }
            labels << action->text();
            values << action->data().toString();
            QVERIFY(!action->icon().isNull());
        }
        QCOMPARE(labels, (QStringList{"Claro", "Oscuro", "Sistema", "—", "Todos los temas…"}));
        QCOMPARE(values, (QStringList{"light", "dark", "system", "all"}));
        QCOMPARE(dividers, 1);
    }

    // Each row gives the menu entry's stored value, the built-in theme it must apply and the icon
    // expected afterwards. The icon travels as an int and is compared as one.
    void modeSelectorApplies_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<int>("icon");
        QTest::newRow("light") << "light" << "Claro" << int(ThemeIconKind::LightMode);
        QTest::newRow("dark") << "dark" << "Oscuro" << int(ThemeIconKind::DarkMode);
        QTest::newRow("system") << "system" << "Sistema" << int(ThemeIconKind::AutoBrightness);
    }

    void modeSelectorApplies()
    {
        QFETCH(QString, value);
        QFETCH(QString, theme);
        QFETCH(int, icon);
        TestEnv env;
        Fixture f(env.path(QStringLiteral("prefs.ini")));
        QTRY_VERIFY(f.theme().isLoaded());
        ThemeModeSelector *selector = themeModeSelector(f.container, Qt::white, &f.root());
        // Picked while a festive palette shows: the pick clears it.
        f.announce(QStringLiteral("verano"));
        QTRY_COMPARE(f.theme().state().name, QStringLiteral("Verano"));
        QAction *entry = nullptr;
        // Entries are matched by their data and not their label, so this test doesn't depend on
        // the menu's wording.
        for (QAction *action : selector->modeMenu()->actions()) {
            if (action->data().toString() == value)
                entry = action;
        }
        // Stops the test if no entry carries the value, since trigger() below would otherwise be
        // called on a null pointer.
        QVERIFY(entry);
        entry->trigger();
        QCOMPARE(f.theme().state(), *findBuiltInTheme(theme));
        // The override itself must be gone and not merely covered, or the festive palette could
        // come back over the user's pick.
        QCOMPARE(f.theme().festiveOverride(), std::nullopt);
        QCOMPARE(int(selector->currentIconKind()), icon);
        QTRY_COMPARE(f.prefs->getString(QStringLiteral("appTheme")), theme);
    }

    void modeSelectorOpensThePicker()
    {
        TestEnv env;
        Fixture f(env.path(QStringLiteral("prefs.ini")));
        ThemeModeSelector *selector = themeModeSelector(f.container, Qt::white, &f.root());
        // The spy has to be connected before choose(), because the signal is sent during that
        // call.
        QSignalSpy opened(selector, &ThemeModeSelector::pickerOpened);
        selector->choose(QStringLiteral("all"));
        QCOMPARE(opened.count(), 1);
        // The signal's first argument carries the dialog, which gives the test a handle on a
        // window it didn't open itself.
        QPointer<ThemePickerDialog> dialog = opened.first().first().value<ThemePickerDialog *>();
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // "all" only opens the picker; the theme stays as it was until a row is chosen.
        QCOMPARE(f.theme().state().name, QStringLiteral("Oscuro"));
        dialog->reject();
        // Unknown values do nothing.
        selector->choose(QStringLiteral("sepia"));
        QCOMPARE(f.theme().state().name, QStringLiteral("Oscuro"));
    }

    void dropdownToleratesAnUnknownName()
    {
        TestEnv env;
        const QString file = env.path(QStringLiteral("prefs.ini"));
        // Starts from "Oscuro" and changes one colour, then takes a name no built-in theme has, so
        // the dropdown can't find an entry for it.
        AppTheme custom = builtIn("Oscuro").copyWith({.primary = 0xFF112233});
        custom.name = QStringLiteral("Mi tema");
        {
            QSettings stored(file, QSettings::IniFormat);
            // "Personalizado" in appTheme sends the notifier to the palette stored as JSON under
            // customTheme. The state then carries that palette's own name, "Mi tema".
            stored.setValue(QStringLiteral("appTheme"), QStringLiteral("Personalizado"));
            stored.setValue(QStringLiteral("customTheme"),
                            QString::fromUtf8(QJsonDocument(custom.toJson()).toJson(QJsonDocument::Compact)));
        }
        Fixture f(file);
        ThemeDropdown dropdown(f.container);
        QCOMPARE(dropdown.count(), 24);
        // Checked without waiting: the load hasn't finished yet, so the dropdown still shows the
        // starting theme. The change to the unknown name happens while it is alive.
        QCOMPARE(dropdown.currentText(), QStringLiteral("Oscuro"));
        QTRY_COMPARE(f.theme().state().name, QStringLiteral("Mi tema"));
        QCOMPARE(dropdown.currentIndex(), -1);
        // An empty name must be ignored and not treated as a choice.
        dropdown.onThemeDropdownChanged(QString());
        QCOMPARE(f.theme().state().name, QStringLiteral("Mi tema"));
        // Hidden themes are not offered, so their names do nothing either.
        dropdown.onThemeDropdownChanged(QStringLiteral("Canal Sur"));
        QCOMPARE(f.theme().state().name, QStringLiteral("Mi tema"));
        dropdown.onThemeDropdownChanged(QStringLiteral("Verde"));
        QCOMPARE(f.theme().state(), builtIn("Verde"));
        QCOMPARE(dropdown.currentText(), QStringLiteral("Verde"));
        const ThemeDropdownItem item = themeDropdownItem(builtIn("Rosa"));
        QCOMPARE(item.value, QStringLiteral("Rosa"));
        // Pixel (8, 8) lies in the middle of the 16 by 16 icon, well inside the swatch, where the
        // theme's primary colour must appear exactly.
        QCOMPARE(item.icon.pixmap(16, 16).toImage().pixelColor(8, 8).rgba(), builtIn("Rosa").primary);
    }

    // Valid input is stored and shown again as lower-case #rrggbb, with or without the leading #
    // when typed. Input that isn't a colour stays in the field as typed and leaves the palette
    // alone.
    void editorHexField_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<quint32>("colour"); // 0 with `changes` false: unchanged
        QTest::addColumn<bool>("changes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("#rrggbb") << int(ThemeColourRole::Primary) << "#00FF00" << 0xFF00FF00u << true << "#00ff00";
        QTest::newRow("rrggbb") << int(ThemeColourRole::Accent) << "00ff00" << 0xFF00FF00u << true << "#00ff00";
        // Eight digits carry alpha first. The palette keeps 0x80FF0000, while the field shows only
        // "#ff0000" because its format has no alpha.
        QTest::newRow("aarrggbb") << int(ThemeColourRole::Surface) << "80FF0000" << 0x80FF0000u << true << "#ff0000";
        // Three digits are not expanded as a short form; they count as unfinished input.
        QTest::newRow("too short") << int(ThemeColourRole::Error) << "#FFF" << 0u << false << "#FFF";
        QTest::newRow("not hex") << int(ThemeColourRole::TextPrimary) << "#zz0000" << 0u << false << "#zz0000";
    }

    void editorHexField()
    {
        QFETCH(int, role);
        QFETCH(QString, typed);
        QFETCH(quint32, colour);
        QFETCH(bool, changes);
        QFETCH(QString, shown);
        TestEnv env;
        Fixture f(env.path(QStringLiteral("prefs.ini")));
        QTRY_VERIFY(f.theme().isLoaded());
        QPointer<CustomThemeEditorDialog> editor = showCustomThemeEditor(f.container, &f.root());
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        const auto r = ThemeColourRole(role);
        const Argb before = builtIn("Oscuro").colour(r);
        QCOMPARE(editor->hexField(r)->text(), formatHexColour(before));
        // Selecting the old text makes the first key replace it; otherwise the typed digits would
        // be added to the existing colour.
        editor->hexField(r)->selectAll();
        // Keys arrive one at a time, so "80FF0000" passes through "80FF00", itself a valid
        // six-digit colour. The checks below look at the result after the last key.
        QTest::keyClicks(editor->hexField(r), typed);
        const Argb expected = changes ? colour : before;
        QCOMPARE(editor->workingCopy().colour(r), expected);
        QCOMPARE(editor->swatch(r)->colour(), expected);
        QCOMPARE(editor->hexField(r)->text(), shown);
        // Editing a colour doesn't rename the copy, which lets the picker find the source theme
        // later.
        QCOMPARE(editor->workingCopy().name, QStringLiteral("Oscuro"));
        // Nothing is stored until "Guardar".
        editor->cancelButton()->click();
        QTRY_VERIFY(!editor);
        QCOMPARE(f.theme().state(), builtIn("Oscuro"));
        // The key must be absent altogether, which shows that cancelling wrote nothing, not even
        // an unchanged palette.
        QVERIFY(!f.prefs->contains(QStringLiteral("customTheme")));
    }

    void editorSavesAPaletteTheWindowThenUses()
    {
        TestEnv env;
        const QString file = env.path(QStringLiteral("prefs.ini"));
        Fixture f(file);
        QTRY_VERIFY(f.theme().isLoaded());
        ChatApp &root = f.root();
        // Waits until the window has painted the background of "Oscuro", so that the colour seen
        // after saving is a real change.
        QTRY_VERIFY(nearColour(windowPixel(root), 0xFF121212, 6));
        QPointer<CustomThemeEditorDialog> editor = showCustomThemeEditor(f.container, &root);
        QVERIFY(QTest::qWaitForWindowExposed(editor));

        // The transparent swatch for "Surface", a typed colour for "Background".
        QSignalSpy pickerOpened(editor, &CustomThemeEditorDialog::colourPickerOpened);
        QTest::mouseClick(editor->swatch(ThemeColourRole::Surface), Qt::LeftButton);
        QCOMPARE(pickerOpened.count(), 1);
        QPointer<ThemeColourPickerDialog> picker =
            qobject_cast<ThemeColourPickerDialog *>(pickerOpened.first().first().value<QDialog *>());
        // The signal carries a plain QDialog pointer, so the cast gives null if some other dialog
        // was opened.
        QVERIFY(picker);
        QVERIFY(QTest::qWaitForWindowExposed(picker));
        QCOMPARE(picker->windowTitle(), QStringLiteral("Seleccionar color"));
        QCOMPARE(picker->swatches().size(), 22);
        QCOMPARE(picker->swatches().last()->colour(), 0x00000000u);
        QTest::mouseClick(picker->swatches().last(), Qt::LeftButton);
        // A click on a swatch both chooses the colour and closes the picker, with no separate
        // confirmation.
        QTRY_VERIFY(!picker);
        QCOMPARE(editor->workingCopy().surface, 0x00000000u);
        // Transparent black reads "#000000" in the field, just like opaque black. Only the working
        // copy and the swatch show that alpha is 0.
        QCOMPARE(editor->hexField(ThemeColourRole::Surface)->text(), QStringLiteral("#000000"));
        editor->hexField(ThemeColourRole::Background)->selectAll();
        QTest::keyClicks(editor->hexField(ThemeColourRole::Background), QStringLiteral("#336699"));

        editor->saveButton()->click();
        QTRY_VERIFY(!editor);
        QTRY_COMPARE(f.theme().state().background, 0xFF336699u);
        // The saved palette keeps the name of the theme it came from, while appTheme holds
        // "Personalizado". The two names differ on purpose in the checks here.
        QCOMPARE(f.theme().state().name, QStringLiteral("Oscuro"));
        QCOMPARE(f.theme().state().surface, 0x00000000u);
        QCOMPARE(f.prefs->getString(QStringLiteral("appTheme")), QStringLiteral("Personalizado"));
        const QJsonObject stored =
            QJsonDocument::fromJson(f.prefs->getString(QStringLiteral("customTheme")).toUtf8()).object();
        QCOMPARE(stored.value(QStringLiteral("name")).toString(), QStringLiteral("Oscuro"));
        // 0xFF336699 is 4281558681, more than a signed 32-bit int can hold, so toInt() would give
        // its default of 0. Reading it as a double keeps the value exact.
        QCOMPARE(stored.value(QStringLiteral("background")).toDouble(), double(0xFF336699u));
        QCOMPARE(stored.value(QStringLiteral("surface")).toDouble(), 0.0);
        // The window repaints from the new palette.
        QTRY_VERIFY(nearColour(windowPixel(root), 0xFF336699, 6));
        // The picker marks the theme the palette came from.
        QPointer<ThemePickerDialog> dialog = showThemePicker(f.container, &root);
        // The edited palette no longer equals the built-in "Oscuro", so the row has to be found by
        // name and not by comparing colours.
        QCOMPARE(dialog->selectedRow(), 4);
        dialog->reject();
    }

    void editorSaveDuringFestiveKeepsTheFestivePalette()
    {
        TestEnv env;
        Fixture f(env.path(QStringLiteral("prefs.ini")));
        QTRY_VERIFY(f.theme().isLoaded());
        f.announce(QStringLiteral("reyes"));
        QTRY_COMPARE(f.theme().state().name, QStringLiteral("Reyes Magos"));
        QPointer<CustomThemeEditorDialog> editor = showCustomThemeEditor(f.container, &f.root());
        // The editor starts from the palette on screen, here the festive one, and not from the
        // stored theme beneath it.
        QCOMPARE(editor->workingCopy().name, QStringLiteral("Reyes Magos"));
        QVERIFY(!editor->workingCopy().isHidden);
        editor->setColour(ThemeColourRole::Primary, 0xFF010203);
        editor->saveButton()->click();
        QTRY_COMPARE(f.prefs->getString(QStringLiteral("appTheme")), QStringLiteral("Personalizado"));
        QCOMPARE(f.theme().state().name, QStringLiteral("Reyes Magos"));
        // This is still the festive palette's own primary, not the 0xFF010203 just saved: the save
        // goes to the preferences and leaves the override in place.
        QCOMPARE(f.theme().state().primary, 0xFF6A1B9Au);
        // Ending the festivity uncovers the saved palette, which proves that the save took effect
        // underneath.
        f.announce(QString());
        QTRY_COMPARE(f.theme().state().primary, 0xFF010203u);
    }

    void editorUnderSistemaReadsThePaletteItself()
    {
        TestEnv env;
        Fixture f(env.path(QStringLiteral("prefs.ini")));
        QTRY_VERIFY(f.theme().isLoaded());
        // The cast is valid because the fixture registered exactly this type under the platform
        // appearance provider.
        static_cast<FixedPlatformAppearance &>(platformAppearanceProvider(f.container)).setPrefersDark(true);
        // waitFor runs the event loop until the task is done, so the window below is built with
        // "Sistema" already applied.
        QCoro::waitFor(f.theme().setTheme(builtIn("Sistema")));
        ChatApp &root = f.root();
        // The window follows the dark desktop…
        QTRY_VERIFY(nearColour(windowPixel(root), 0xFF121212, 6));
        QPointer<CustomThemeEditorDialog> editor = showCustomThemeEditor(f.container, &root);
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        // …while the editor shows the light "Sistema" colours it edits.
        const QImage image = editor->grab().toImage();
        // Takes a pixel near the dialog's corner, where the plain surface colour shows. It has to
        // be the light one, although the window behind is painted dark.
        QVERIFY(nearColour(image.pixel(image.width() - 3, image.height() - 3), builtIn("Sistema").surface, 6));
        QLineEdit *field = editor->hexField(ThemeColourRole::Primary);
        const QImage fieldImage = field->grab().toImage();
        // Two pixels in from the left edge at half height should be inside the frame and still
        // clear of the text, so the field's own background is measured.
        QVERIFY(nearColour(fieldImage.pixel(2, fieldImage.height() / 2), builtIn("Sistema").background, 6));
        // The whole copy must equal the light palette; if the dark colours had leaked in, saving
        // would store them as the user's own.
        QCOMPARE(editor->workingCopy(), builtIn("Sistema"));
        editor->reject();
    }

    void themeChangeFadesUnlessMotionIsReduced_data()
    {
        QTest::addColumn<bool>("reduce");
        QTest::newRow("fades") << false;
        QTest::newRow("reduce motion") << true;
    }

    void themeChangeFadesUnlessMotionIsReduced()
    {
        QFETCH(bool, reduce);
        TestEnv env;
        Fixture f(env.path(QStringLiteral("prefs.ini")));
        QTRY_VERIFY(f.theme().isLoaded());
        ChatApp &root = f.root();
        if (reduce)
            reduceMotionProvider(f.container).set(true);
        QCOMPARE(root.reduceMotion(), reduce);
        QCoro::waitFor(f.theme().setTheme(builtIn("Claro")));
        auto *cover = root.findChild<QLabel *>(QStringLiteral("themeFade"));
        // With reduced motion no cover may be created at all; a fade of zero length would fail
        // this check.
        QCOMPARE(cover != nullptr, !reduce);
        if (cover) {
            QCOMPARE(cover->geometry(), root.rect());
            // The cover lies over the whole window, so it must let clicks through to the widgets
            // below while it fades.
            QVERIFY(cover->testAttribute(Qt::WA_TransparentForMouseEvents));
            auto *fade = cover->findChild<QVariantAnimation *>(QStringLiteral("themeFadeAnimation"));
            QVERIFY(fade);
            QCOMPARE(fade->duration(), 200);
            // A second change while fading replaces the cover.
            QCoro::waitFor(f.theme().setTheme(builtIn("Verde")));
            QCOMPARE(root.findChildren<QLabel *>(QStringLiteral("themeFade")).size(), 1);
            // The first cover has been replaced, so the pointers to it and its animation must not
            // be used again; both are looked up afresh.
            cover = root.findChild<QLabel *>(QStringLiteral("themeFade"));
            fade = cover->findChild<QVariantAnimation *>(QStringLiteral("themeFadeAnimation"));
            // Jumps to the end of the animation instead of waiting it out. The cover's removal is
            // still polled, since deletion may need the event loop.
            fade->setCurrentTime(fade->duration());
            QTRY_VERIFY(!root.findChild<QLabel *>(QStringLiteral("themeFade")));
        }
        // Runs for both rows: with or without a fade, the window must end up painted in the new
        // background.
        QVERIFY(nearColour(windowPixel(root), f.theme().state().background, 6));
    }

    // Pictures of the root for a look by eye; they land in the snapshot
    // folder, never in the tree.
    void rootSnapshots_data()
    {
        // Each row fills just one of the two columns; the empty one tells the test to skip that
        // way of setting the palette.
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("festive");
        QTest::newRow("Claro") << "Claro" << "";
        QTest::newRow("Oscuro") << "Oscuro" << "";
        QTest::newRow("Semana Santa Sevilla") << "Semana Santa Sevilla" << "";
        QTest::newRow("Navidad") << "" << "navidad";
    }

    void rootSnapshots()
    {
        QFETCH(QString, theme);
        QFETCH(QString, festive);
        TestEnv env;
        Fixture f(env.path(QStringLiteral("prefs.ini")));
        QTRY_VERIFY(f.theme().isLoaded());
        if (!theme.isEmpty())
            f.theme().setTheme(*findBuiltInTheme(theme));
        if (!festive.isEmpty()) {
            f.announce(festive);
            QTRY_VERIFY(f.theme().festiveOverride().has_value());
        }
        // Read after the switch, so a festive row gives the festive palette. Its name goes into
        // the file names and its background is what the window must show.
        const AppTheme shown = f.theme().state();
        ChatApp &root = f.root();
        QTRY_VERIFY(nearColour(windowPixel(root), shown.background, 6));
        // Lower case with underscores: "Semana Santa Sevilla" becomes "semana_santa_sevilla" and
        // the first picture "theme_root_semana_santa_sevilla.png".
        const QString slug = shown.name.toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
        QVERIFY(saveWidgetPng(&root, QStringLiteral("theme_root_%1.png").arg(slug)));
        QPointer<ThemePickerDialog> picker = showThemePicker(f.container, &root);
        QVERIFY(QTest::qWaitForWindowExposed(picker));
        QVERIFY(saveWidgetPng(picker, QStringLiteral("theme_picker_%1.png").arg(slug)));
        // Each dialog is dismissed before the next widget opens, so none of them covers or blocks
        // another.
        picker->reject();
        QPointer<CustomThemeEditorDialog> editor = showCustomThemeEditor(f.container, &root);
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        QVERIFY(saveWidgetPng(editor, QStringLiteral("theme_editor_%1.png").arg(slug)));
        editor->reject();
        ThemeModeSelector *selector = themeModeSelector(f.container, toQColor(shown.textPrimary), &root);
        // popup() returns at once, whereas exec() would hold the test here until someone closed
        // the menu.
        selector->modeMenu()->popup(root.mapToGlobal(QPoint(40, 40)));
        QVERIFY(QTest::qWaitForWindowExposed(selector->modeMenu()));
        QVERIFY(saveWidgetPng(selector->modeMenu(), QStringLiteral("theme_menu_%1.png").arg(slug)));
        selector->modeMenu()->hide();
    }
};

// Supplies main() with the application object the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestThemeWidgets)
#include "test_theme_widgets.moc"
