/*
 * Puts a bottom sheet over the chat screen with four ways to reach support: joining the help
 * channel, remote support, a ticket in the browser, or a bug report. showHelpCenter builds the
 * sheet; the choices that go on inside the app close it first, then act on the screen or open one
 * of the two dialogs. Web pages go through openOutside, which takes https only, and short notices
 * go through snack. Button handlers run long after the sheet is built, so they hold the screen and
 * the overlay host in QPointers and test them at each click.
 */
#include "assistant/BugReport.h"

#include "commands/DialogStyle.h"
#include "commands/SlashCommands.h"
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/Http.h"
#include "core/ui/Labels.h"
#include "core/ui/OverlayHost.h"
#include "screens/chat/ChatCommandHost.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/ScreenHost.h"
#include "settings/ThemeNotifier.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {


// Looks up the overlay host from the widget, so callers need not carry one. With no host the
// notice is dropped silently.
void snack(QWidget *on, const QString &text, SnackBar::Kind kind, int ms)
{
    if (OverlayHost *host = OverlayHost::of(on))
        host->showSnackBar(text, kind, ms);
}

// Returns false without calling any opener when the address is invalid or not https, so callers
// report a refused address and a failed open alike.
bool openOutside(const QUrl &url, const std::function<bool(const QUrl &)> &open)
{
    // QUrl keeps the scheme in lower case, so an address typed with HTTPS passes this comparison
    // too.
    if (!url.isValid() || url.scheme() != u"https")
        return false;
    // A caller can pass its own opener; an empty function means the desktop's default browser.
    return open ? open(url) : QDesktopServices::openUrl(url);
}

QPushButton *bigButton(const QString &text, QWidget *parent, bool filled, const QString &primary)
{
    auto *b = new QPushButton(text, parent);
    // The outlined style has %1 twice, for border and text; one arg() call fills both places.
    b->setStyleSheet(filled ? QStringLiteral("QPushButton { background: %1; color: white; border-radius: 8px; padding: 10px; }")
                                  .arg(primary)
                            : QStringLiteral("QPushButton { border: 1px solid %1; color: %1; border-radius: 8px; padding: 10px; }")
                                  .arg(primary));
    return b;
}

// "Soporte Remoto": the browser page; "Ir a #ayuda" only gives the hint.
QDialog *remoteSupportDialog(const AppTheme &theme, const QUrl &page, const std::function<bool(const QUrl &)> &open,
                             std::function<void()> afterGoToHelp, QWidget *parent)
{
    // The parent owns the dialog, but showing it and deleting it on close are left to the caller.
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("remoteSupportDialog"));
    dialog->setWindowTitle(QStringLiteral("Soporte Remoto"));
    styleCommandDialog(dialog, theme);
    dialog->setMaximumSize(560, 520);
    const QString primary = colourName(theme.primary);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(22, 16, 22, 16);
    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->addWidget(textLabel(QStringLiteral("Soporte Remoto"), dialog, {.px = 18, .bold = true, .wrap = true}));
    auto *sub = textLabel(QStringLiteral("Chrome Remote Desktop"), dialog, {.px = 12, .wrap = true, .name = "secondary"});
    titles->addWidget(sub);
    // The stretch of 1 gives the titles all spare width, which keeps the close button at the right
    // edge.
    header->addLayout(titles, 1);
    auto *close = new QPushButton(QStringLiteral("✕"), dialog);
    close->setToolTip(QStringLiteral("Cerrar"));
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(header);
    layout->addWidget(textLabel(QStringLiteral("Para recibir soporte remoto usa Chrome Remote Desktop en el navegador. Chrome "
                                               "ofrece la mejor experiencia (WebRTC y funciones necesarias)."),
                                dialog, {.px = 13, .wrap = true}));
    auto *note = textLabel(QStringLiteral("ℹ  Si usas otro navegador, la experiencia puede ser limitada. Se recomienda Chrome."), dialog,
        {.px = 12, .wrap = true});
    note->setObjectName(QStringLiteral("secondary"));
    layout->addWidget(note);
    auto *openPage = bigButton(QStringLiteral("↗  Abrir Chrome Remote Desktop - Soporte"), dialog, true, primary);
    openPage->setObjectName(QStringLiteral("openRemoteSupport"));
    // The dialog stays up after this click, whatever the outcome, so the user can try again or
    // read on. A failure is told on the parent's overlay, not inside the dialog.
    QObject::connect(openPage, &QPushButton::clicked, dialog, [dialog, page, open, parent] {
        if (!openOutside(page, open))
            snack(parent, QStringLiteral("No se pudo abrir: ") + page.toString(), SnackBar::Kind::Error, 3000);
        Q_UNUSED(dialog);
    });
    layout->addWidget(openPage);
    auto *footer = new QHBoxLayout;
    footer->addStretch();
    auto *cancel = bigButton(QStringLiteral("Cerrar"), dialog, false, primary);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto *goHelp = bigButton(QStringLiteral("Ir a #ayuda"), dialog, true, primary);
    goHelp->setObjectName(QStringLiteral("goToHelp"));
    // accept() comes first so that the hint appears on a screen no longer covered by the dialog.
    // Deletion on close is deferred to the event loop, so the captured callback is still alive
    // after accept().
    QObject::connect(goHelp, &QPushButton::clicked, dialog, [dialog, afterGoToHelp] {
        dialog->accept();
        if (afterGoToHelp)
            afterGoToHelp();
    });
    footer->addWidget(cancel);
    footer->addWidget(goHelp);
    layout->addLayout(footer);
    return dialog;
}

} // namespace

// Opens the report dialog as a child of the screen. The nick goes in twice: as it stands now, and
// as a function that reads the notifier again, so that the dialog can get a later value.
void openBugReportDialog(ScreenHost &screen)
{
    AppContainer &c = screen.container();
    OptionalTextNotifier &nick = sessionNickProvider(c);
    // The notice callback may run when the screen is already gone; the empty guard then drops the
    // text instead of using a dead widget.
    QPointer<ScreenHost> guard(&screen);
    auto *dialog = new BugReportDialog(
        themeProvider(c).state(), httpProvider(c), QUrl(configProvider(c).webChatUrl + QStringLiteral("/api/report_error.php")),
        nick.state(), [&nick] { return nick.state(); },
        [guard](const QString &text) {
            if (guard)
                snack(guard, text, SnackBar::Kind::Success, 4000);
        },
        &screen);
    // open() returns at once, so the dialog has to delete itself when closed; nothing here waits
    // for it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// Does nothing when the screen has no overlay host. The opener is copied into the handlers that
// need it, so the caller's function need not outlive this call.
void showHelpCenter(ScreenHost &screen, const std::function<bool(const QUrl &)> &open)
{
    OverlayHost *host = OverlayHost::of(&screen);
    if (!host)
        return;
    AppContainer &c = screen.container();
    // A copy taken once: the sheet, and the remote support dialog opened from it, keep these
    // colours even if the theme changes meanwhile.
    const AppTheme theme = themeProvider(c).state();
    const QString primary = colourName(theme.primary);
    const Config &config = configProvider(c);
    // Made without a parent and only after the host check, since it is the host that receives it
    // at the end.
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("helpCenterSheet"));
    sheet->setAttribute(Qt::WA_StyledBackground);
    // The background rule names the sheet by its object name, so child widgets do not get the
    // rounded background too.
    sheet->setStyleSheet(QStringLiteral("QWidget#helpCenterSheet { background: %1; border-top-left-radius: 16px;"
                                        " border-top-right-radius: 16px; } QLabel { color: %2; }"
                                        " QLabel#secondary { color: %3; }")
                             .arg(colourName(theme.surface), colourName(theme.textPrimary), colourName(theme.textSecondary)));
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(22, 16, 22, 20);
    layout->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->addWidget(textLabel(QStringLiteral("🎧"), sheet, {.px = 22, .wrap = true}));
    auto *titles = new QVBoxLayout;
    titles->addWidget(textLabel(QStringLiteral("Centro de Ayuda Parlavox"), sheet,
        {.px = 18, .bold = true, .wrap = true}));
    auto *line = textLabel(QStringLiteral("Elige cómo quieres contactar con soporte."), sheet,
        {.px = 12, .wrap = true});
    // The name ties this label to the QLabel#secondary rule above, which gives it the dimmer text
    // colour; renaming it would lose that colour.
    line->setObjectName(QStringLiteral("secondary"));
    titles->addWidget(line);
    header->addLayout(titles, 1);
    auto *close = new QPushButton(QStringLiteral("✕"), sheet);
    close->setToolTip(QStringLiteral("Cerrar"));
    header->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(header);
    // Screen and host are guarded apart, because closing the sheet needs only the host while the
    // later steps need the screen.
    QPointer<ScreenHost> guard(&screen);
    QPointer<OverlayHost> hostGuard(host);
    QObject::connect(close, &QPushButton::clicked, sheet, [hostGuard] {
        if (hostGuard)
            hostGuard->closeBottomSheet();
    });

    auto *joinHelp = bigButton(QStringLiteral("💬  Entrar en #Ayuda"), sheet, true, primary);
    joinHelp->setObjectName(QStringLiteral("joinHelp"));
    // Closing the sheet first leaves the chat and the notice in view. The join goes through the
    // screen's command host when it has one, and the channel name is passed without its '#'.
    QObject::connect(joinHelp, &QPushButton::clicked, sheet, [guard, hostGuard] {
        if (hostGuard)
            hostGuard->closeBottomSheet();
        if (!guard)
            return;
        if (ChatCommandHost *commands = guard->state().commandHost())
            commands->commands().joinChannelFromUi(QStringLiteral("Ayuda"));
        snack(guard, QStringLiteral("Uniéndote al canal #Ayuda..."), SnackBar::Kind::Info, 2000);
    });
    layout->addWidget(joinHelp);

    auto *remote = bigButton(QStringLiteral("🖥️ Soporte Remoto (Chrome)"), sheet, true, primary);
    remote->setObjectName(QStringLiteral("remoteSupport"));
    // The address is copied out here, so the handler does not depend on the config reference.
    const QUrl remotePage(config.remoteSupportUrl);
    // The handler keeps this pointer, so the container's clock must outlive the sheet.
    Clock *clock = &clockProvider(c);
    QObject::connect(remote, &QPushButton::clicked, sheet, [guard, hostGuard, remotePage, open, theme, clock] {
        if (hostGuard)
            hostGuard->closeBottomSheet();
        if (!guard)
            return;
        // The dialog opens 100 ms after the sheet is told to close, not within the click. The user
        // may leave the screen in that gap, so its life and its mounted state are tested again.
        clock->singleShot(100, guard, [guard, remotePage, open, theme] {
            if (!guard || !guard->state().isMounted())
                return;
            // The hint callback makes its own test of the screen, because it runs at a still later
            // click.
            auto *dialog = remoteSupportDialog(
                theme, remotePage, open,
                [guard] {
                    if (guard && guard->state().isMounted())
                        snack(guard, QStringLiteral("Puedes unirte manualmente a #Ayuda o #cau desde la lista de canales"),
                              SnackBar::Kind::Info, 3000);
                },
                guard);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->open();
        });
    });
    layout->addWidget(remote);

    auto *ticket = bigButton(QStringLiteral("🧑‍💼  Enviar ticket en la web"), sheet, false, primary);
    ticket->setObjectName(QStringLiteral("supportTicket"));
    const QUrl ticketSite(config.supportTicketUrl);
    // openOutside stands first in the condition, so the page is tried even without a screen; the
    // guard only decides whether a failure can be shown. The sheet stays open here.
    QObject::connect(ticket, &QPushButton::clicked, sheet, [guard, ticketSite, open] {
        if (!openOutside(ticketSite, open) && guard)
            snack(guard, QStringLiteral("No se pudo abrir la página de soporte"), SnackBar::Kind::Error, 3000);
    });
    layout->addWidget(ticket);
    auto *ticketNote = textLabel(QStringLiteral("La web de soporte se abrirá en tu navegador para crear un ticket en el Centro "
                                                "de Ayuda de IRC Parlavox."),
                                 sheet, {.px = 12, .wrap = true, .name = "secondary"});
    layout->addWidget(ticketNote);

    auto *report = bigButton(QStringLiteral("🐞  Enviar un error"), sheet, false, primary);
    report->setObjectName(QStringLiteral("sendBugReport"));
    // The sheet is closed before the dialog opens, so the two are not stacked.
    QObject::connect(report, &QPushButton::clicked, sheet, [guard, hostGuard] {
        if (hostGuard)
            hostGuard->closeBottomSheet();
        if (guard)
            openBugReportDialog(*guard);
    });
    layout->addWidget(report);
    // The report carries the nick and the e-mail: no promise of anonymity.
    auto *reportNote = textLabel(QStringLiteral("Notifica un problema directamente al equipo sin salir de la app."), sheet,
        {.px = 12, .wrap = true});
    reportNote->setObjectName(QStringLiteral("secondary"));
    layout->addWidget(reportNote);
    // Handed over last, once all the rows are in the layout.
    host->showBottomSheet(sheet);
}
