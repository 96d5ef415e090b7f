#pragma once

// Small self-contained views of the shell: the day separator row, the
// install banner, the share-by-QR dialog and three painters.

#include "irc/ChatMessage.h"
#include "settings/ThemePalette.h"

#include <QBrush>
#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QPen>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPainter;
class QPushButton;

// The separator row: lines either side of the day's label pill.
class DaySeparator : public QWidget
{
    Q_OBJECT
public:
    DaySeparator(const QDate &day, const AppTheme &theme, const QDateTime &now = QDateTime::currentDateTime(),
                 QWidget *parent = nullptr);
    QString label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    AppTheme m_theme;
};
QWidget *buildDaySeparator(const QDate &day, const AppTheme &theme, QWidget *parent = nullptr);

class InstallAppBanner : public QWidget
{
    Q_OBJECT
public:
    InstallAppBanner(std::function<void()> install, std::function<void()> dismiss, QWidget *parent = nullptr);
    QPushButton *installButton() const { return m_install; }
    QPushButton *dismissButton() const { return m_dismiss; }

private:
    QPushButton *m_install;
    QPushButton *m_dismiss;
};

// The QR matrix of a text: one byte-mode segment of its UTF-8 bytes at level
// L in the smallest version that holds it. Empty when it can't be encoded.
struct QrMatrix {
    int size = 0;
    std::vector<bool> dark; // row-major
    int version = 0;
    bool at(int x, int y) const { return dark[size_t(y * size + x)]; }
};
QrMatrix encodeQr(const QString &text);

class QrCodeView : public QWidget
{
    Q_OBJECT
public:
    explicit QrCodeView(const QString &text, QWidget *parent = nullptr);
    const QrMatrix &matrix() const { return m_matrix; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QrMatrix m_matrix;
};

class ShareQrDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ShareQrDialog(const QString &webChatUrl, QWidget *parent = nullptr);
    QrCodeView *code() const { return m_code; }
    QLabel *address() const { return m_address; }

private:
    QrCodeView *m_code;
    QLabel *m_address;
};

// The whole message a reply quotes: "Mensaje original de nick", its text,
// its reply count, and "Cerrar".
class QuotedMessageDialog : public QDialog
{
    Q_OBJECT
public:
    QuotedMessageDialog(const ChatMessage &quoted, int replies, QWidget *parent = nullptr);
};
QuotedMessageDialog *showQuotedMessageDialog(const ChatMessage &quoted, int replies, QWidget *parent);

// Paint-only views; each paints nothing into an empty area.
void paintAsciiBanner(QPainter &painter, const QSizeF &size);
QString asciiBannerText();
class AsciiBannerPainter : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return QSize(0, 0); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

struct CountdownClockGeometry {
    qreal r = 0;
    QPointF centre;
    std::optional<qreal> arcSweepDegrees; // none: no remaining arc
    qreal handAngleDegrees = 0;           // clockwise from 12 o'clock
};
CountdownClockGeometry countdownClockGeometry(const QSizeF &size, double elapsed);
void paintCountdownClock(QPainter &painter, const QSizeF &size, const QColor &colour, double elapsed);
class CountdownClockPainter : public QWidget
{
    Q_OBJECT
public:
    CountdownClockPainter(const QColor &colour, double elapsed, QWidget *parent = nullptr);
    void setElapsed(double elapsed);
    void setColour(const QColor &colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_colour;
    double m_elapsed;
};

// The gradient ring's stroke, cached by colour, size and `variant`.
QPen gradientRingPaint(const QColor &colour, const QSizeF &size, const QString &variant = {});
int gradientRingCacheSize();
