/*
 * Shows the stations in a dialog and turns clicks into calls on the radio, the controls and the
 * IRC service. The dialog keeps no station list of its own: a star or reload click goes to the
 * radio provider, whose change signal runs rebuild(), and that throws away the body's contents and
 * makes a row for each station in the current state. A theme change takes the same path, since the
 * colours are written into style sheets. Playing a station or joining its channel also closes the
 * dialog.
 */
#include "radio/RadioStationsList.h"

#include "core/AppContainer.h"
#include "core/ui/Labels.h"
#include "core/ui/OverlayHost.h"
#include "irc/IRCService.h"
#include "radio/RadioControls.h"
#include "radio/RadioProvider.h"
#include "settings/ThemeNotifier.h"

#include <QDesktopServices>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

void openAddress(const QString &address)
{
    const QUrl url(address);
    if (url.isValid() && (url.scheme() == QStringLiteral("https") || url.scheme() == QStringLiteral("http")))
        openWebPage(url);
}
} // namespace

RadioStationsList::RadioStationsList(AppContainer &container, QWidget *parent) : QDialog(parent), m_c(container)
{
    setObjectName(QStringLiteral("radioStationsList"));
    setWindowTitle(QStringLiteral("Estaciones de Radio"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    auto *header = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Estaciones de Radio"), this);
    title->setObjectName(QStringLiteral("radioListTitle"));
    QFont tf = title->font();
    tf.setPixelSize(20);
    tf.setBold(true);
    title->setFont(tf);
    header->addWidget(title, 1);
    auto *reload = new QToolButton(this);
    reload->setObjectName(QStringLiteral("radioListReload"));
    reload->setText(QStringLiteral("⟳"));
    reload->setToolTip(QStringLiteral("Recargar estaciones"));
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("radioListClose"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Cerrar"));
    header->addWidget(reload);
    header->addWidget(close);
    outer->addLayout(header);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    outer->addWidget(divider);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_body = new QWidget(scroll);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(m_body);
    outer->addWidget(scroll, 1);

    connect(reload, &QToolButton::clicked, this, [this] { radioProvider(m_c).pickInitialStation(); });
    connect(close, &QToolButton::clicked, this, &QDialog::close);
    // With `this` as context the connection ends with the dialog, so a provider that outlives it
    // does not call into a dead object.
    connect(&radioProvider(m_c), &NotifierBase::changed, this, [this] { rebuild(); });
    connect(&themeProvider(m_c), &NotifierBase::changed, this, [this] { rebuild(); });
    rebuild();
    // Waits for the event loop, so the first load begins after the constructor has returned, and
    // asks only if no stations are there by then. The dialog as context drops the call if it is
    // destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (radioProvider(m_c).state().stations.isEmpty())
            radioProvider(m_c).pickInitialStation();
    });
}

void RadioStationsList::rebuild()
{
    const AppTheme &theme = themeProvider(m_c).state();
    // The three selectors cover the dialog, the scroll area and the body, which sits in the
    // viewport and so is a grandchild of the scroll area.
    setStyleSheet(QStringLiteral("RadioStationsList, QScrollArea, QScrollArea > QWidget > QWidget { background: %1; }"
                                 " QLabel { color: %2; }")
                      .arg(toQColor(theme.background).name(), toQColor(theme.textPrimary).name()));
    // takeAt() hands over the layout item but not its widget, which is a child of m_body, so both
    // need deleting or the old rows would stay visible. A stretch has no widget, and deleting that
    // null does nothing.
    while (QLayoutItem *item = m_bodyLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const RadioState &s = radioProvider(m_c).state();
    // An empty list reads as still loading, whether a request is under way or has ended without
    // stations, so the button offers another try.
    if (s.stations.isEmpty()) {
        auto *loading = textLabel(QStringLiteral("Cargando estaciones..."), m_body, {.wrap = true});
        loading->setAlignment(Qt::AlignCenter);
        loading->setStyleSheet(QStringLiteral("color: %1;").arg(toQColor(theme.textSecondary).name()));
        auto *again = new QPushButton(QStringLiteral("⟳ Recargar"), m_body);
        connect(again, &QPushButton::clicked, this, [this] { radioProvider(m_c).pickInitialStation(); });
        m_bodyLayout->addStretch(1);
        m_bodyLayout->addWidget(loading);
        m_bodyLayout->addWidget(again, 0, Qt::AlignCenter);
        m_bodyLayout->addStretch(1);
        return;
    }
    for (const RadioStation &station : s.stations)
        m_bodyLayout->addWidget(row(station));
    // The trailing stretch takes the spare height, so a few rows stay at the top instead of
    // spreading out.
    m_bodyLayout->addStretch(1);
}

QWidget *RadioStationsList::row(const RadioStation &station)
{
    const AppTheme &theme = themeProvider(m_c).state();
    const RadioState &s = radioProvider(m_c).state();
    // Matches by name, as the stars do, so two stations sharing a name would both be highlighted.
    const bool active = s.activeStation && s.activeStation->name == station.name;
    auto *frame = new QFrame(m_body);
    frame->setObjectName(QStringLiteral("radioStationRow"));
    const QColor primary = toQColor(theme.primary);
    // The alpha of 51 out of 255 tints the active row with the primary colour at 20%. The
    // object-name selector keeps the border and background on the frame and off its children.
    frame->setStyleSheet(active ? QStringLiteral("#radioStationRow { background: rgba(%1,%2,%3,51); border: 1px solid %4;"
                                                 " border-radius: 8px; }")
                                      .arg(primary.red())
                                      .arg(primary.green())
                                      .arg(primary.blue())
                                      .arg(primary.name())
                                : QStringLiteral("#radioStationRow { background: %1; border-radius: 8px; }")
                                      .arg(toQColor(theme.surface).name()));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(12, 12, 12, 12);
    auto *line = new QHBoxLayout;
    const bool starred = s.starred.contains(station.name);
    auto *star = new QToolButton(frame);
    star->setObjectName(QStringLiteral("radioStar"));
    star->setText(starred ? QStringLiteral("★") : QStringLiteral("☆"));
    star->setToolTip(starred ? QStringLiteral("Quitar de favoritos") : QStringLiteral("Añadir a favoritos"));
    star->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; background: transparent; border: none;")
                            .arg(starred ? QStringLiteral("#FFC107") : toQColor(theme.textSecondary).name()));
    auto *play = new QToolButton(frame);
    play->setObjectName(QStringLiteral("radioRowPlay"));
    play->setText(QStringLiteral("▶"));
    play->setToolTip(QStringLiteral("Reproducir"));
    play->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; background: transparent; border: none;").arg(primary.name()));
    line->addWidget(star);
    line->addWidget(play);
    line->addSpacing(8);
    auto *texts = new QVBoxLayout;
    auto *name = textLabel(station.name + QStringLiteral(" - ") + station.description, frame, {.wrap = true});
    QFont nf = name->font();
    nf.setPixelSize(16);
    nf.setBold(true);
    name->setFont(nf);
    texts->addWidget(name);
    if (station.currentSong) {
        auto *song = textLabel(*station.currentSong, frame, {.wrap = true});
        song->setObjectName(QStringLiteral("radioRowSong"));
        song->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(toQColor(theme.textSecondary).name()));
        texts->addWidget(song);
    }
    line->addLayout(texts, 1);
    column->addLayout(line);
    if (station.namesite) {
        auto *site = new QPushButton(*station.namesite, frame);
        site->setObjectName(QStringLiteral("radioRowSite"));
        site->setFlat(true);
        site->setCursor(Qt::PointingHandCursor);
        site->setStyleSheet(QStringLiteral("color: %1; text-decoration: underline; font-size: 12px; text-align: left;"
                                           " border: none;")
                                .arg(primary.name()));
        const QString address = *station.namesite;
        connect(site, &QPushButton::clicked, this, [address] { openAddress(address); });
        column->addWidget(site);
    }
    if (station.salon) {
        auto *channel = new QPushButton(QStringLiteral("Canal: ") + *station.salon, frame);
        channel->setObjectName(QStringLiteral("radioRowChannel"));
        channel->setFlat(true);
        channel->setCursor(Qt::PointingHandCursor);
        channel->setStyleSheet(QStringLiteral("color: %1; text-decoration: underline; font-size: 12px; text-align: left;"
                                              " border: none;")
                                   .arg(toQColor(theme.textSecondary).name()));
        const QString salon = *station.salon;
        connect(channel, &QPushButton::clicked, this, [this, salon] {
            ircServiceProvider(m_c).joinChannel(salon);
            close();
        });
        column->addWidget(channel);
    }
    // The lambdas hold a copy because `station` refers into the provider's state, and a later
    // state may replace that list before the click.
    const RadioStation copy = station;
    connect(star, &QToolButton::clicked, this, [this, copy] { radioProvider(m_c).toggleStar(copy); });
    connect(play, &QToolButton::clicked, this, [this, copy] { playStation(copy); });
    return frame;
}

// Closes first, then hands the station to the controls. With WA_DeleteOnClose Qt defers the
// deletion to the event loop, so m_c and the `station` held by the click's lambda are still valid
// on the second line.
void RadioStationsList::playStation(const RadioStation &station)
{
    close();
    radioControlsProvider(m_c).playFromList(station);
}

// The dialog deletes itself once closed, so a caller that keeps the pointer needs a QPointer or
// must let go by then. It is not modal: show() returns at once.
RadioStationsList *showRadioStationsList(AppContainer &container, QWidget *anchor)
{
    auto *dialog = new RadioStationsList(container, anchor ? anchor->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QRect screen = (anchor && anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    // Takes 80% of the free area; multiplying before dividing loses less to integer rounding, so
    // 1920 by 1040 gives 1536 by 832.
    dialog->resize(screen.width() * 8 / 10, screen.height() * 8 / 10);
    dialog->show();
    return dialog;
}
