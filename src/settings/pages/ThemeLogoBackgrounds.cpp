/*
 * Draws what lies behind a conversation: its own image if one has loaded, otherwise a faint layer
 * chosen by the theme name. ChatBackgroundView::refresh is the one place that decides; the theme
 * notifier, the backgrounds notifier, a change of conversation and a finished load all lead to it.
 * The image is painted by the view itself, while the logo is a child widget with its own loading
 * and painting. Loads finish through callbacks, so both classes check that the receiver still
 * exists, and the view also checks that the address is still the wanted one.
 */
#include "settings/pages/ThemeLogoBackgrounds.h"

#include "core/AppContainer.h"
#include "core/Config.h"
#include "settings/ThemeNotifier.h"
#include "settings/pages/ChannelBackgrounds.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPointer>
#include <QTimerEvent>

ThemeLogoConfig &themeLogoConfigProvider(AppContainer &container)
{
    return container.provide<ThemeLogoConfig>("themeLogoConfig", [&container] {
        // The addresses are put together when this factory runs. A later change to webServicesBase
        // does not alter strings already built.
        const Config &config = configProvider(container);
        auto logos = std::make_unique<ThemeLogoConfig>();
        logos->semanaSantaLogo = config.webServicesBase + QStringLiteral("/branding/semana_santa_sevilla.png");
        logos->broadcasterLogo = config.webServicesBase + QStringLiteral("/branding/canal_sur.png");
        return logos;
    });
}

LogoLayer::LogoLayer(AppContainer &container, const QString &address, Look look, QWidget *parent)
    : QWidget(parent), m_look(look)
{
    setObjectName(QStringLiteral("logoLayer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Only the Broadcaster look animates while loading, so the Quiet look needs no timer. It is
    // started before the load, so that a callback arriving at once would still find it and stop
    // it.
    if (m_look == Look::Broadcaster)
        m_timer = startTimer(80);
    QPointer<LogoLayer> self(this);
    backgroundImagesProvider(container).load(address, kDecodeWidth, this, [self](const QImage &image) {
        if (!self)
            return;
        self->m_image = image;
        // A null image is how a failed load shows itself here. Either outcome ends the animation
        // and emits settled, so listeners have to read state() to tell them apart.
        self->m_state = image.isNull() ? State::Failed : State::Shown;
        if (self->m_timer) {
            self->killTimer(self->m_timer);
            self->m_timer = 0;
        }
        self->update();
        Q_EMIT self->settled();
    });
}

void LogoLayer::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_timer) {
        // Twelve steps of 30 degrees at 80 ms each make one turn in about 960 ms. The modulo keeps
        // the angle between 0 and 330.
        m_spin = (m_spin + 30) % 360;
        update();
    }
}

void LogoLayer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_state == State::Shown) {
        // Fits the whole logo and centres it. A 1920x1080 image in an 800x600 widget becomes
        // 800x450, drawn at x 0 and y 75.
        const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
        p.drawImage(QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted), m_image);
        return;
    }
    if (m_look == Look::Quiet)
        return;
    const QPoint centre = rect().center();
    if (m_state == State::Loading) {
        QPen pen(palette().color(QPalette::Highlight), 4);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // QPainter counts angles in sixteenths of a degree, counter-clockwise when positive. The
        // negated start makes the arc turn clockwise: a spin of 30 starts at -480, and the span
        // stays 4320, three quarters of a circle.
        p.drawArc(QRect(centre - QPoint(18, 18), QSize(36, 36)), -m_spin * 16, 270 * 16);
        return;
    }
    // An image that cannot be shown: a 64 px grey picture with a slash.
    p.setPen(QPen(QColor::fromRgba(kFailedGrey), 4));
    const QRect box(centre - QPoint(32, 26), QSize(64, 52));
    p.drawRoundedRect(box, 6, 6);
    p.drawLine(box.topLeft() + QPoint(-4, -4), box.bottomRight() + QPoint(4, 4));
}

QWidget *semanaSantaLogoLayer(AppContainer &container, QWidget *parent)
{
    return new LogoLayer(container, themeLogoConfigProvider(container).semanaSantaLogo, LogoLayer::Look::Quiet, parent);
}

QWidget *broadcasterLogoLayer(AppContainer &container, QWidget *parent)
{
    return new LogoLayer(container, themeLogoConfigProvider(container).broadcasterLogo, LogoLayer::Look::Broadcaster,
                         parent);
}

QWidget *festiveBackgroundForTheme(AppContainer &container, const QString &themeName, QWidget *parent)
{
    // The name has to match exactly, including case. Any other name gets a plain widget rather
    // than null, so the caller can apply its effect and geometry without a check.
    if (themeName == u"Semana Santa Sevilla")
        return semanaSantaLogoLayer(container, parent);
    if (themeName == u"Canal Sur")
        return broadcasterLogoLayer(container, parent);
    auto *empty = new QWidget(parent);
    empty->setObjectName(QStringLiteral("emptyLayer"));
    empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    return empty;
}

// ---- chat background ------------------------------------------------------------------------

ChatBackgroundView::ChatBackgroundView(AppContainer &container, QWidget *parent) : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("chatBackgroundView"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&themeProvider(container), &NotifierBase::changed, this, &ChatBackgroundView::refresh);
    connect(&channelBackgroundsProvider(container), &NotifierBase::changed, this, &ChatBackgroundView::refresh);
    refresh();
}

void ChatBackgroundView::setConversation(const QString &conversation)
{
    if (m_conversation == conversation)
        return;
    m_conversation = conversation;
    refresh();
}

// The cast gives null both when there is no layer and when the layer is the plain empty widget.
LogoLayer *ChatBackgroundView::logoLayer() const { return qobject_cast<LogoLayer *>(m_logo); }

void ChatBackgroundView::refresh()
{
    const QString address = channelBackgroundsProvider(m_container).backgroundFor(m_conversation).value_or(QString());
    if (address != m_address) {
        // The new address is stored before the load starts, because the callback compares against
        // it. Clearing the image at the same time lets the theme's layer show while the new
        // picture loads.
        m_address = address;
        m_image = {};
        if (!address.isEmpty()) {
            QPointer<ChatBackgroundView> self(this);
            backgroundImagesProvider(m_container).load(address, 1920, this, [self, address](const QImage &image) {
                // Drops a late result: if the user moves from conversation A to B before A's image
                // arrives, A's address no longer matches. On a match the nested refresh finds the
                // address unchanged, starts no second load and removes the logo.
                if (self && self->m_address == address) {
                    self->m_image = image;
                    self->refresh();
                    self->update();
                }
            });
        }
    }
    // A conversation with its own image shows no logo.
    const QString theme = m_image.isNull() ? themeProvider(m_container).state().name : QString();
    // An unchanged theme keeps its layer, so repeated refreshes do not reload the logo. The second
    // condition covers a missing layer while a theme name is set.
    if (theme != m_logoTheme || (!m_logo && !theme.isEmpty())) {
        delete m_logo;
        m_logo = nullptr;
        m_logoTheme = theme;
        if (!theme.isEmpty()) {
            m_logo = festiveBackgroundForTheme(m_container, theme, this);
            auto *opacity = new QGraphicsOpacityEffect(m_logo);
            opacity->setOpacity(kLogoOpacity);
            m_logo->setGraphicsEffect(opacity);
            m_logo->setGeometry(rect());
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            m_logo->show();
        }
    }
    update();
}

void ChatBackgroundView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout manages the layer, so its geometry has to follow the view by hand.
    if (m_logo)
        m_logo->setGeometry(rect());
}

void ChatBackgroundView::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Covers the view and lets the overflow be clipped. A 1920x1080 image in an 800x600 view
    // becomes 1066x600, drawn at x -133.
    const QSize scaled = m_image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRect(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled), m_image);
}
