/*
 * Takes a chat screen with the calls installed from the menu choice to the rules dialog and closes
 * the dialog twice in a row. The closes come with no wait between them, so the second is made
 * before the test goes back to waiting on events. After that the test waits for the dialog to be
 * deleted, lets further events run and reads from the profile whether the rules count as accepted.
 */
#include "ChatScreenRig.h"

#include "calls/CallRulesScreen.h"
#include "calls/CallsInstall.h"
#include "calls/MediaDevices.h"
#include "composer/ComposerSeams.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// Lists no devices, so the result does not depend on the machine's cameras and microphones.
class NoDevices final : public MediaDevices
{
public:
    QList<MediaDeviceInfo> devices() const override { return {}; }
};

// A dialog that is hidden but not yet deleted does not count; null lets the caller poll until a
// visible one turns up.
CallRulesScreen *shownRules()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *rules = qobject_cast<CallRulesScreen *>(w); rules && rules->isVisible())
            return rules;
    return nullptr;
}

} // namespace

// The call rules shown by the chat screen's conference entry: however often the
// dialog is closed before the flow resumes, the flow resumes once.
class TestCallRulesFlow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void closingMoreThanOnceResumesOnce_data()
    {
        QTest::addColumn<QStringList>("closes");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("reject twice") << QStringList{"reject", "reject"} << false;
        QTest::newRow("escape twice") << QStringList{"escape", "escape"} << false;
        QTest::newRow("cancel then reject") << QStringList{"cancel", "reject"} << false;
        // The first close decides: a reject after accept must not take the acceptance back.
        QTest::newRow("accept then reject") << QStringList{"accept", "reject"} << true;
    }

    void closingMoreThanOnceResumesOnce()
    {
        QFETCH(QStringList, closes);
        QFETCH(bool, accepted);
        ChatScreenRig rig;
        rig.container.set<MediaDevices>("mediaDevices", std::make_unique<NoDevices>());
        installCalls(rig.container);
        ChatScreen &screen = rig.openConnected();
        rig.joined(QStringLiteral("#canal"), {QStringLiteral("yo"), QStringLiteral("ana")});
        rig.state().setCurrentConversation(QStringLiteral("#canal"));
        rig.settle();
        composerSeamsProvider(rig.container).callMenu->onCallMenuChoice(screen, QStringLiteral("#canal"), QStringLiteral("video"));
        QTRY_VERIFY(shownRules());
        // Becomes null when the dialog is destroyed, which is how the test learns that the flow
        // went on.
        QPointer<CallRulesScreen> rules = shownRules();
        for (const QString &how : closes) {
            if (how == u"reject")
                rules->reject();
            else if (how == u"escape")
                QTest::keyClick(rules, Qt::Key_Escape);
            else if (how == u"cancel")
                rules->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
            else {
                // Scrolled to the end before accepting; click() does nothing on a button that is
                // disabled.
                rules->rulesArea()->verticalScrollBar()->setValue(rules->rulesArea()->verticalScrollBar()->maximum());
                rules->findChild<QPushButton *>(QStringLiteral("acceptButton"))->click();
            }
        }
        // The resumed flow deletes the dialog; every posted event runs.
        QTRY_VERIFY(!rules);
        // Extra rounds give a second resumption the chance to run and show itself before the
        // profile is checked.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        QCOMPARE(callProfileSeamsProvider(rig.container).ownProfile()->callRulesAccepted, accepted);
    }
};

QTEST_MAIN(TestCallRulesFlow)
#include "test_call_rules_flow.moc"
