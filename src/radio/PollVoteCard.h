#pragma once

#include "radio/SongSocial.h"

#include <QFrame>

#include <functional>
#include <optional>

class QLabel;
class QToolButton;
class QVariantAnimation;

// One option of the vote card: its share as a bar, the winner's trophy, the
// own vote's check, "NN% (n)" at the right.
class PollOptionRow : public QWidget
{
    Q_OBJECT
public:
    PollOptionRow(const QString &text, int votes, double share, bool own, bool winner, std::function<void()> onTap,
                  QWidget *parent = nullptr);
    void setValues(int votes, double share, bool own, bool winner, std::function<void()> onTap);

    QString text() const { return m_text; }
    QString countText() const;
    bool isTappable() const { return bool(m_onTap); }
    bool isWinner() const { return m_winner; }
    bool isOwn() const { return m_own; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_text;
    int m_votes = 0;
    double m_share = 0;
    double m_shownShare = 0;
    bool m_own = false;
    bool m_winner = false;
    std::function<void()> m_onTap;
    QVariantAnimation *m_animation = nullptr;
};

// The poll while it runs (options, live counts, time left, a vote on tap)
// and, once closed, its result until dismissed.
class PollVoteCard : public QFrame
{
    Q_OBJECT
public:
    PollVoteCard(OndinaSongSocial &social, Clock &clock, QWidget *parent = nullptr);
    // Shows `poll` with the own vote; rebuilt by the bar on every change and tick.
    void setPoll(const SongPoll &poll, std::optional<int> ownVote);

    QString title() const;
    QString countText() const;
    QList<PollOptionRow *> rows() const { return m_rows; }
    QToolButton *closeButton() const { return m_close; }
    QToolButton *endNowButton() const { return m_endNow; }
    QLabel *footer() const { return m_footer; }

private:
    OndinaSongSocial &m_social;
    Clock &m_clock;
    QLabel *m_title = nullptr;
    QLabel *m_count = nullptr;
    QToolButton *m_close = nullptr;
    QWidget *m_rowsBox = nullptr;
    QList<PollOptionRow *> m_rows;
    QWidget *m_footerRow = nullptr;
    QLabel *m_footer = nullptr;
    QToolButton *m_endNow = nullptr;
    QString m_pollId;
};
