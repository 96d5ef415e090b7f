#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>

class AppContainer;
class IgnoreAllPrivatesNotifier;

// The small rounded toggle beside the "MENSAJES PRIVADOS" header: "OFF"
// while private messages arrive, "ON" while they are all ignored.
class MutePrivatesTile final : public QAbstractButton
{
    Q_OBJECT
public:
    explicit MutePrivatesTile(IgnoreAllPrivatesNotifier &ignore, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // The colour of the "OFF" tile's mark and text (white when not given);
    // a light theme gives its own text colour, or the tile can't be seen.
    void setInk(std::function<QColor()> ink);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();
    IgnoreAllPrivatesNotifier &m_ignore;
    std::function<QColor()> m_ink;
};

// The tile for the sidebar's header (the sidebar places it).
QWidget *buildMutePrivatesTile(AppContainer &container, QWidget *parent);
