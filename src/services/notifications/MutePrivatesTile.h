#pragma once

#include <QAbstractButton>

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

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();
    IgnoreAllPrivatesNotifier &m_ignore;
};

// The tile for the sidebar's header (the sidebar places it).
QWidget *buildMutePrivatesTile(AppContainer &container, QWidget *parent);
