/*
 * Widgets and free paint functions that draw from a few values fixed at construction or passed in.
 * Text and matrices are worked out once, in constructors, and paintEvent only reads them. The
 * banner and clock split into a paint function that takes any QPainter and a size, and a thin
 * widget that calls it with its own; the clock's angles come from a separate geometry function
 * that needs no painter. Ring pens are the exception to per-widget state: they sit in one cache
 * shared by the whole process. Dialogs and the install banner build their children in the
 * constructor and leave them to Qt's parent ownership.
 */
#include "screens/chat/messagelist/SmallViews.h"

#include "screens/chat/messagelist/MessageListLayout.h"

#include <QConicalGradient>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

#include <qrencode.h>

#include <cmath>

namespace {

// Replaces the alpha instead of scaling it, so a colour that was already translucent ends up at
// exactly `a`.
QColor faded(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

// Used for both measuring and painting the day label; sizeHint() and paintEvent() must agree on it
// or the text no longer fits its pill.
QFont labelFont()
{
    QFont f;
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    return f;
}

constexpr QRgb kQrBlue = 0xFF3B82F6;

} // namespace

// ---- day separator

DaySeparator::DaySeparator(const QDate &day, const AppTheme &theme, const QDateTime &now, QWidget *parent)
    : QWidget(parent), m_label(daySeparatorLabel(day, now)), m_theme(theme)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(m_label);
}

QSize DaySeparator::sizeHint() const
{
    const QFontMetricsF fm(labelFont());
    // Width: 20 of pill padding, 24 for the outer margins of 12, and 40 that leaves each side a
    // gap of 10 and a line of about 10. Height: the pill's 6 of padding plus 10 above and below.
    // These mirror the numbers in paintEvent().
    return QSize(int(fm.horizontalAdvance(m_label)) + 20 + 24 + 40, int(std::ceil(fm.height())) + 6 + 20);
}

void DaySeparator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont f = labelFont();
    const QFontMetricsF fm(f);
    const qreal pillW = fm.horizontalAdvance(m_label) + 20, pillH = fm.height() + 6;
    const QRectF pill((width() - pillW) / 2, 10, pillW, pillH);
    const QColor secondary = toQColor(m_theme.textSecondary);
    p.setPen(QPen(faded(secondary, 0.18), 1));
    // Both lines run at the pill's mid height and stop 10 px short of it, so they never show
    // through its translucent fill.
    const qreal y = pill.center().y();
    p.drawLine(QPointF(12, y), QPointF(pill.left() - 10, y));
    p.drawLine(QPointF(pill.right() + 10, y), QPointF(width() - 12, y));
    p.setPen(QPen(faded(secondary, 0.2), 1));
    p.setBrush(faded(toQColor(m_theme.surface), 0.85));
    p.drawRoundedRect(pill, 10, 10);
    p.setFont(f);
    p.setPen(secondary);
    p.drawText(pill, Qt::AlignCenter, m_label);
}

// The label is worked out against the clock at this moment and stays as it is for the widget's
// life.
QWidget *buildDaySeparator(const QDate &day, const AppTheme &theme, QWidget *parent)
{
    return new DaySeparator(day, theme, QDateTime::currentDateTime(), parent);
}

// ---- install banner

InstallAppBanner::InstallAppBanner(std::function<void()> install, std::function<void()> dismiss, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("installAppBanner"));
    // A plain QWidget subclass paints a style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    auto *icon = new QLabel(QStringLiteral("📲"), this);
    auto *text = new QLabel(QStringLiteral("Añade Parlavox a la pantalla de inicio para usarlo como app"), this);
    QFont f = text->font();
    f.setPixelSize(14);
    text->setFont(f);
    text->setWordWrap(true);
    m_install = new QPushButton(QStringLiteral("Añadir"), this);
    m_dismiss = new QPushButton(QStringLiteral("Ahora no"), this);
    m_install->setFlat(true);
    m_dismiss->setFlat(true);
    row->addWidget(icon);
    row->addWidget(text, 1);
    row->addWidget(m_install);
    row->addWidget(m_dismiss);
    // The callback is copied into the lambda, so it outlives the constructor's argument. The test
    // matters because calling an empty std::function throws. A click does nothing else: hiding the
    // banner is left to the callback.
    connect(m_install, &QPushButton::clicked, this, [install] {
        if (install)
            install();
    });
    connect(m_dismiss, &QPushButton::clicked, this, [dismiss] {
        if (dismiss)
            dismiss();
    });
}

// ---- QR code

QrMatrix encodeQr(const QString &text)
{
    QrMatrix out;
    // Encoded as bytes with an explicit length, so accented letters take two bytes each and use up
    // capacity faster than the character count suggests.
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return out;
    // Version 0 asks for the smallest that holds the data; one 8-bit segment.
    QRcode *code = QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                                     QR_ECLEVEL_L);
    // Null when the text exceeds what the largest version holds. The matrix then keeps size 0,
    // which QrCodeView takes as nothing to draw.
    if (!code)
        return out;
    out.size = code->width;
    out.version = code->version;
    out.dark.resize(size_t(code->width * code->width));
    // The library gives one byte per module: the lowest bit is dark or light, the others describe
    // the module's role and must be masked off.
    for (int i = 0; i < code->width * code->width; ++i)
        out.dark[size_t(i)] = code->data[i] & 1;
    // The library allocated the code and the caller owns it; everything needed has been copied by
    // now.
    QRcode_free(code);
    return out;
}

QrCodeView::QrCodeView(const QString &text, QWidget *parent) : QWidget(parent), m_matrix(encodeQr(text))
{
    setFixedSize(220, 220);
    setAccessibleName(QStringLiteral("qr code"));
}

void QrCodeView::paintEvent(QPaintEvent *)
{
    // Also keeps the division by the matrix size below from dividing by zero.
    if (m_matrix.size == 0)
        return;
    QPainter p(this);
    const qreal margin = 10;
    // Usually fractional: a 25-module code in 220 px gets (220 - 20) / 25 = 8 px, a 29-module one
    // about 6.9. The extra 0.02 on each square makes neighbours overlap, so rounding leaves no
    // gaps between them. Light modules aren't painted; the background behind the view has to
    // supply them.
    const qreal cell = (std::min(width(), height()) - 2 * margin) / m_matrix.size;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kQrBlue));
    for (int y = 0; y < m_matrix.size; ++y)
        for (int x = 0; x < m_matrix.size; ++x)
            if (m_matrix.at(x, y))
                p.drawRect(QRectF(margin + x * cell, margin + y * cell, cell + 0.02, cell + 0.02));
}

ShareQrDialog::ShareQrDialog(const QString &webChatUrl, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Comparte Parlavox"));
    auto *column = new QVBoxLayout(this);
    column->setAlignment(Qt::AlignHCenter);
    auto *title = new QLabel(QStringLiteral("Comparte Parlavox"), this);
    QFont tf = title->font();
    tf.setPixelSize(20);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    column->addWidget(title, 0, Qt::AlignLeft);
    auto *intro = new QLabel(QStringLiteral("Escanea el código con tu móvil para abrir Parlavox."), this);
    intro->setAlignment(Qt::AlignCenter);
    intro->setWordWrap(true);
    column->addWidget(intro);
    column->addSpacing(16);
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("qrBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the border and white fill on the box alone; an unqualified rule would
    // cascade to the code view inside it. The white also serves as the code's light modules.
    box->setStyleSheet(QStringLiteral("#qrBox { background: white; border: 1px solid #d0d0d0; border-radius: 12px; }"));
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 12, 12, 12);
    m_code = new QrCodeView(webChatUrl, box);
    boxLayout->addWidget(m_code);
    column->addWidget(box, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    m_address = new QLabel(webChatUrl, this);
    // QLabel guesses the format by default; plain text shows the address literally.
    m_address->setTextFormat(Qt::PlainText);
    m_address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_address->setAlignment(Qt::AlignCenter);
    m_address->setWordWrap(true);
    QFont af = m_address->font();
    af.setWeight(QFont::DemiBold);
    m_address->setFont(af);
    m_address->setMaximumHeight(QFontMetrics(af).lineSpacing() * 2 + 4);
    m_address->setStyleSheet(QStringLiteral("color: #3B82F6;"));
    column->addWidget(m_address);
    auto *close = new QPushButton(QStringLiteral("Cerrar"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    column->addWidget(close, 0, Qt::AlignRight);
}

// ---- ASCII banner

QString asciiBannerText()
{
    // The five rows of art are 50 characters each, trailing spaces included. paintAsciiBanner()
    // centres each row by its own width, so a trimmed space would shift that row against the
    // others.
    return QStringLiteral(" ____   _    ____  _        _ __     _____  __  __\n"
                          "|  _ \\ / \\  |  _ \\| |      / \\\\ \\   / / _ \\ \\ \\/ /\n"
                          "| |_) / _ \\ | |_) | |     / _ \\\\ \\ / / | | | \\  / \n"
                          "|  __/ ___ \\|  _ <| |___ / ___ \\\\ V /| |_| | /  \\ \n"
                          "|_| /_/   \\_\\_| \\_\\_____/_/   \\_\\\\_/  \\___/ /_/\\_\\\n"
                          "                                                  \n"
                          "\n"
                          "          IRC Network · Desde 1999-2026");
}

void paintAsciiBanner(QPainter &p, const QSizeF &size)
{
    if (size.width() <= 0 || size.height() <= 0)
        return;
    p.fillRect(QRectF(QPointF(0, 0), size), QColor(255, 255, 255, int(255 * 0.32)));
    QFont f(QStringLiteral("Courier New"));
    f.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Menlo"), QStringLiteral("SFMono-Regular"),
                   QStringLiteral("monospace")});
    f.setStyleHint(QFont::Monospace);
    f.setWeight(QFont::Bold);
    // 2.2% of the width: 1000 px gives a 22 px font. The floor of 1 is there because
    // setPixelSize() rejects zero.
    f.setPixelSize(std::max(1, int(std::lround(size.width() * 0.022))));
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    const QStringList lines = asciiBannerText().split(u'\n');
    const QFontMetricsF fm(f);
    qreal longest = 0;
    for (const QString &line : lines)
        longest = std::max(longest, fm.horizontalAdvance(line));
    // Caps the text block at 85% of the width; a line wider than that starts at the block's left
    // edge instead of being centred.
    longest = std::min(longest, size.width() * 0.85);
    const qreal lineH = f.pixelSize(); // line height 1.0
    const qreal top = (size.height() - lineH * lines.size()) / 2;
    const qreal left = (size.width() - longest) / 2;
    // Spans the whole area, not one line, so the colours run diagonally across all rows as a
    // single sweep. The seven stops fall at 0, 1/6, 2/6 and so on up to 1.
    QLinearGradient g(QPointF(0, 0), QPointF(size.width(), size.height()));
    const QList<QRgb> colours = {0xFFFFD700, 0xFFFFF44F, 0xFFFFD700, 0xFF4169E1, 0xFFE31E24, 0xFFFFD700, 0xFFFFF44F};
    for (int i = 0; i < colours.size(); ++i)
        g.setColorAt(double(i) / (colours.size() - 1), QColor::fromRgba(colours.at(i)));
    p.setFont(f);
    // Text is drawn with the pen, so the gradient has to go in as the pen's brush.
    p.setPen(QPen(QBrush(g), 1));
    for (int i = 0; i < lines.size(); ++i) {
        const qreal w = std::min(fm.horizontalAdvance(lines.at(i)), longest);
        p.drawText(QRectF(left + (longest - w) / 2, top + i * lineH, w + 1, lineH), Qt::AlignLeft | Qt::AlignVCenter,
                   lines.at(i));
    }
}

void AsciiBannerPainter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintAsciiBanner(p, size());
}

// ---- countdown clock

CountdownClockGeometry countdownClockGeometry(const QSizeF &size, double elapsed)
{
    // For 200 x 100 and elapsed 0.25: r = 0.42 * 100 / 2 = 21, the arc sweeps 270 degrees and the
    // hand is at -90, which is 9 o'clock. The arc runs clockwise from 12, so the hand always
    // points at its moving end. From elapsed 1 on there is no arc.
    CountdownClockGeometry g;
    g.r = 0.42 * std::min(size.width(), size.height()) / 2;
    g.centre = QPointF(size.width() / 2, size.height() / 2);
    const double sweep = (1.0 - elapsed) * 360.0;
    if (sweep > 0)
        g.arcSweepDegrees = sweep;
    g.handAngleDegrees = std::fmod(-elapsed * 360.0, 360.0);
    // At elapsed 0 and 1 fmod gives -0.0, which compares equal to 0, so the assignment only drops
    // the sign.
    if (g.handAngleDegrees == 0)
        g.handAngleDegrees = 0; // no negative zero
    return g;
}

void paintCountdownClock(QPainter &p, const QSizeF &size, const QColor &colour, double elapsed)
{
    if (size.width() <= 0 || size.height() <= 0)
        return;
    const CountdownClockGeometry g = countdownClockGeometry(size, elapsed);
    const qreal r = g.r;
    // Pen, brush and render hints are restored at the end, so the caller's painter comes back as
    // it was. All lengths below are fractions of r and scale with the clock.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(faded(colour, 0.3), 0.035 * r));
    p.drawEllipse(g.centre, r, r);
    for (int i = 0; i < 60; ++i) {
        const bool major = i % 5 == 0;
        const qreal a = qDegreesToRadians(i / 60.0 * 360.0);
        const qreal from = major ? 0.86 * r : 0.92 * r;
        QPen pen(faded(colour, major ? 0.38 : 0.2), major ? 0.018 * r : 0.008 * r);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // Screen y grows downwards, hence the minus: angle 0 points up and angles grow clockwise.
        const QPointF dir(std::sin(a), -std::cos(a));
        p.drawLine(g.centre + dir * from, g.centre + dir * 0.98 * r);
    }
    if (g.arcSweepDegrees) {
        QPen pen(faded(colour, 0.55), 0.06 * r);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // drawArc() takes sixteenths of a degree: 90 * 16 is 12 o'clock, and a negative span goes
        // clockwise, so 270 degrees left becomes -4320.
        const qreal ar = 0.76 * r;
        // Qt angles run counter-clockwise from 3 o'clock.
        p.drawArc(QRectF(g.centre.x() - ar, g.centre.y() - ar, 2 * ar, 2 * ar), 90 * 16,
                  -int(std::lround(*g.arcSweepDegrees * 16)));
    }
    QPen hand(faded(colour, 0.5), 0.022 * r);
    hand.setCapStyle(Qt::RoundCap);
    p.setPen(hand);
    const qreal a = qDegreesToRadians(g.handAngleDegrees);
    p.drawLine(g.centre, g.centre + QPointF(std::sin(a), -std::cos(a)) * 0.7 * r);
    p.setPen(Qt::NoPen);
    p.setBrush(faded(colour, 0.5));
    p.drawEllipse(g.centre, 0.03 * r, 0.03 * r);
    p.restore();
}

CountdownClockPainter::CountdownClockPainter(const QColor &colour, double elapsed, QWidget *parent)
    : QWidget(parent), m_colour(colour), m_elapsed(elapsed)
{
}

void CountdownClockPainter::setElapsed(double elapsed)
{
    // An unchanged value schedules no repaint, so this can be called on every tick.
    if (elapsed == m_elapsed)
        return;
    m_elapsed = elapsed;
    update();
}

void CountdownClockPainter::setColour(const QColor &colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

void CountdownClockPainter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintCountdownClock(p, size(), m_colour, m_elapsed);
}

// ---- gradient ring

namespace {
// One accessor, so that gradientRingPaint() and gradientRingCacheSize() see the same hash. It has
// no lock; callers must stay on one thread.
QHash<QString, QPen> &ringCache()
{
    static QHash<QString, QPen> cache; // process-wide, bounded below
    return cache;
}

QColor lightnessShift(const QColor &c, double delta)
{
    // Hue, saturation and alpha are kept. The clamp holds lightness in range: 0.5 shifted by 0.35
    // gives 0.85, while 0.9 stops at 1.
    const QColor hsl = c.toHsl();
    const double l = std::clamp(hsl.lightnessF() + delta, 0.0, 1.0);
    return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), float(l), hsl.alphaF());
}
} // namespace

QPen gradientRingPaint(const QColor &colour, const QSizeF &size, const QString &variant)
{
    // The size belongs in the key because the gradient's centre is in absolute pixels: a pen made
    // for one size would be off centre in another.
    const QString key = QString::number(colour.rgba()) + u'|' + QString::number(size.width()) + u'x'
                      + QString::number(size.height()) + u'|' + variant;
    QHash<QString, QPen> &cache = ringCache();
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    const qreal side = (std::min(size.width(), size.height()) / 2 - 1.25) * 2;
    const QPointF centre(size.width() / 2, size.height() / 2);
    // Conical stops run counter-clockwise from 3 o'clock, so the lighter tone falls at the top and
    // the darker at the bottom. The first and last stops match, which hides the seam.
    QConicalGradient g(centre, 0);
    g.setColorAt(0.0, colour);
    g.setColorAt(0.25, lightnessShift(colour, 0.35));
    g.setColorAt(0.5, colour);
    g.setColorAt(0.75, lightnessShift(colour, -0.35));
    g.setColorAt(1.0, colour);
    Q_UNUSED(side);
    QPen pen(QBrush(g), 2.5);
    // Tested before the insert, so the cache holds 65 pens at most; the next new key empties it
    // and starts again at one.
    if (cache.size() > 64)
        cache.clear();
    cache.insert(key, pen);
    return pen;
}

int gradientRingCacheSize()
{
    return int(ringCache().size());
}

QuotedMessageDialog::QuotedMessageDialog(const ChatMessage &quoted, int replies, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("quotedMessageDialog"));
    setWindowTitle(QStringLiteral("Mensaje original de ") + quoted.nick);
    auto *column = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("↩ Mensaje original de ") + quoted.nick, this);
    // The nick is another user's text as well, so it gets the same treatment as the body.
    title->setTextFormat(Qt::PlainText);
    QFont tf = title->font();
    tf.setWeight(QFont::Bold);
    title->setFont(tf);
    column->addWidget(title);
    // Another user's text: never read as markup.
    auto *body = new QLabel(quoted.message, this);
    body->setObjectName(QStringLiteral("quotedText"));
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(body);
    // Without replies there is no badge at all, rather than one that says 0.
    if (replies > 0) {
        auto *badge = new QLabel(QStringLiteral("↩ ") + QString::number(replies) + u' '
                                     + (replies == 1 ? QStringLiteral("respuesta") : QStringLiteral("respuestas")),
                                 this);
        badge->setObjectName(QStringLiteral("quotedReplies"));
        badge->setTextFormat(Qt::PlainText);
        column->addWidget(badge);
    }
    auto *close = new QPushButton(QStringLiteral("Cerrar"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    column->addLayout(buttons);
}

// open() shows the dialog window-modal and returns at once. The dialog deletes itself on closing,
// so the returned pointer is valid only until then.
QuotedMessageDialog *showQuotedMessageDialog(const ChatMessage &quoted, int replies, QWidget *parent)
{
    auto *dialog = new QuotedMessageDialog(quoted, replies, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}
