/*
 * Shows a song poll as a card whose option rows double as vote buttons and result bars. setPoll()
 * takes a snapshot of the poll, refreshes the header, rows and footer, and creates rows only when
 * it has to. Taps and buttons call the social object and change nothing on the card themselves;
 * votes and the countdown move on the next setPoll(). Each row slides its bar towards the new
 * share while its figures change at once.
 */
#include "radio/PollVoteCard.h"

#include "core/Clock.h"
#include "radio/RadioBotLinesBanners.h"
#include "radio/SongReactionButton.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {
const QColor kAmber(0xFF, 0xB3, 0x00);

// 1 gives "1 voto"; 0 and 2 take the plural.
QString votesWord(qsizetype n) { return QString::number(n) + QStringLiteral(" voto") + (n == 1 ? QString() : QStringLiteral("s")); }

} // namespace

PollOptionRow::PollOptionRow(const QString &text, int votes, double share, bool own, bool winner,
                             std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_text(text)
{
    setObjectName(QStringLiteral("pollOptionRow"));
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(200);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_shownShare = v.toDouble();
        QWidget::update();
    });
    // Set before setValues(), so the bar of a new row starts at its final width instead of growing
    // from zero.
    m_shownShare = std::clamp(share, 0.0, 1.0);
    setValues(votes, share, own, winner, std::move(onTap));
}

void PollOptionRow::setValues(int votes, double share, bool own, bool winner, std::function<void()> onTap)
{
    m_votes = votes;
    m_own = own;
    m_winner = winner;
    m_onTap = std::move(onTap);
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    const double target = std::clamp(share, 0.0, 1.0);
    // Compared with the last target, not the width on screen, so repeating the same values leaves
    // a running animation alone.
    if (target != m_share) {
        m_animation->stop();
        // Starting from the width shown avoids a jump: a bar caught at 0.4 goes on from 0.4.
        m_animation->setStartValue(m_shownShare);
        m_animation->setEndValue(target);
        m_animation->start();
    }
    // countText() reads this share, so it is set before the accessible name is built.
    m_share = target;
    setAccessibleName(m_text + u' ' + countText());
    QWidget::update();
}

QString PollOptionRow::countText() const
{
    // One vote of three reads "33% (1)". Each row rounds by itself, so three equal rows add up to
    // 99.
    return QString::number(std::lround(100 * m_share)) + QStringLiteral("% (") + QString::number(m_votes) + u')';
}

QSize PollOptionRow::sizeHint() const { return QSize(240, 40); }

void PollOptionRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the border, which is centred on the path.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(r, 8, 8);
    p.fillPath(path, QColor(255, 255, 255, 18));
    const QColor bar = m_winner ? kAmber : kRadioPurple;
    QColor barFill = bar;
    barFill.setAlphaF(0.45f);
    // The clip gives the bar the row's rounded corners; it is undone before the border, whose
    // outer half would otherwise be cut off.
    p.save();
    p.setClipPath(path);
    p.fillRect(QRectF(r.left(), r.top(), r.width() * m_shownShare, r.height()), barFill);
    p.restore();
    const bool strong = m_own || m_winner;
    p.setPen(QPen(strong ? QColor(255, 255, 255, 220) : QColor(255, 255, 255, 60), strong ? 1.6 : 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);

    QFont f = font();
    f.setPixelSize(13);
    p.setFont(f);
    p.setPen(Qt::white);
    qreal x = r.left() + 10;
    // The trophy takes the place of the tick when the own choice wins.
    const QString mark = m_winner ? QStringLiteral("🏆") : m_own ? QStringLiteral("✔") : QString();
    if (!mark.isEmpty()) {
        p.drawText(QRectF(x, r.top(), 20, r.height()), Qt::AlignVCenter | Qt::AlignLeft, mark);
        x += 22;
    }
    const QString count = countText();
    // The extra 10 px are an 8 px right margin and 2 px of slack for the text.
    const qreal countWidth = QFontMetricsF(f).horizontalAdvance(count) + 10;
    p.drawText(QRectF(r.right() - countWidth, r.top(), countWidth - 8, r.height()), Qt::AlignVCenter | Qt::AlignRight,
               count);
    // In a 240 px row with a mark and a count box of 60, the text gets 239 - 60 - 33 - 4 = 142 px.
    // The floor of 20 keeps the width positive in very narrow rows.
    const qreal textWidth = std::max<qreal>(20, r.right() - countWidth - x - 4);
    const QStringList lines = wrapLines(m_text, f, textWidth, 2);
    const qreal lh = QFontMetricsF(f).height();
    // Centres the block of lines: two lines of 16 px in the inner 38 px start 3 px down.
    qreal y = r.top() + (r.height() - lh * lines.size()) / 2;
    for (const QString &line : lines) {
        p.drawText(QRectF(x, y, textWidth, lh), Qt::AlignVCenter | Qt::AlignLeft, line);
        y += lh;
    }
}

void PollOptionRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the row cancels the tap, and a row without a callback ignores it.
    if (m_onTap && rect().contains(event->position().toPoint()))
        m_onTap();
}

PollVoteCard::PollVoteCard(OndinaSongSocial &social, Clock &clock, QWidget *parent)
    : QFrame(parent), m_social(social), m_clock(clock)
{
    setObjectName(QStringLiteral("pollVoteCard"));
    setStyleSheet(QStringLiteral("#pollVoteCard { background: #2A1B4D; border-radius: 10px; }"
                                 " #pollVoteCard QLabel { color: white; background: transparent; }"
                                 " #pollVoteCard QToolButton { color: white; background: transparent; border: none; }"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(6);
    auto *header = new QHBoxLayout;
    auto *icon = new QLabel(QStringLiteral("🗳️"), this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("pollTitle"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("pollCount"));
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("pollDismiss"));
    m_close->setText(QStringLiteral("✕"));
    m_close->setToolTip(QStringLiteral("Cerrar"));
    connect(m_close, &QToolButton::clicked, this, [this] { m_social.dismissPoll(); });
    header->addWidget(icon);
    header->addWidget(m_title, 1);
    header->addWidget(m_count);
    header->addWidget(m_close);
    column->addLayout(header);
    // Rows come and go in a box of their own, so they stay between the header and the footer.
    m_rowsBox = new QWidget(this);
    auto *rows = new QVBoxLayout(m_rowsBox);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    column->addWidget(m_rowsBox);
    m_footerRow = new QWidget(this);
    auto *footer = new QHBoxLayout(m_footerRow);
    footer->setContentsMargins(0, 0, 0, 0);
    m_footer = new QLabel(m_footerRow);
    m_footer->setObjectName(QStringLiteral("pollFooter"));
    m_footer->setTextFormat(Qt::PlainText); // the creator's nick comes from the network
    m_endNow = new QToolButton(m_footerRow);
    m_endNow->setObjectName(QStringLiteral("pollEndNow"));
    m_endNow->setText(QStringLiteral("Cerrar ya"));
    connect(m_endNow, &QToolButton::clicked, this, [this] { m_social.endPoll(); });
    footer->addWidget(m_footer, 1);
    footer->addWidget(m_endNow);
    column->addWidget(m_footerRow);
}

QString PollVoteCard::title() const { return m_title->text(); }
QString PollVoteCard::countText() const { return m_count->text(); }

void PollVoteCard::setPoll(const SongPoll &poll, std::optional<int> ownVote)
{
    const QList<int> counts = OndinaSongSocial::pollCounts(poll);
    const qsizetype n = poll.votes.size();
    const bool closed = poll.closed;
    // Without a winner the comparison with each row index below is false, so an open poll marks
    // none.
    const std::optional<int> winner = closed ? OndinaSongSocial::pollWinner(poll) : std::nullopt;
    // Whole seconds, cut down: 95400 ms left shows 1:35. Past the end it stays at 0:00.
    const qint64 left = std::max<qint64>(0, (poll.endsAt.toMSecsSinceEpoch() - m_clock.nowMs()) / 1000);

    m_title->setText(closed ? QStringLiteral("Resultado") : QStringLiteral("¿Qué suena después?"));
    m_count->setText(closed ? votesWord(n)
                            : QStringLiteral("%1:%2 · %3").arg(left / 60).arg(left % 60, 2, 10, QLatin1Char('0')).arg(n));
    m_close->setVisible(closed);

    // Rows are kept while the poll and its number of options are the same, which lets their bars
    // animate. A kept row also keeps its option text, as setValues() does not change it.
    if (poll.id != m_pollId || m_rows.size() != poll.options.size()) {
        qDeleteAll(m_rows);
        m_rows.clear();
        m_pollId = poll.id;
    }
    // An empty callback makes a row show the plain arrow and ignore taps.
    const bool tappable = !closed && m_social.hasMessageTags();
    for (int i = 0; i < poll.options.size(); ++i) {
        // An index beyond the counts gives 0.
        const int votes = counts.value(i);
        // Without votes the division would be 0 by 0, so the share is set to zero; 3 of 4 votes
        // give 0.75.
        const double share = n == 0 ? 0.0 : double(votes) / double(n);
        std::function<void()> tap;
        if (tappable)
            tap = [social = &m_social, i] { social->vote(i); };
        if (i < m_rows.size()) {
            m_rows[i]->setValues(votes, share, ownVote == i, winner == i, tap);
        } else {
            auto *row = new PollOptionRow(poll.options.at(i), votes, share, ownVote == i, winner == i, tap, m_rowsBox);
            m_rowsBox->layout()->addWidget(row);
            m_rows << row;
        }
    }
    m_footerRow->setVisible(!closed);
    const QString by = QStringLiteral("Lanzada por ") + poll.creator;
    // Cut at a fixed 220 px whatever the card's width, so a long nick cannot stretch the footer.
    m_footer->setText(QFontMetrics(m_footer->font()).elidedText(by, Qt::ElideRight, 220));
    // Ending early is offered only for an own poll that is still open.
    m_endNow->setVisible(!closed && m_social.isOwnPoll());
}
