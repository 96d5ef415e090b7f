/*
 * Hooks the assistant features into the chat screen by filling two tables of actions, one for the
 * menu and one for shortcuts, keyed by string. An action gets the ScreenHost it works on as its
 * argument, so the entries aren't tied to one screen. The export service is fetched once and
 * shared by both export entries; the other entries look up what they need when they run.
 */
#include "assistant/AssistantInstall.h"

#include "assistant/BugReport.h"
#include "assistant/SummaryOnScreen.h"

#include "assistant/CreditsDialog.h"
#include "assistant/ExportDialogs.h"
#include "assistant/ExportService.h"
#include "assistant/UpdateCheck.h"
#include "assistant/VoiceDialog.h"
#include "core/AppContainer.h"
#include "core/ui/OverlayHost.h"
#include "screens/chat/ChatScreenSlots.h"
#include "screens/chat/ScreenHost.h"

void installAssistant(AppContainer &container)
{
    ExportService &exporter =
        container.provide<ExportService>("exportService", [&container] {
            return std::make_unique<ExportService>(defaultExportFolder(), nullptr, &userFilesWriterProvider(container));
        });
    ChatScreenActions &actions = chatScreenActionsProvider(container);
    // Holds the exporter by reference, and copies of this lambda stay in the tables, so the
    // service must live as long as the actions can run.
    auto runExport = [&exporter](ScreenHost &screen) { exportCurrentConversation(screen, exporter); };
    actions.menu.insert(QStringLiteral("export"), runExport);
    actions.shortcuts.insert(QStringLiteral("export"), runExport);
    actions.menu.insert(QStringLiteral("credits"), [](ScreenHost &screen) {
        showCreditsDialog(screen.container(), &screen, CreditsDialog::Copy::ChatScreen);
    });
    actions.shortcuts.insert(QStringLiteral("summarizeChannel"),
                             [](ScreenHost &screen) { SummaryOnScreen::of(screen).summarizeChannel(); });
    actions.menu.insert(QStringLiteral("cau"), [](ScreenHost &screen) { showHelpCenter(screen); });
    actions.menu.insert(QStringLiteral("cache"),
                        [](ScreenHost &screen) { checkForUpdatesManually(screen.container(), &screen); });
    installVoiceAssistant(container);
}

void checkForUpdatesManually(AppContainer &container, QWidget *from)
{
    // The outcome shows only through the banner.
    updateCheckProvider(container).checkForUpdates(true);
    // Without an overlay host around the widget the check still runs, just without the notice.
    if (OverlayHost *host = OverlayHost::of(from))
        host->showSnackBar(QStringLiteral("Comprobando actualizaciones..."), SnackBar::Kind::Info, 2000);
}
