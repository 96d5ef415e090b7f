/*
 * Turns a list's empty callbacks into ones bound to the container's services. Services are fetched
 * once here and captured as raw pointers, so they have to outlive the seams. The hooks are
 * captured by value, and the nick is asked for when needed rather than stored. The message actions
 * are added last, through their own function.
 */
#include "screens/chat/MessageBodySeams.h"

#include "core/Config.h"
#include "irc/IRCService.h"
#include "screens/chat/MessageActionController.h"
#include "media/LinkPreviewCard.h"
#include "media/MediaFetcher.h"
#include "media/MessageBodyParts.h"
#include "users/NickColor.h"

#include <QApplication>
#include <QWidget>

namespace {

void showPageAsWindow(QWidget *page)
{
    // Nothing else holds the page in this fallback, so closing it is what frees it.
    page->setAttribute(Qt::WA_DeleteOnClose);
    // Viewer pages ask to be closed with their "Atrás" button.
    if (page->metaObject()->indexOfSignal("closeRequested()") >= 0)
        QObject::connect(page, SIGNAL(closeRequested()), page, SLOT(close()));
    page->resize(900, 700);
    page->show();
}

} // namespace

void addMessageBodySeams(MessageListSeams &seams, AppContainer &container, MessageBodyHooks hooks)
{
    const Config &config = configProvider(container);
    seams.nickServiceCard = &nickServiceCardProvider(container);
    seams.contentOptions = contentBuilderOptions(config);
    // Set after contentBuilderOptions, whose assignment replaces the whole struct and would wipe
    // these two callbacks.
    seams.contentOptions.sessionNick = hooks.ownNick;
    seams.contentOptions.nickGradientColors = [](const QString &nick) {
        QList<QColor> colours;
        for (const Argb argb : nickGradientColors(nick))
            colours << QColor::fromRgba(argb);
        return colours;
    };

    MediaFetcher *fetcher = &mediaFetcherProvider(container);
    LinkPreviewService *previews = &linkPreviewServiceProvider(container);
    auto push = hooks.pushPage ? hooks.pushPage : std::function<void(QWidget *)>(showPageAsWindow);
    seams.createLivePartWidget = [fetcher, previews, push](const MessageBody::LivePart &part, const AppTheme &t,
                                                           QWidget *parent, std::function<void(qreal)> wantsHeight) {
        // The context carries a pointer to this local, valid only until the lambda returns.
        PreviewCardTheme cardTheme;
        cardTheme.surface = QColor::fromRgba(t.surface);
        cardTheme.textPrimary = QColor::fromRgba(t.textPrimary);
        cardTheme.textSecondary = QColor::fromRgba(t.textSecondary);
        QWidget *widget = createLivePartWidget(part, LivePartContext{fetcher, previews, &cardTheme, push}, parent);
        // The cast gives null for other kinds of part, which therefore never call wantsHeight.
        // With the card as context, the connection ends with it.
        if (auto *card = qobject_cast<LinkPreviewCard *>(widget))
            QObject::connect(card, &LinkPreviewCard::heightChanged, card,
                             [wantsHeight](int height) { wantsHeight(height); });
        return widget;
    };

    // Copies videoHost, so the callback doesn't depend on the Config reference.
    seams.openConferenceLink = [videoHost = config.videoHost, hooks](const QString &link) {
        ConferenceLinkContext context;
        context.videoHost = videoHost;
        context.ownNick = hooks.ownNick ? hooks.ownNick() : QString();
        context.openCallRoomScreen = hooks.openCallRoomScreen;
        openConferenceLink(link, context);
    };
    // Copies showSnack as it is now; one assigned later isn't seen here.
    seams.copyLink = [snack = seams.showSnack](const QString &link) {
        copyLinkToClipboard(link);
        if (snack)
            snack(QStringLiteral("Enlace copiado al portapapeles"), 2000);
    };
    // Whole-row banners come from the hook their owner sets at start-up.
    seams.rowBanner = [hook = &messageRowBannerHookProvider(container)](const ChatMessage &m, qreal width,
                                                                       const MessageListContext &context) {
        // build is read on each call, so one set after this function ran still takes effect.
        return hook->build ? hook->build(m, width, context) : std::nullopt;
    };
    // The row's actions and threads open over the active window.
    addMessageActionSeams(seams, container, [] { return QApplication::activeWindow(); });
}
