#pragma once

// The card under a message with a web address: "Cargando preview..." while
// the page is read, then the picture, site, title and description, or
// nothing at all. A click opens the address in the browser.

#include "media/LinkPreview.h"

#include <QColor>
#include <QImage>
#include <QWidget>

class AppContainer;

struct PreviewCardTheme {
    QColor surface = QColor::fromRgba(0xFFFFFFFF);
    QColor textPrimary = QColor::fromRgba(0xFF202124);
    QColor textSecondary = QColor::fromRgba(0xFF5F6368);
};

class LinkPreviewCard : public QWidget
{
    Q_OBJECT
public:
    enum class State { Loading, Shown, Hidden };

    LinkPreviewCard(const QString &address, const PreviewCardTheme &theme, LinkPreviewService &service,
                    QWidget *parent = nullptr);

    State state() const { return m_state; }
    const LinkPreview &preview() const { return m_preview; }
    bool hasPicture() const { return !m_picture.isNull(); }
    QString address() const { return m_address; }

    QSize sizeHint() const override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

    // Opens the address; tests put their own opener in.
    std::function<void(const QString &)> openLink;

Q_SIGNALS:
    // The card's height changed (loaded, hidden or its picture arrived).
    void heightChanged(int height);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QCoro::Task<> load();
    QCoro::Task<> loadPicture(QString address);
    int textBlockHeight(int width) const;

    QString m_address;
    PreviewCardTheme m_theme;
    LinkPreviewService &m_service;
    LinkPreview m_preview;
    QImage m_picture;
    State m_state = State::Loading;
};

LinkPreviewService &linkPreviewServiceProvider(AppContainer &container);
