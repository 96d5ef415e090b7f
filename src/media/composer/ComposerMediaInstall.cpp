/*
 * Supplies the composer with its media actions: a GIF panel, an attach run and a voice message
 * dialog, each built afresh when asked for. Services are fetched from the AppContainer at that
 * moment rather than stored, so the container must outlive the installed object. The attach's
 * snack bars and the recorder's callback may outlast the chat screen, so they hold it through a
 * QPointer and go quiet once it is destroyed. An attach runs as a detached coroutine that owns its
 * own state.
 */
#include "media/composer/ComposerMediaInstall.h"

#include "composer/ComposerSeams.h"
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/Http.h"
#include "core/ui/OverlayHost.h"
#include "irc/IRCService.h"
#include "media/MediaFetcher.h"
#include "media/composer/GifSearchPicker.h"
#include "media/composer/UploadAndSend.h"
#include "media/composer/VoiceMessageDialog.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/ScreenHost.h"
#include "settings/ThemeNotifier.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

namespace {
// Snack bars on the chat screen while it is up.
class ScreenUploadSnackBars final : public UploadSnackBars
{
public:
    explicit ScreenUploadSnackBars(ScreenHost &screen) : m_screen(&screen) {}
    // False when the screen is destroyed and also when it still exists but is no longer mounted.
    // MediaAttach asks this before each dismiss and show.
    bool shown() const override { return m_screen && m_screen->state().isMounted(); }
    void dismiss() override
    {
        if (OverlayHost *host = m_screen ? OverlayHost::of(m_screen) : nullptr)
            host->hideCurrentSnackBar();
    }
    void show(const QString &text, Kind kind, int ms) override
    {
        OverlayHost *host = m_screen ? OverlayHost::of(m_screen) : nullptr;
        if (!host)
            return;
        // Progress has no kind of its own among the bars: it falls through to Info and is told
        // apart by the spinner below.
        SnackBar *bar = host->showSnackBar(text, kind == Kind::Confirmed ? SnackBar::Kind::Success
                                                 : kind == Kind::Error   ? SnackBar::Kind::Error
                                                                         : SnackBar::Kind::Info,
                                           ms);
        if (bar && kind == Kind::Progress) {
            // A small spinner in place of the info mark.
            if (auto *icon = bar->findChild<QLabel *>(QStringLiteral("snackBarIcon")))
                icon->hide();
            // Index 0 puts the spinner ahead of the row's other items. With the bar as parent it
            // is deleted along with it.
            if (auto *row = qobject_cast<QHBoxLayout *>(bar->layout()))
                row->insertWidget(0, new GifSpinner(Qt::white, 16, bar));
        }
    }

private:
    // Clears itself when the screen is destroyed, which can happen while an upload is still
    // running and reporting here.
    QPointer<ScreenHost> m_screen;
};

// The timeouts are not taken from Config, so the struct's defaults stand: 30000 ms for an image,
// 120000 ms for a video.
MediaUploadConfig uploadConfig(const Config &config)
{
    MediaUploadConfig c;
    c.apiBase = config.mediaUploadApiBase;
    c.account = config.mediaUploadAccount;
    c.preset = config.mediaUploadPreset;
    return c;
}

// Holds the attach alive until its last step, whatever happens to the screen.
QCoro::Task<> runAttach(std::shared_ptr<MediaAttach> attach, std::optional<QString> conversation, QPointer<QWidget> parent)
{
    // By-value parameters live in the coroutine frame, so `attach` keeps the object alive across
    // this await. The parent pointer is read once, as the run starts.
    co_await attach->attachFromPicker(std::move(conversation), parent.data());
}
} // namespace

std::shared_ptr<UploadSnackBars> screenUploadSnackBars(ScreenHost &screen)
{
    return std::make_shared<ScreenUploadSnackBars>(screen);
}

MediaFilePicker &mediaFilePickerProvider(AppContainer &container)
{
    return container.provide<MediaFilePicker>("mediaFilePicker", [] { return std::make_unique<DialogMediaFilePicker>(); });
}

namespace {
// The GIF catalogue, the upload service and the desktop recorder.
class ScreenComposerMedia final : public ComposerMedia
{
public:
    explicit ScreenComposerMedia(AppContainer &container) : m_container(container) {}

    QWidget *gifPanel(ScreenHost &, std::function<void(const QString &)> chosen) override
    {
        const QString webHost = configProvider(m_container).webServicesBase;
        // The lambdas below capture these pointers and a copy of the host, not `this`, so both
        // services must outlive the panel. The panel is returned without a parent: the caller has
        // to place or delete it.
        Http *http = &httpProvider(m_container);
        MediaFetcher *fetcher = &mediaFetcherProvider(m_container);
        auto search = [http, webHost](QString query) { return searchGifs(*http, webHost, std::move(query)); };
        auto loader = [fetcher](QUrl url) { return fetcher->fetch(std::move(url), MediaFetcher::kPictureCap, false); };
        return new GifPicker(std::move(chosen), themeProvider(m_container).state(), clockProvider(m_container),
                             std::move(search), std::move(loader));
    }
    void attachFromPicker(ScreenHost &screen, const QString &conversation) override
    {
        auto attach = std::make_shared<MediaAttach>(
            ircServiceProvider(m_container), MediaUploadService(httpProvider(m_container), uploadConfig(configProvider(m_container))),
            mediaFilePickerProvider(m_container), screenUploadSnackBars(screen));
        // The returned task is dropped on purpose: a QCoro task starts at once and its frame lives
        // on without the handle. An empty conversation becomes nullopt, which attachFromPicker
        // answers with an error bar.
        runAttach(std::move(attach), conversation.isEmpty() ? std::nullopt : std::optional<QString>(conversation),
                  QPointer<QWidget>(&screen));
    }
    void showVoiceMessageDialog(ScreenHost &screen, const QString &) override
    {
        QPointer<ScreenHost> where(&screen);
        auto recorder = std::make_unique<DesktopVoiceMessageRecorder>([where](const QString &text, int ms) {
            if (where)
                where->state().showSnackBar(text, false, ms);
        });
        auto *dialog = new VoiceMessageDialog(std::move(recorder), &screen);
        // open() returns at once, so the dialog has to delete itself; otherwise each closed one
        // would linger as a hidden child of the screen.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    }

private:
    AppContainer &m_container;
};
} // namespace

void installComposerMedia(AppContainer &container)
{
    composerSeamsProvider(container).media = std::make_unique<ScreenComposerMedia>(container);
}
