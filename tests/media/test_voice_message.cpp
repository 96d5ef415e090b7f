/*
 * Exercises the voice dialog, the GIF panel and the upload snack bars on a real chat screen. Each
 * test builds its own ComposerRig, goes in through the composer's own actions or the screen's
 * snack bar adapter, and looks for the resulting widgets in the screen's tree. Time moves by
 * advancing the rig's clock, except where a widget's deletion is awaited with spinUntil. Some
 * steps also save a picture of the widget.
 */
#include "media/composer/ComposerMediaInstall.h"
#include "media/composer/GifSearchPicker.h"
#include "media/composer/UploadAndSend.h"
#include "media/composer/VoiceMessageDialog.h"

#include "../composer/ComposerRig.h"
#include "SpinWait.h"
#include "WidgetSnapshot.h"

#include "core/ui/OverlayHost.h"
#include "settings/ThemeNotifier.h"

#include <QPushButton>
#include <QToolButton>
#include <QtTest>

// The composer's media seams as the running app has them.
class TestVoiceMessage : public QObject
{
    Q_OBJECT

    static VoiceMessageDialog *openDialog(ComposerRig &c)
    {
        // Takes the same route as a choice in the call menu. The result is null if no dialog
        // opened, so the caller checks it; installComposerMedia has to run first.
        c.composer().onCallMenuChoice(QStringLiteral("voice_message"));
        return c.rig.screen->findChild<VoiceMessageDialog *>();
    }

private Q_SLOTS:
    void dialogFromTheCallMenu()
    {
        ComposerRig c;
        installComposerMedia(c.rig.container);
        VoiceMessageDialog *dialog = openDialog(c);
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Mensaje de voz"));
        QCOMPARE(dialog->microphone()->toolTip(), QStringLiteral("Grabar voz (solo disponible en web)"));
        QVERIFY(saveWidgetPng(dialog, QStringLiteral("voice_message_dialog.png")));

        // On the desktop the button doesn't record: it shows a notice for 3 seconds, and the
        // dialog has to stay open.
        QTest::mouseClick(dialog->microphone(), Qt::LeftButton);
        OverlayHost *host = OverlayHost::find(c.rig.screen.get());
        QVERIFY(host && host->currentSnackBar());
        QCOMPARE(host->currentSnackBar()->text(), DesktopVoiceMessageRecorder::kWebOnly);
        QCOMPARE(host->currentSnackBar()->durationMs(), 3000);
        QVERIFY(dialog->isVisible());

        // Becomes null when the dialog is deleted, so the wait below checks for real destruction
        // and not just for a hidden window.
        QPointer<VoiceMessageDialog> gone(dialog);
        auto *cancel = dialog->findChild<QPushButton *>(QStringLiteral("voiceMessageCancel"));
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), QStringLiteral("Cancelar"));
        cancel->click();
        QVERIFY(spinUntil([&] { return gone.isNull(); }, 2000));
        // Gives a delayed send time to happen, so finding no PRIVMSG afterwards means that
        // cancelling sent nothing.
        c.advance(2000);
        QVERIFY(c.rig.sentStarting(QStringLiteral("PRIVMSG")).isEmpty());
    }

    void gifPanelIsThePicker()
    {
        ComposerRig c;
        installComposerMedia(c.rig.container);
        c.composer().toggleGifPanel();
        c.advance(50);
        QVERIFY(c.rig.screen->findChild<GifPicker *>());
    }

    void uploadSnackBarsOnTheScreen_data()
    {
        QTest::addColumn<QString>("themeName");
        QTest::newRow("light") << ThemeNames::claro;
        QTest::newRow("dark") << ThemeNames::oscuro;
    }
    void uploadSnackBarsOnTheScreen()
    {
        QFETCH(QString, themeName);
        ComposerRig c;
        // Set before the bars are created, so they are drawn in the theme of this row.
        themeProvider(c.rig.container).setState(*findBuiltInTheme(themeName));
        c.advance(50);
        // Goes into the file names, so the second row doesn't overwrite the pictures of the first.
        const QString tag = themeName == ThemeNames::claro ? QStringLiteral("light") : QStringLiteral("dark");
        std::shared_ptr<UploadSnackBars> bars = screenUploadSnackBars(*c.rig.screen);
        QVERIFY(bars->shown());
        bars->show(QStringLiteral("Subiendo imagen a Cloudinary..."), UploadSnackBars::Kind::Progress, 30000);
        // Far less than the 30000 the progress bar may stay, so it is still up when the picture is
        // taken.
        c.advance(400);
        QVERIFY(saveWidgetPng(c.rig.screen.get(), QStringLiteral("upload_snack_progress_%1.png").arg(tag)));
        // The progress bar goes before the confirmation is shown; the text check below makes sure
        // that the current bar is the new one.
        bars->dismiss();
        bars->show(QStringLiteral("Imagen subida y URL enviada"), UploadSnackBars::Kind::Confirmed, 4000);
        c.advance(400);
        OverlayHost *host = OverlayHost::find(c.rig.screen.get());
        QCOMPARE(host->currentSnackBar()->text(), QStringLiteral("Imagen subida y URL enviada"));
        QVERIFY(saveWidgetPng(c.rig.screen.get(), QStringLiteral("upload_snack_done_%1.png").arg(tag)));
    }
};

QTEST_MAIN(TestVoiceMessage)
#include "test_voice_message.moc"
