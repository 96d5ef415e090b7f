/*
 * Declares the GIF search panel, the tiles of its grid and the turning arc both show while
 * waiting. Searching and loading are handed in as functions returning coroutines and the debounce
 * timer comes from a Clock, so the panel depends on no network class. It keeps the hits, the tiles
 * matched to them by index and two flags; view() works out the page from these.
 */
#pragma once

#include "media/GifSearch.h"
#include "settings/ThemePalette.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QGridLayout;

// A small turning arc; only paints.
class GifSpinner final : public QWidget
{
    Q_OBJECT
public:
    GifSpinner(QColor colour, int size, QWidget *parent = nullptr);
protected:
    void paintEvent(QPaintEvent *) override;
private:
    QColor m_colour;
    int m_angle = 0;
};

// One grid tile: a spinner until its preview arrives, then the picture
// cropped to fill, or a broken-image mark.
class GifTile final : public QWidget
{
    Q_OBJECT
public:
    // Leaves Loading at the first setPicture, which sets only Shown or Broken.
    enum class Look { Loading, Shown, Broken };
    GifTile(const AppTheme &theme, QWidget *parent = nullptr);
    void setPicture(const std::optional<QByteArray> &bytes);
    Look look() const { return m_look; }
Q_SIGNALS:
    void clicked();
protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void resizeEvent(QResizeEvent *) override;
private:
    AppTheme m_theme;
    Look m_look = Look::Loading;
    QImage m_image;
    // A child of the tile, hidden rather than deleted once the preview has arrived or failed.
    GifSpinner *m_spinner;
};

// The GIF search panel under the composer: a search field, then a spinner,
// the idle hint, the grid of hits or "Sin resultados".
class GifPicker final : public QWidget
{
    Q_OBJECT
public:
    using Loader = std::function<QCoro::Task<std::optional<QByteArray>>(QUrl)>;
    using Search = std::function<QCoro::Task<QList<GifResult>>(QString)>;
    // The values double as page indexes in m_stack, so a change of order here needs the same
    // change in the constructor.
    enum class View { Loading, Idle, Results, Empty };

    static constexpr int kHeight = 280;
    static constexpr int kDebounceMs = 400;
    static inline const QString kHint = QStringLiteral("Escribe para buscar GIFs");
    static inline const QString kNoResults = QStringLiteral("Sin resultados");

    GifPicker(std::function<void(const QString &originalUrl)> onSelected, const AppTheme &theme, Clock &clock,
              Search search, Loader loader, QWidget *parent = nullptr);
    ~GifPicker() override;

    void onQueryChanged(const QString &text);
    void clear();
    View view() const;
    // Still gives the previous hits while a new search runs; view() tells whether they are on
    // show.
    QList<GifResult> results() const { return m_results; }
    QLineEdit *field() const { return m_field; }
    QToolButton *clearButton() const { return m_clear; }
    QList<GifTile *> tiles() const { return m_tiles; }
    // Ignores an index out of range. The callback comes later, from the event loop, not during
    // this call.
    void choose(int index);

protected:
    void resizeEvent(QResizeEvent *) override;
    void paintEvent(QPaintEvent *) override;

private:
    QCoro::Task<> runGifSearch(QString text);
    QCoro::Task<> loadTile(QPointer<GifTile> tile, QUrl url);
    void refresh();
    void layoutTiles();

    std::function<void(const QString &)> m_onSelected;
    AppTheme m_theme;
    Clock &m_clock;
    Search m_search;
    Loader m_loader;
    std::unique_ptr<ClockTimer> m_timer;
    // The text waiting for the debounce, read when the timer fires.
    QString m_pending;
    QList<GifResult> m_results;
    bool m_loading = false;
    // Set until the first search starts and again whenever the query is emptied. With this and
    // m_loading both false, an empty m_results means no hits.
    bool m_idle = true;
    quint64 m_generation = 0;   // only the newest search may land
    // Shared with each running search and set to false by the destructor.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QLineEdit *m_field;
    QToolButton *m_clear;
    QStackedWidget *m_stack;
    QWidget *m_grid;
    QGridLayout *m_gridLayout;
    // Tile i shows hit i of m_results. The grid widget is their parent, and refresh() deletes them
    // when the view leaves Results.
    QList<GifTile *> m_tiles;
};
