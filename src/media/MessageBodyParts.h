#pragma once

// What the message list needs around MessageBody: the builder made from the
// configuration, the call-room card's actions, and the widget a live part
// gets while its row is visible.

#include "rendering/MessageBody.h"
#include "rendering/MessageContent.h"

#include <QString>

#include <functional>

class AppContainer;
class MediaFetcher;
class LinkPreviewService;
class QWidget;
struct Config;
struct PreviewCardTheme;

ContentBuilderOptions contentBuilderOptions(const Config &config);

// Opens the call room of a room name with the own nick as identity. Until
// the calls screen exists, the stand-in opens the link in the browser.
using OpenCallRoomScreen = std::function<void(const QString &room, const QString &identity)>;

struct ConferenceLinkContext {
    QString videoHost;
    QString ownNick;                              // empty: the own profile is not loaded
    std::function<bool()> mounted = [] { return true; };
    OpenCallRoomScreen openCallRoomScreen;        // empty: only the browser
    std::function<void(const QString &)> openBrowser;
};
void openConferenceLink(const QString &link, const ConferenceLinkContext &context);
void copyLinkToClipboard(const QString &link);

struct LivePartContext {
    MediaFetcher *fetcher = nullptr;
    LinkPreviewService *previews = nullptr;
    const PreviewCardTheme *previewTheme = nullptr;
    std::function<void(QWidget *page)> pushPage;  // the Navigator's push
};
// An InlineMediaPlayer or a LinkPreviewCard sized to the part's rectangle.
// A card reports its height through LinkPreviewCard::heightChanged, which the
// list passes to MessageBody::setLivePartHeight.
QWidget *createLivePartWidget(const MessageBody::LivePart &part, const LivePartContext &context,
                              QWidget *parent = nullptr);

