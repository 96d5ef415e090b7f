#pragma once

// The 300 px panel the composer shows for picking an emoji: search, skin
// tone, category bar, sections or search results, and the nick-aura tab. A
// choice hands the shortcode over; the panel stays open.

#include "emoji/EmojiCategories.h"

#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppContainer;
class EmojiImage;
class EmojiImages;
class NetworkImageLoader;
class Preferences;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

// Colours the panel paints with (from the theme).
struct EmojiPickerColours {
    QColor surface, primary, accent, textPrimary, textSecondary;
    bool dark = false;
};

// The nick-aura picker's place in the panel until nick identity brings its own.
class NickAuraPicker : public QWidget
{
    Q_OBJECT
public:
    explicit NickAuraPicker(const EmojiPickerColours &colours, QWidget *parent = nullptr);

Q_SIGNALS:
    void backToEmoji();
    void closeRequested();
};
using NickAuraPickerFactory = std::function<NickAuraPicker *(QWidget *parent)>;

// One section (or the results): a title and the wrap of its cells, painted
// by one widget; only the cells in view make images.
class EmojiGrid final : public QWidget
{
    Q_OBJECT
public:
    struct Section {
        QString title;
        QStringList shortcodes; // after the tone; cells without any image or text left out
    };
    EmojiGrid(EmojiImages *images, NetworkImageLoader *loader, const EmojiPickerColours &colours,
              std::function<bool()> reduceMotion, QWidget *parent = nullptr);
    ~EmojiGrid() override;

    static constexpr int cellSize = 40;
    static constexpr int imageSize = 32;

    void setSections(QList<Section> sections, bool inResults);
    const QList<Section> &sections() const { return m_sections; }
    // The cell's image chain, as the panel walks it.
    std::vector<struct EmojiImageStep> cellSteps(const QString &shortcode) const;
    QRect cellRect(const QString &shortcode) const;
    static bool hasCell(const QString &shortcode);
    int liveImages() const { return int(m_imageOf.size()); }
    QSize sizeHint() const override;
    EmojiImage *imageOf(const QString &shortcode) const;

Q_SIGNALS:
    void chosen(const QString &shortcode);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Cell {
        QString shortcode;
        QRect rect;
        bool special = false;
    };
    struct Title {
        QString text;
        QRect rect;
    };
    void relayout(int width);
    EmojiImage *imageFor(const Cell &cell);
    const QPixmap &textCell(const EmojiImage &image);

    EmojiImages *m_images;
    NetworkImageLoader *m_loader;
    EmojiPickerColours m_colours;
    std::function<bool()> m_reduceMotion;
    QList<Section> m_sections;
    bool m_inResults = false;
    QList<Cell> m_cells;
    QList<Title> m_titles;
    int m_height = 0;
    int m_laidOutWidth = -1;
    QHash<QString, std::shared_ptr<EmojiImage>> m_imageOf;
    QHash<QString, QImage> m_still;
    QHash<QString, QPixmap> m_textCells;
};

class EmojiPicker final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int panelHeight = 300;
    static inline const QString skinToneKey = QStringLiteral("emoji_skin_tone");

    struct Services {
        EmojiImages *images = nullptr;
        NetworkImageLoader *loader = nullptr;
        Preferences *preferences = nullptr;
        std::function<bool()> reduceMotion;
        NickAuraPickerFactory auraPicker;
    };

    EmojiPicker(const EmojiPickerColours &colours, Services services, QWidget *parent = nullptr);

    QString query() const { return m_query; }
    std::optional<QString> selectedCategory() const { return m_selected; }
    bool auraMode() const { return m_auraMode; }
    int skinTone() const { return m_tone; }

    void setQuery(const QString &text); // as if typed
    void selectCategory(const QString &title);
    void showAuras();
    void setSkinTone(int tone); // as if chosen from the menu: stored too
    // The stored value, once the preferences are read (outside 0..5 reads as 0).
    void applyStoredTone(int stored);

    QLineEdit *searchField() const { return m_search; }
    QToolButton *clearButton() const { return m_clear; }
    QToolButton *toneButton() const { return m_toneButton; }
    QMenu *toneMenu() const { return m_toneMenu; }
    QToolButton *closeButton() const { return m_close; }
    QList<QPushButton *> categoryButtons() const { return m_categoryButtons; }
    QWidget *categoryBar() const { return m_categoryBar; }
    EmojiGrid *grid() const { return m_grid; }
    QWidget *noResults() const { return m_noResults; }
    NickAuraPicker *auraPicker() const { return m_aura; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // Whether a bar button is drawn highlighted.
    bool isHighlighted(QPushButton *button) const;

Q_SIGNALS:
    void emojiChosen(const QString &shortcode);
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void readStoredTone();
    void rebuild();
    void styleButtons();
    QString toneLabel(int tone) const;

    EmojiPickerColours m_colours;
    Services m_services;
    QString m_query;
    std::optional<QString> m_selected;
    bool m_auraMode = false;
    int m_tone = 0;

    QLineEdit *m_search;
    QToolButton *m_clear;
    QToolButton *m_toneButton;
    QMenu *m_toneMenu;
    QToolButton *m_close;
    QWidget *m_categoryBar;
    QScrollArea *m_categoryScroll;
    QPushButton *m_auraButton;
    QList<QPushButton *> m_categoryButtons;
    QStackedWidget *m_body;
    QScrollArea *m_scroll;
    EmojiGrid *m_grid;
    QWidget *m_noResults;
    NickAuraPicker *m_aura = nullptr;
};

EmojiPickerColours emojiPickerColours(AppContainer &container);
EmojiPickerColours emojiPickerColours(const struct ToolkitThemeData &theme);
// The composer's emoji panel factory: a picker wired to the container's
// images, preferences and reduced-motion switch.
EmojiPicker *createEmojiPicker(AppContainer &container, QWidget *parent = nullptr);
// The aura tab's picker that createEmojiPicker hands on (the profiles fill it).
NickAuraPickerFactory &nickAuraPickerFactoryProvider(AppContainer &container);
