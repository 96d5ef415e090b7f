/*
 * Shows a held release as a banner in the chat column, with a dialog for its details. The banner
 * keeps no release of its own: it reads the notifier's state, redraws whenever that changes, and
 * sends clicks back as downloadUpdate or dismiss. The dialog gets its values once, when opened,
 * and knows nothing of the notifier; it only signals that a download is wanted, and the banner
 * passes that on.
 */
#include "assistant/UpdateBanner.h"

#include "assistant/UpdateCheck.h"
#include "commands/DialogStyle.h"
#include "core/Clock.h"
#include "core/ui/Labels.h"
#include "settings/ThemeNotifier.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {


// A range of 0 to 0 puts QProgressBar in its busy mode, moving without a percentage, which suits a
// wait of unknown length.
QProgressBar *ring(QWidget *parent)
{
    auto *busy = new QProgressBar(parent);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(60, 6);
    return busy;
}

} // namespace

// Time and theme come in as functions, so each redraw gets a current age and each dialog the
// current colours. m_line starts null and gets its label in the body, which must happen before
// refresh() is called.
UpdateBanner::UpdateBanner(UpdateNotifier &notifier, std::function<QDateTime()> now, std::function<AppTheme()> theme,
                           QWidget *parent)
    : QWidget(parent), m_notifier(notifier), m_now(std::move(now)), m_theme(std::move(theme)), m_line(nullptr),
      m_details(new QPushButton(QStringLiteral("Ver detalles"), this)),
      m_update(new QPushButton(QStringLiteral("Actualizar"), this)), m_close(new QPushButton(QStringLiteral("✕"), this)),
      m_busy(ring(this))
{
    setObjectName(QStringLiteral("updateBanner"));
    // A QWidget subclass without its own paintEvent draws its style sheet background only with
    // this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#updateBanner { background: #1565C0; border-radius: 10px; }"
                                 "QLabel { color: white; }"
                                 "QPushButton { color: white; background: transparent; border: 1px solid #ffffff88;"
                                 " border-radius: 6px; padding: 4px 10px; }"
                                 "QPushButton#updateNow { background: white; color: #1565C0; font-weight: 600; }"
                                 "QPushButton#closeBanner { border: none; }"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 8, 8, 8);
    layout->setSpacing(10);
    layout->addWidget(textLabel(QStringLiteral("⟳"), this, {.px = 22, .bold = true}));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(textLabel(QStringLiteral("¡Nueva versión disponible!"), this, {.px = 14, .bold = true}));
    m_line = textLabel(QString(), this, {.px = 12});
    texts->addWidget(m_line);
    layout->addLayout(texts, 1);
    m_update->setObjectName(QStringLiteral("updateNow"));
    m_close->setObjectName(QStringLiteral("closeBanner"));
    m_close->setToolTip(QStringLiteral("Cerrar"));
    layout->addWidget(m_busy);
    layout->addWidget(m_details);
    layout->addWidget(m_update);
    layout->addWidget(m_close);
    // Every visible change takes this path: a click alters the notifier's state, and the
    // notifier's signal brings the banner up to date.
    connect(&m_notifier, &NotifierBase::changed, this, &UpdateBanner::refresh);
    connect(m_update, &QPushButton::clicked, this, [this] { m_notifier.downloadUpdate(); });
    connect(m_close, &QPushButton::clicked, this, [this] { m_notifier.dismiss(); });
    // The release is tested again at the click, because it is optional in the state and is
    // dereferenced just below. The dialog receives the download flag as it is now and does not
    // follow later changes.
    connect(m_details, &QPushButton::clicked, this, [this] {
        const UpdateCheckState &s = m_notifier.state();
        if (!s.release)
            return;
        auto *dialog = new UpdateDetailsDialog(m_theme ? m_theme() : AppTheme{},                                                *s.release, s.isDownloading,
                                               releaseAgeText(s.release->publishedAt, m_now()), this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // The banner is the receiver, so the link ends with whichever of banner and dialog goes
        // first.
        connect(dialog, &UpdateDetailsDialog::downloadRequested, this, [this] { m_notifier.downloadUpdate(); });
        dialog->open();
    });
    // The notifier may already hold a release when the banner is built, and no signal would come
    // for it; this call also hides the banner when there is none.
    refresh();
}

// Without a release the whole banner is hidden and its old text is left alone, as nobody sees it.
void UpdateBanner::refresh()
{
    const UpdateCheckState &s = m_notifier.state();
    setVisible(s.release.has_value());
    if (!s.release)
        return;
    m_line->setText(QStringLiteral("Versión ") + s.release->latestVersion + QStringLiteral(" • ")
                    + releaseAgeText(s.release->publishedAt, m_now()));
    // During a download the busy bar takes the place of all three buttons, so the banner offers
    // neither a second start nor a dismissal until it ends.
    m_busy->setVisible(s.isDownloading);
    m_details->setVisible(!s.isDownloading);
    m_update->setVisible(!s.isDownloading);
    m_close->setVisible(!s.isDownloading);
}

// Lays out the two versions, the age text made by the caller, and the notes. The flag decides once
// whether the last row ends in a busy bar or a download button.
UpdateDetailsDialog::UpdateDetailsDialog(const AppTheme &theme, const ReleaseInfo &release, bool downloading,
                                         const QString &age, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("updateDetailsDialog"));
    setWindowTitle(QStringLiteral("Nueva actualización"));
    styleCommandDialog(this, theme);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 14);
    layout->setSpacing(10);
    layout->addWidget(textLabel(QStringLiteral("⟳  Nueva actualización"), this, {.px = 18, .bold = true}));
    auto *card = new QWidget(this);
    card->setObjectName(QStringLiteral("versionsCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("QWidget#versionsCard { background: %1; border-radius: 8px; }")
                            .arg(colourName(theme.background)));
    auto *cardLayout = new QHBoxLayout(card);
    auto *from = new QVBoxLayout;
    auto *fromTitle = textLabel(QStringLiteral("Versión actual"), card, {.px = 11, .name = "secondary"});
    from->addWidget(fromTitle);
    from->addWidget(textLabel(release.currentVersion, card, {.px = 15, .bold = true}));
    cardLayout->addLayout(from, 1);
    cardLayout->addWidget(textLabel(QStringLiteral("→"), card, {.px = 18, .bold = true}));
    auto *to = new QVBoxLayout;
    auto *toTitle = textLabel(QStringLiteral("Nueva versión"), card, {.px = 11, .name = "secondary"});
    to->addWidget(toTitle);
    auto *latest = textLabel(release.latestVersion, card, {.px = 15, .bold = true});
    latest->setStyleSheet(QStringLiteral("color: #2E7D32;"));
    to->addWidget(latest);
    cardLayout->addLayout(to, 1);
    layout->addWidget(card);
    auto *published = textLabel(QStringLiteral("Publicado ") + age, this, {.px = 12, .name = "secondary"});
    layout->addWidget(published);
    layout->addWidget(textLabel(QStringLiteral("Notas de la versión:"), this, {.px = 13, .bold = true}));
    auto *notes = new QPlainTextEdit(this);
    notes->setObjectName(QStringLiteral("releaseNotes"));
    notes->setReadOnly(true);
    // Set as plain text, so any markup in the notes shows as typed characters and is not
    // interpreted.
    notes->setPlainText(release.notes);
    notes->setMaximumHeight(200);
    layout->addWidget(notes);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *later = new QPushButton(QStringLiteral("Más tarde"), this);
    connect(later, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(later);
    // In this case no button is made and downloadButton() stays null, so its callers must test it.
    if (downloading) {
        buttons->addWidget(ring(this));
    } else {
        m_download = new QPushButton(QStringLiteral("⬇  Descargar actualización"), this);
        m_download->setObjectName(QStringLiteral("downloadUpdate"));
        // The dialog closes before the signal goes out, so the download starts with the banner in
        // view. Deletion on close is deferred, so emitting after accept() still works on a live
        // object.
        connect(m_download, &QPushButton::clicked, this, [this] {
            accept();
            Q_EMIT downloadRequested();
        });
        buttons->addWidget(m_download);
    }
    layout->addLayout(buttons);
    setMinimumWidth(420);
}

// Both functions keep references, so the container and its clock must outlive the banner.
QWidget *buildUpdateBanner(AppContainer &container, QWidget *parent)
{
    Clock &clock = clockProvider(container);
    return new UpdateBanner(
        updateCheckProvider(container), [&clock] { return clock.now(); },
        [&container] { return themeProvider(container).state(); }, parent);
}
