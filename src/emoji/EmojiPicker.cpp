/*
 * Builds the emoji panel: a searchable, tone-aware grid of shortcodes, with an aura view beside it
 * in the same stack. User input changes a few state fields (query, selected category, aura mode,
 * tone), and rebuild() then derives the visible page and the grid's sections from them. The grid
 * lays out cells once per width, creates an image for a cell when it is first painted, and reports
 * a press through a signal that the panel passes on. The stored tone is read by a coroutine that
 * may finish after the panel is gone. The functions at the end wire the panel to the application's
 * container.
 */
#include "emoji/EmojiPicker.h"

#include "core/AppContainer.h"
#include "core/Preferences.h"
#include "emoji/EmojiImage.h"
#include "emoji/EmojiShortcodes.h"
#include "emoji/NetworkImageLoader.h"
#include "settings/ThemeToolkit.h"

#include <QCoro/QCoroTask>

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kTitleHeight = 26;
// Margin around the grid's content, and also the gap left below each section.
constexpr int kPad = 8;
const QString kToneHand = QStringLiteral("✋");

// Maps tones 1 to 5 onto the Unicode skin tone modifiers U+1F3FB to U+1F3FF: tone 1 gives 0x1F3FA
// + 1 = 0x1F3FB. Other values give an empty string, so toneLabel(0) is the plain hand.
QString toneModifier(int tone)
{
    if (tone < 1 || tone > 5)
        return {};
    const char32_t cp = 0x1F3FA + char32_t(tone);
    return QString::fromUcs4(&cp, 1);
}

// Style sheets read #AARRGGBB, so a colour's transparency survives the trip through text.
QString css(const QColor &c) { return c.name(QColor::HexArgb); }

// This prefix alone decides whether cellSteps() makes an asset step or a network step out of a
// source.
bool isAssetSource(const QString &source) { return source.startsWith(QStringLiteral("assets/")); }

EmojiImageStep assetStep(const QString &path)
{
    return {EmojiImageStep::Kind::Asset, path, double(EmojiGrid::imageSize), 0};
}
EmojiImageStep networkStep(const QString &url)
{
    // Twice the cell, so the image stays sharp on dense screens.
    return {EmojiImageStep::Kind::Network, url, double(EmojiGrid::imageSize), EmojiGrid::cellSize * 2};
}
} // namespace

// ---- aura stand-in

NickAuraPicker::NickAuraPicker(const EmojiPickerColours &colours, QWidget *parent) : QWidget(parent)
{
    // The view handles no click itself: both buttons are relayed as signals, and EmojiPicker
    // decides what going back or closing means.
    setObjectName(QStringLiteral("nickAuraPicker"));
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    auto *back = new QPushButton(QStringLiteral("Volver a emoticonos"), this);
    back->setObjectName(QStringLiteral("auraBack"));
    auto *title = new QLabel(QStringLiteral("✨ Aura de nick"), this);
    title->setStyleSheet(QStringLiteral("font-weight: bold; color: %1;").arg(css(colours.textPrimary)));
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("auraClose"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Cerrar"));
    close->setAutoRaise(true);
    row->addWidget(back);
    row->addStretch();
    row->addWidget(title);
    row->addStretch();
    row->addWidget(close);
    layout->addLayout(row);
    layout->addStretch();
    connect(back, &QPushButton::clicked, this, &NickAuraPicker::backToEmoji);
    connect(close, &QToolButton::clicked, this, &NickAuraPicker::closeRequested);
}

// ---- grid

EmojiGrid::EmojiGrid(EmojiImages *images, NetworkImageLoader *loader, const EmojiPickerColours &colours,
                     std::function<bool()> reduceMotion, QWidget *parent)
    : QWidget(parent), m_images(images), m_loader(loader), m_colours(colours), m_reduceMotion(std::move(reduceMotion))
{
    setObjectName(QStringLiteral("emojiGrid"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

EmojiGrid::~EmojiGrid() = default;

// Builds the fallback chain for one cell, in the order EmojiImage will try it. An ordinary emoji
// gets the animated address first, then its resolved source; a special shortcode starts with its
// resolved source. An empty list leaves only the fallback text that imageFor() hands over. The
// result depends on m_inResults, so images built from it are valid only for the current kind of
// listing.
std::vector<EmojiImageStep> EmojiGrid::cellSteps(const QString &s) const
{
    std::vector<EmojiImageStep> steps;
    if (!m_images)
        return steps;
    const bool special = isAnimatedOrCustomShortcode(s);
    const std::optional<QString> source = m_images->resolveEmojiImageSource(s);
    if (!special) {
        if (const auto animatedUrl = m_images->animatedEmojiUrlOf(s)) {
            steps.push_back(networkStep(*animatedUrl));
            if (source)
                steps.push_back(isAssetSource(*source) ? assetStep(*source) : networkStep(*source));
        } else if (source) {
            steps.push_back(isAssetSource(*source) ? assetStep(*source) : networkStep(*source));
        }
        return steps;
    }
    if (!source)
        return steps;
    // A special shortcode whose source is already a network address has no local picture to fall
    // back from, so the chain is that one step.
    if (!isAssetSource(*source)) {
        steps.push_back(networkStep(*source));
        return steps;
    }
    // From here the source is a local asset. In a section the chain can have three steps: asset,
    // still asset, network. In search results it has at most two: asset, network.
    steps.push_back(assetStep(*source));
    // Sections try the still picture first; results go straight to the network.
    if (!m_inResults)
        if (const auto still = EmojiImages::stillAssetFallback(*source))
            steps.push_back(assetStep(*still));
    if (const auto animated = m_images->buildAnimatedEmoji(s))
        steps.push_back(networkStep(*animated));
    return steps;
}

bool EmojiGrid::hasCell(const QString &shortcode)
{
    // The tables are looked up in lower case here, while the cell keeps the shortcode as it was
    // given.
    const QString k = shortcode.toLower();
    return EmojiShortcodes::animated().contains(k) || EmojiShortcodes::classic().contains(k)
        || EmojiShortcodes::extended().contains(k) || EmojiShortcodes::customEmoticons().contains(k)
        || EmojiShortcodes::skinTones().contains(k);
}

// Replaces the whole content of the grid. Images and held frames are dropped even for shortcodes
// that stay, because their chains may have been built for the other kind of listing. The rendered
// text cells are kept, since they don't depend on the sections.
void EmojiGrid::setSections(QList<Section> sections, bool inResults)
{
    m_sections = std::move(sections);
    m_inResults = inResults;
    m_imageOf.clear();
    m_still.clear();
    // No real width equals -1, so the relayout below can't take its early return and keep the
    // cells of the old sections.
    m_laidOutWidth = -1;
    // Before the grid has a width, 300 stands in for it, the same width sizeHint() reports;
    // resizeEvent() lays out again with the real one.
    relayout(width() > 0 ? width() : 300);
    updateGeometry();
    update();
}

QSize EmojiGrid::sizeHint() const { return QSize(300, m_height); }

void EmojiGrid::relayout(int w)
{
    // Setting the minimum height below can bring another resize with the same width. It ends here,
    // so layout and resize don't chase each other.
    if (w == m_laidOutWidth)
        return;
    m_laidOutWidth = w;
    m_cells.clear();
    m_titles.clear();
    // At least one cell per row, however narrow the grid; this also keeps the divisions below from
    // dividing by zero.
    const int perRow = std::max(1, (w - 2 * kPad) / cellSize);
    int y = kPad;
    for (const Section &section : m_sections) {
        m_titles.append({section.title, QRect(kPad, y, w - 2 * kPad, kTitleHeight)});
        y += kTitleHeight;
        // Counts only the cells really placed, so skipped shortcodes leave no gaps. With 7 cells
        // per row, i = 8 lands in column 8 % 7 = 1 of row 8 / 7 = 1.
        int i = 0;
        for (const QString &s : section.shortcodes) {
            // A shortcode no table knows has neither image nor text: it takes no room.
            if (!hasCell(s))
                continue;
            m_cells.append({s, QRect(kPad + (i % perRow) * cellSize, y + (i / perRow) * cellSize, cellSize, cellSize),
                            isAnimatedOrCustomShortcode(s)});
            ++i;
        }
        // Rows rounded up: 15 cells at 7 per row take (15 + 6) / 7 = 3 rows. A section with no
        // cells takes (0 + 6) / 7 = 0 rows and leaves just its title and the padding.
        y += ((i + perRow - 1) / perRow) * cellSize + kPad;
    }
    m_height = y;
    // The scroll area resizes the grid to its viewport but respects a minimum height; this is what
    // makes longer content scroll instead of being cut to the visible area.
    setMinimumHeight(m_height);
}

void EmojiGrid::resizeEvent(QResizeEvent *)
{
    relayout(width());
}

// Gives a null rectangle for a shortcode without a cell, and the first cell's rectangle if the
// shortcode appears in several sections.
QRect EmojiGrid::cellRect(const QString &shortcode) const
{
    for (const Cell &cell : m_cells)
        if (cell.shortcode == shortcode)
            return cell.rect;
    return {};
}

// Only looks up, never creates: the result is null until the cell has been painted once, and again
// after setSections(). The grid keeps ownership, so the pointer must not be held across a change
// of sections.
EmojiImage *EmojiGrid::imageOf(const QString &shortcode) const
{
    const auto it = m_imageOf.constFind(shortcode);
    return it == m_imageOf.constEnd() ? nullptr : it->get();
}

// Returns the cell's image, creating it on first use. Only paintEvent() asks for it, and only for
// cells in the exposed area, so images far down the list start no loading until they are scrolled
// into view.
EmojiImage *EmojiGrid::imageFor(const Cell &cell)
{
    auto it = m_imageOf.find(cell.shortcode);
    if (it != m_imageOf.end())
        return it->get();
    // A shortcode with a known emoji falls back to that character at 24 px. Otherwise the
    // shortcode itself is the fallback, small and in the secondary colour. The invalid QColor in
    // the first case makes textCell() use the primary text colour.
    const std::optional<QString> emoji = lookupShortcode(cell.shortcode);
    auto image = std::make_shared<EmojiImage>(cellSteps(cell.shortcode), emoji.value_or(cell.shortcode),
                                              emoji ? 24.0 : 12.0, emoji ? QColor() : m_colours.textSecondary,
                                              m_loader);
    const QString key = cell.shortcode;
    const QRect rect = cell.rect;
    // The lambda keeps the key and not the image, so the image doesn't hold itself alive through
    // its own signal. Dropping it from m_imageOf destroys it and ends the connection.
    connect(image.get(), &EmojiImage::changed, this, [this, key, rect] {
        // Reduced motion: an animated cell keeps its first frame.
        if (m_reduceMotion && m_reduceMotion() && m_still.contains(key))
            return;
        // The first change that brings a picture stores it as the held frame; later changes then
        // return above without a repaint. While the image is still null nothing is stored, so a
        // move to text is still painted.
        if (m_reduceMotion && m_reduceMotion())
            if (EmojiImage *img = imageOf(key); img && !img->image().isNull())
                m_still.insert(key, img->image());
        update(rect);
    });
    // An asset or cached image is ready before the constructor returns, which is before the
    // connection above exists. Its first frame has to be taken here.
    if (m_reduceMotion && m_reduceMotion() && !image->image().isNull())
        m_still.insert(key, image->image());
    return m_imageOf.insert(cell.shortcode, image)->get();
}

// Draws fallback text into a pixmap of one cell and caches it. The reference points into the
// cache, so it must be used before the next call, which may clear the cache or add to it.
const QPixmap &EmojiGrid::textCell(const EmojiImage &image)
{
    // Colour emoji glyphs are decoded bitmaps: drawn once, then reused.
    const QString key = image.fallbackText() + u'@' + QString::number(image.fallbackFontSize());
    auto it = m_textCells.find(key);
    if (it != m_textCells.end())
        return *it;
    // A plain limit on memory: past 800 entries the whole cache goes, and the visible cells are
    // drawn again as they are painted.
    if (m_textCells.size() > 800)
        m_textCells.clear();
    const qreal ratio = devicePixelRatioF();
    // The pixmap has device pixels, but with the ratio set on it the painter works in logical
    // units. At ratio 2 it holds twice the cell in each direction while the text is still laid out
    // in cellSize.
    QPixmap pixmap(QSize(cellSize, cellSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, so it must be filled before the text is drawn over it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    QFont f = font();
    // The emoji font comes first for colour glyphs; the widget's own family covers characters it
    // lacks.
    f.setFamilies({QStringLiteral("Noto Color Emoji"), font().family()});
    f.setPixelSize(int(image.fallbackFontSize()));
    p.setFont(f);
    p.setPen(image.colour().isValid() ? image.colour() : m_colours.textPrimary);
    p.drawText(QRectF(0, 0, cellSize, cellSize), Qt::AlignCenter,
               QFontMetrics(f).elidedText(image.fallbackText(), Qt::ElideRight, cellSize - 2));
    // The painter must let go of the pixmap before the cache takes its copy.
    p.end();
    return *m_textCells.insert(key, pixmap);
}

// Paints only what meets the exposed rectangle. A frame change in one image updates just its cell,
// so an animation doesn't redraw the whole grid.
void EmojiGrid::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect visible = event->rect();
    QFont titleFont = font();
    titleFont.setPixelSize(12);
    titleFont.setBold(true);
    for (const Title &title : std::as_const(m_titles)) {
        if (!title.rect.intersects(visible))
            continue;
        p.setFont(titleFont);
        p.setPen(m_colours.textPrimary);
        p.drawText(title.rect, Qt::AlignLeft | Qt::AlignVCenter, title.text);
    }
    for (const Cell &cell : std::as_const(m_cells)) {
        if (!cell.rect.intersects(visible))
            continue;
        const QRectF box = QRectF(cell.rect).adjusted(2, 2, -2, -2);
        if (cell.special) {
            QColor frame = m_colours.accent;
            frame.setAlphaF(0.3f);
            p.setPen(QPen(frame, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box, 8, 8);
        }
        EmojiImage *image = imageFor(cell);
        // QRect::center() names a whole pixel; the added half moves to the middle of that pixel.
        const QRectF imageRect(cell.rect.center().x() - imageSize / 2.0 + 0.5,
                               cell.rect.center().y() - imageSize / 2.0 + 0.5, imageSize, imageSize);
        // This lookup must follow imageFor(), which may have just stored a held frame. A held
        // frame wins over the live image, text comes from the cached pixmap, and an image still
        // loading paints nothing, leaving only the cell's frame and dot.
        const auto still = m_still.constFind(cell.shortcode);
        if (still != m_still.constEnd()) {
            p.drawImage(imageRect, *still);
        } else if (image->state() == EmojiImage::State::Text) {
            p.drawPixmap(cell.rect.topLeft(), textCell(*image));
        } else {
            image->paint(p, imageRect);
        }
        if (cell.special) {
            p.setPen(Qt::NoPen);
            p.setBrush(m_colours.accent);
            p.drawEllipse(QPointF(box.right() - 4, box.top() + 4), 2.5, 2.5);
        }
    }
}

void EmojiGrid::mousePressEvent(QMouseEvent *event)
{
    // Any mouse button chooses. Titles, padding and the free space after the last cell of a row
    // belong to no cell, so a press there does nothing.
    for (const Cell &cell : std::as_const(m_cells))
        if (cell.rect.contains(event->position().toPoint())) {
            Q_EMIT chosen(cell.shortcode);
            return;
        }
}

// ---- panel

EmojiPicker::EmojiPicker(const EmojiPickerColours &colours, Services services, QWidget *parent)
    : QWidget(parent), m_colours(colours), m_services(std::move(services))
{
    setObjectName(QStringLiteral("emojiPicker"));
    // A plain QWidget subclass doesn't paint a style sheet background without this attribute, and
    // the rounded surface set below would not show.
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(panelHeight);
    setStyleSheet(QStringLiteral("#emojiPicker { background: %1; border-top-left-radius: 16px;"
                                 " border-top-right-radius: 16px; }"
                                 "#emojiPicker QLabel { color: %2; }"
                                 "#emojiPicker QLineEdit { background: transparent; color: %2; border: 1px solid %3;"
                                 " border-radius: 10px; padding: 4px 8px; }"
                                 "#emojiPicker QToolButton { color: %2; }")
                      .arg(css(m_colours.surface), css(m_colours.textPrimary), css(m_colours.textSecondary)));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 0);
    layout->setSpacing(4);

    // Header: search, tone, close.
    auto *header = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("emojiSearch"));
    m_search->setPlaceholderText(QStringLiteral("Buscar emoji..."));
    QIcon searchIcon = QIcon::fromTheme(QStringLiteral("edit-find"));
    // Platforms without an icon theme get the magnifier drawn with the emoji font instead.
    if (searchIcon.isNull())
        searchIcon = QIcon(QPixmap::fromImage(EmojiImage::renderWithEmojiFont(QStringLiteral("🔍"), 32)));
    m_search->addAction(searchIcon, QLineEdit::LeadingPosition);
    m_clear = new QToolButton(this);
    m_clear->setObjectName(QStringLiteral("emojiSearchClear"));
    m_clear->setText(QStringLiteral("✕"));
    m_clear->setToolTip(QStringLiteral("Borrar"));
    m_clear->setAutoRaise(true);
    m_clear->hide();
    m_toneButton = new QToolButton(this);
    m_toneButton->setObjectName(QStringLiteral("emojiSkinTone"));
    m_toneButton->setToolTip(QStringLiteral("Tono de piel"));
    m_toneButton->setPopupMode(QToolButton::InstantPopup);
    m_toneButton->setAutoRaise(true);
    // The toned hands in colour, not the text font's outline hand.
    QFont handFont = m_toneButton->font();
    handFont.setFamilies({QStringLiteral("Noto Color Emoji"), handFont.family()});
    handFont.setPixelSize(18);
    m_toneButton->setFont(handFont);
    m_toneMenu = new QMenu(m_toneButton);
    m_toneMenu->setFont(handFont);
    // Tone 0 is the hand without a modifier, so the menu has six entries.
    for (int tone = 0; tone <= 5; ++tone) {
        QAction *a = m_toneMenu->addAction(toneLabel(tone));
        a->setData(tone);
        connect(a, &QAction::triggered, this, [this, tone] { setSkinTone(tone); });
    }
    m_toneButton->setMenu(m_toneMenu);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("emojiPickerClose"));
    m_close->setText(QStringLiteral("✕"));
    m_close->setToolTip(QStringLiteral("Cerrar"));
    m_close->setAutoRaise(true);
    header->addWidget(m_search, 1);
    header->addWidget(m_clear);
    header->addWidget(m_toneButton);
    header->addWidget(m_close);
    layout->addLayout(header);

    // Category bar: the aura tab, then one button per category.
    m_categoryScroll = new QScrollArea(this);
    m_categoryScroll->setObjectName(QStringLiteral("emojiCategoryScroll"));
    m_categoryScroll->setFrameShape(QFrame::NoFrame);
    m_categoryScroll->setWidgetResizable(true);
    m_categoryScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_categoryScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_categoryScroll->setFixedHeight(34);
    // Wheel events arrive at the viewport and not at the scroll area, so the filter has to sit
    // there.
    m_categoryScroll->viewport()->installEventFilter(this);
    m_categoryScroll->setStyleSheet(QStringLiteral("background: transparent;"));
    m_categoryBar = new QWidget(m_categoryScroll);
    m_categoryBar->setObjectName(QStringLiteral("emojiCategoryBar"));
    auto *bar = new QHBoxLayout(m_categoryBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(2);
    m_auraButton = new QPushButton(QStringLiteral("✨ Auras"), m_categoryBar);
    m_auraButton->setObjectName(QStringLiteral("emojiAuraTab"));
    m_auraButton->setFlat(true);
    bar->addWidget(m_auraButton);
    connect(m_auraButton, &QPushButton::clicked, this, &EmojiPicker::showAuras);
    for (const EmojiCategory &category : emojiCategories()) {
        auto *button = new QPushButton(category.title, m_categoryBar);
        button->setFlat(true);
        bar->addWidget(button);
        m_categoryButtons.append(button);
        const QString title = category.title;
        connect(button, &QPushButton::clicked, this, [this, title] { selectCategory(title); });
    }
    bar->addStretch();
    m_categoryScroll->setWidget(m_categoryBar);
    layout->addWidget(m_categoryScroll);

    // Body: sections or results, the empty state, the aura view.
    m_body = new QStackedWidget(this);
    m_scroll = new QScrollArea(m_body);
    m_scroll->setObjectName(QStringLiteral("emojiScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_grid = new EmojiGrid(m_services.images, m_services.loader, m_colours, m_services.reduceMotion, m_scroll);
    m_scroll->setWidget(m_grid);
    connect(m_grid, &EmojiGrid::chosen, this, &EmojiPicker::emojiChosen);
    m_body->addWidget(m_scroll);

    m_noResults = new QWidget(m_body);
    m_noResults->setObjectName(QStringLiteral("emojiNoResults"));
    auto *empty = new QVBoxLayout(m_noResults);
    empty->addStretch();
    auto *icon = new QLabel(QStringLiteral("🔍"), m_noResults);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("font-size: 36px; color: %1;").arg(css(m_colours.textSecondary)));
    auto *none = new QLabel(QStringLiteral("No se encontraron emojis"), m_noResults);
    none->setAlignment(Qt::AlignCenter);
    none->setStyleSheet(QStringLiteral("font-weight: bold;"));
    auto *hint = new QLabel(QStringLiteral("Intenta con otra búsqueda"), m_noResults);
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(css(m_colours.textSecondary)));
    empty->addWidget(icon);
    empty->addWidget(none);
    empty->addWidget(hint);
    empty->addStretch();
    m_body->addWidget(m_noResults);

    m_aura = m_services.auraPicker ? m_services.auraPicker(m_body) : new NickAuraPicker(m_colours, m_body);
    m_body->addWidget(m_aura);
    connect(m_aura, &NickAuraPicker::backToEmoji, this, [this] {
        m_auraMode = false;
        // showAuras() cleared the selection, and without a new one rebuild() would list every
        // category. Going back therefore picks the first.
        m_selected = emojiCategories().isEmpty() ? std::nullopt : std::optional(emojiCategories().first().title);
        rebuild();
    });
    connect(m_aura, &NickAuraPicker::closeRequested, this, &EmojiPicker::closeRequested);
    layout->addWidget(m_body, 1);

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Text of spaces alone counts as no query, so the sections stay visible.
        m_query = text.toLower().trimmed();
        // A search drops the selected category. Once the query is cleared again, rebuild() lists
        // all categories, unless aura mode was on, in which case the aura view returns.
        if (!m_query.isEmpty())
            m_selected.reset();
        rebuild();
    });
    connect(m_clear, &QToolButton::clicked, m_search, &QLineEdit::clear);
    connect(m_close, &QToolButton::clicked, this, &EmojiPicker::closeRequested);

    if (!emojiCategories().isEmpty())
        m_selected = emojiCategories().first().title;
    // Must come after all widgets and the first selection are in place: if the preferences are
    // already loaded, the coroutine can run to its end inside this call and reach rebuild().
    readStoredTone();
    // Needed even after the tone was read, since applyStoredTone() does nothing when the stored
    // tone equals the current one or hasn't arrived yet.
    rebuild();
}

bool EmojiPicker::eventFilter(QObject *watched, QEvent *event)
{
    // The category bar scrolls sideways with the wheel; it has no room for a scroll bar.
    if (watched == m_categoryScroll->viewport() && event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        // The vertical wheel takes priority, and a sideways one is used when there is no vertical
        // movement. A notch up, +120, lowers the bar's value by 120 and so moves the view left;
        // the scroll bar clamps the value to its range.
        const int delta = wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->angleDelta().x();
        QScrollBar *bar = m_categoryScroll->horizontalScrollBar();
        bar->setValue(bar->value() - delta);
        // Returning true keeps the scroll area from handling the same wheel event a second time.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QString EmojiPicker::toneLabel(int tone) const { return kToneHand + toneModifier(tone); }

namespace {
// Parameters, not captures: they live in the coroutine frame.
QCoro::Task<> loadStoredTone(QPointer<EmojiPicker> picker, Preferences *prefs)
{
    // The picker may be destroyed while this waits, so it is held by QPointer and checked
    // afterwards. The preferences are a plain pointer and must outlive the wait.
    const bool ok = co_await prefs->ensureLoaded();
    // A store that can't be read leaves the tone as it is.
    if (!picker || !ok)
        co_return;
    if (const std::optional<int> stored = prefs->readInt(EmojiPicker::skinToneKey))
        picker->applyStoredTone(*stored);
}
} // namespace

void EmojiPicker::readStoredTone()
{
    // A QCoro task starts at once and goes on when the returned object is dropped, so nothing has
    // to keep it.
    if (m_services.preferences)
        loadStoredTone(this, m_services.preferences);
}

// Takes over a tone read from the preferences without writing it back, unlike setSkinTone(). An
// unchanged tone returns early, because a rebuild would drop the images and scroll to the top.
void EmojiPicker::applyStoredTone(int stored)
{
    const int tone = normalizedSkinTone(stored);
    if (tone == m_tone)
        return;
    m_tone = tone;
    rebuild();
}

// Goes through the line edit so that its textChanged handler does the work. Setting the text it
// already holds emits no signal and rebuilds nothing.
void EmojiPicker::setQuery(const QString &text) { m_search->setText(text); }

void EmojiPicker::selectCategory(const QString &title)
{
    // rebuild() looks at the query first, so while one is set the new selection shows only after
    // the query is cleared.
    m_auraMode = false;
    m_selected = title;
    rebuild();
}

void EmojiPicker::showAuras()
{
    m_auraMode = true;
    m_selected.reset();
    rebuild();
}

void EmojiPicker::setSkinTone(int tone)
{
    // The normalised tone is what gets both shown and stored, not the raw argument.
    m_tone = normalizedSkinTone(tone);
    rebuild();
    if (m_services.preferences)
        m_services.preferences->setInt(skinToneKey, m_tone);
}

// Aura mode is tested before the selection because both leave m_selected empty: in aura mode only
// the aura tab lights up, while without it an empty selection means all categories are listed and
// all their buttons light up.
bool EmojiPicker::isHighlighted(QPushButton *button) const
{
    if (button == m_auraButton)
        return m_auraMode;
    if (m_auraMode)
        return false;
    return !m_selected || button->text() == *m_selected;
}

void EmojiPicker::styleButtons()
{
    auto style = [this](QPushButton *b) {
        const bool on = isHighlighted(b);
        b->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: %2; border: none; padding: 4px 8px; }")
                             .arg(css(on ? m_colours.primary : m_colours.textSecondary), on ? "bold" : "normal"));
    };
    style(m_auraButton);
    for (QPushButton *b : std::as_const(m_categoryButtons))
        style(b);
}

// The one place that turns state into what is shown; every change of query, selection, mode or
// tone must end here. A query wins over aura mode, and aura mode over the sections. Each branch
// gives the grid new sections and picks the matching page.
void EmojiPicker::rebuild()
{
    m_toneButton->setText(toneLabel(m_tone));
    m_clear->setVisible(!m_query.isEmpty());
    // The category bar is hidden during a search, so its buttons can't be clicked while a query is
    // set.
    m_categoryScroll->setVisible(m_query.isEmpty());
    styleButtons();
    if (!m_query.isEmpty()) {
        const QStringList hits = emojiSearchResults(emojiCategories(), m_query, m_tone);
        if (hits.isEmpty()) {
            // The grid is emptied even though it isn't shown, so the images of the previous
            // listing are released.
            m_grid->setSections({}, true);
            m_body->setCurrentWidget(m_noResults);
            return;
        }
        // With 12 hits the title reads "Resultados (12)". The flag makes cellSteps() leave out the
        // still asset.
        m_grid->setSections({{QStringLiteral("Resultados (%1)").arg(hits.size()), hits}}, true);
        m_body->setCurrentWidget(m_scroll);
        m_scroll->verticalScrollBar()->setValue(0);
        return;
    }
    if (m_auraMode) {
        m_grid->setSections({}, false);
        m_body->setCurrentWidget(m_aura);
        return;
    }
    QList<EmojiGrid::Section> sections;
    for (const EmojiCategory &category : emojiCategories()) {
        // With no selection nothing is skipped, and every category becomes a section.
        if (m_selected && category.title != *m_selected)
            continue;
        QStringList toned;
        toned.reserve(category.shortcodes.size());
        for (const QString &s : category.shortcodes)
            toned.append(applySkinTone(s, m_tone));
        sections.append({category.title, toned});
    }
    m_grid->setSections(sections, false);
    m_body->setCurrentWidget(m_scroll);
    // New sections have another height, so the old scroll position would point at unrelated cells.
    m_scroll->verticalScrollBar()->setValue(0);
}

EmojiPickerColours emojiPickerColours(AppContainer &container)
{
    return emojiPickerColours(toolkitThemeProvider(container).state());
}

EmojiPickerColours emojiPickerColours(const ToolkitThemeData &theme)
{
    EmojiPickerColours c;
    c.dark = theme.scheme.brightness == ToolkitBrightness::Dark;
    // fromRgba() keeps the alpha channel, which the QColor constructor for a QRgb would ignore.
    c.surface = QColor::fromRgba(theme.scheme.surface);
    c.primary = QColor::fromRgba(theme.source.primary);
    c.accent = QColor::fromRgba(theme.source.accent);
    c.textPrimary = QColor::fromRgba(theme.scheme.onSurface);
    c.textSecondary = QColor::fromRgba(theme.source.textSecondary);
    return c;
}

// Wires a picker to the container's shared services. The picker keeps pointers to them, so they
// must outlive it. The aura factory is called inside the constructor, so one registered later has
// no effect on this picker. Without a parent the caller owns the result.
EmojiPicker *createEmojiPicker(AppContainer &container, QWidget *parent)
{
    EmojiPicker::Services services;
    services.images = &emojiImagesProvider(container);
    services.loader = &networkImageLoaderProvider(container);
    services.preferences = &preferencesProvider(container);
    ToolkitThemeNotifier *theme = &toolkitThemeProvider(container);
    // Asks the theme on every call, so a change of the setting reaches a picker that is already
    // open.
    services.reduceMotion = [theme] { return theme->reduceMotion(); };
    services.auraPicker = nickAuraPickerFactoryProvider(container);
    return new EmojiPicker(emojiPickerColours(container), std::move(services), parent);
}

namespace {
struct AuraPickerFactoryBox {
    NickAuraPickerFactory factory;
};
} // namespace

// Returns a reference into the container's box, so assigning to it registers a factory for the
// pickers created afterwards.
NickAuraPickerFactory &nickAuraPickerFactoryProvider(AppContainer &container)
{
    return container.provide<AuraPickerFactoryBox>("nickAuraPickerFactory", [] {
        return std::make_unique<AuraPickerFactoryBox>();
    }).factory;
}
