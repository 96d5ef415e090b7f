/*
 * Connects message content to the application: it copies builder settings from the configuration,
 * routes conference links to the call screen or the browser, and creates the widget for a live
 * part.
 */
#include "media/MessageBodyParts.h"

#include "core/Config.h"
#include "media/InlineMediaPlayer.h"
#include "media/LinkPreviewCard.h"
#include "rendering/RichTextDocument.h"

#include <QClipboard>
#include <QGuiApplication>

#include <utility>

ContentBuilderOptions contentBuilderOptions(const Config &config)
{
    ContentBuilderOptions o;
    o.videoHost = config.videoHost;
    o.voiceMessagePrefix = config.voiceMessagePrefix;
    return o;
}

void openConferenceLink(const QString &link, const ConferenceLinkContext &context)
{
    const QString room = parseVideoRoomLink(link, context.videoHost);
    // The call screen needs a recognised room, a known nick, a handler and a mounted caller;
    // otherwise the link goes to the browser. An empty mounted function counts as mounted, since
    // calling it would throw.
    if (!room.isEmpty() && !context.ownNick.isEmpty() && context.openCallRoomScreen
        && (!context.mounted || context.mounted())) {
        context.openCallRoomScreen(room, context.ownNick);
        return;
    }
    if (context.openBrowser)
        context.openBrowser(link);
    else
        openMessageLink(link);
}

void copyLinkToClipboard(const QString &link)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(link);
}

QWidget *createLivePartWidget(const MessageBody::LivePart &part, const LivePartContext &context, QWidget *parent)
{
    QWidget *widget = nullptr;
    if (part.piece.kind == ContentPiece::Kind::Media && context.fetcher) {
        widget = new InlineMediaPlayer(part.piece.url, part.piece.isVideo, part.piece.isAudio, *context.fetcher,
                                       context.pushPage, parent);
    } else if (part.piece.kind == ContentPiece::Kind::LinkPreview && context.previews) {
        widget = new LinkPreviewCard(part.piece.url, context.previewTheme ? *context.previewTheme : PreviewCardTheme{},
                                     *context.previews, parent);
    }
    // Null is returned when the kind has no widget here or its service is absent. toAlignedRect
    // rounds outwards, so fractional edges are not cut off.
    if (widget)
        widget->setGeometry(part.rect.toAlignedRect());
    return widget;
}
