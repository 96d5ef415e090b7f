#pragma once

// The channel topic on one line: centred when it fits, else scrolling right
// to left in a 15 s loop on the shared 66 ms ticker (elided instead when
// motion is reduced).

#include "core/SharedTicker.h"

#include <QPixmap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class OnScreenWatch;
class ServerFrames;
class StyledNickLayout;

class TopicMarquee final : public QWidget
{
    Q_OBJECT
public:
    static constexpr qint64 loopMs = 15000;
    static constexpr int gap = 50;
    static constexpr int padding = 16;

    // `reduceMotion` is asked at each layout; call refresh() when it changes.
    TopicMarquee(SharedTicker &ticker, std::function<bool()> reduceMotion, QWidget *parent = nullptr);
    ~TopicMarquee() override;

    void setText(const QString &text);
    QString text() const { return m_text; }
    std::optional<double> measuredWidth() const { return m_measured; }
    qint64 elapsedMs() const { return m_elapsed; }
    bool isTicking() const { return m_token != 0; }
    bool overflows() const;
    bool scrolls() const;
    // How far the scrolling row is moved left now.
    double scrollOffset() const;
    int measureCount() const { return m_measures; }
    // The emoji characters of the text drawn from their pictures.
    int emojiPictures() const;
    // Re-reads the motion setting and the size (the "build").
    void refresh();

    static QFont marqueeFont(const QFont &base);
    // Frames painted over the kept picture of what lies beneath (no parent repainted).
    int opaqueFrames() const { return m_opaqueFrames; }
    // Frames the X server composed from the kept backdrop and row (no paint at all).
    int serverFrames() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void measure();
    void setTicking(bool on);
    void onTick();
    // The scrolling copy, drawn once: a tick only moves it.
    const QPixmap &scrollingRow();
    // What the parent paints under the marquee, taken once per size and look.
    void takeBackdrop();
    void dropBackdrop();
    int shownOffset() const;
    // One step shown by the X server; false when it cannot (the widget paints).
    bool showOnServer();

    SharedTicker &m_ticker;
    std::function<bool()> m_reduceMotion;
    QString m_text;
    std::optional<double> m_measured;
    qint64 m_elapsed = 0;
    SharedTicker::Token m_token = 0;
    quint64 m_measureGeneration = 0;
    int m_measures = 0;
    QPixmap m_row;
    std::shared_ptr<const StyledNickLayout> m_line; // set when the text holds emoji
    OnScreenWatch *m_onScreen = nullptr;
    QPixmap m_backdrop;   // null: see-through, the parent paints beneath each frame
    bool m_backdropQueued = false;
    int m_shownOffset = -1;
    qreal m_dpr = 1.0;   // as last painted
    int m_opaqueFrames = 0;
    std::unique_ptr<ServerFrames> m_server;
    bool m_serverAsked = false;
    QPixmap m_tile;   // the row and its gap: one period of the loop, for the server
    qint64 m_tileOf = 0;   // the row picture it was made from
};
