#pragma once

#include "radio/RadioStatus.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <optional>

class SharedTicker;

// The thin dark strip under the radio controls: the live/auto badge and one
// line that scrolls like a ticker only while it does not fit.
class OnScreenWatch;

class NowPlayingStrip : public QWidget
{
    Q_OBJECT
public:
    struct Inputs {
        std::optional<RadioStatus> status;
        std::optional<QString> liveDj;
        std::optional<QString> currentSong;
        bool loading = false;
        QString stationName = QStringLiteral("Ondina Radio");
        bool offline = false;
        bool connecting = false;   // a start under way
        bool operator==(const Inputs &) const = default;
    };
    static constexpr int kHeight = 24;
    static constexpr double kPixelsPerSecond = 35.0;

    NowPlayingStrip(SharedTicker &ticker, QWidget *parent = nullptr);
    ~NowPlayingStrip() override;

    void setInputs(const Inputs &inputs);
    void setReduceMotion(bool on);

    static bool isLive(const Inputs &inputs);
    static QString text(const Inputs &inputs);

    bool scrolling() const { return m_scrolling; }
    double scrollOffset() const { return m_scrollOffset; }
    double cycleLength() const { return m_cycleLength; }
    int repaintCount() const { return m_paints; }
    QFont lineFont() const;
    // The width the line gets at the strip's present size.
    int freeWidth() const;
    // Where the line runs: a tick repaints only this.
    QRect lineArea() const;
    // Runs the post-layout overflow check now (tests; otherwise after each layout).
    void updateTicker();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    QSize sizeHint() const override { return {300, kHeight}; }

private:
    OnScreenWatch *m_onScreen = nullptr;
    void onTick();
    void subscribe();
    void unsubscribe();
    int textLeft() const;
    // The moving line, shaped once: a tick only shifts it.
    const QPixmap &scrollingLine();

    SharedTicker &m_ticker;
    Inputs m_inputs;
    QString m_text;
    QString m_contentKey;
    bool m_reduceMotion = false;
    double m_scrollOffset = 0;
    double m_cycleLength = 0;
    bool m_scrolling = false;
    quint64 m_token = 0;
    int m_paints = 0;
    bool m_checkQueued = false;
    QPixmap m_line;
};
