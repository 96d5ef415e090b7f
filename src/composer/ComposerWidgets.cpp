/*
 * Builds the widgets of the composer: the text field, the formatting toolbar, the colour dialog,
 * the suggestion list, the row of tools and the region that lays most of them out together. The
 * widgets hand what the user does to Composer and redraw themselves from its state, the theme and
 * the settings when a change signal arrives. Text runs both ways between the field and the
 * MessageInputController, and one flag, m_syncing, keeps the two directions from answering each
 * other. Emoji take two steps that must agree on box size and positions: the highlighter blanks
 * the characters during layout, and the field paints pictures over the gaps. Much of the refresh
 * code compares with what was last shown, so that frequent signals stay cheap.
 */
#include "composer/ComposerWidgets.h"

#include "composer/Composer.h"
#include "composer/ComposerLogic.h"
#include "composer/ComposerSeams.h"
#include "core/AppContainer.h"
#include "emoji/EmojiImage.h"
#include "emoji/EmojiPictures.h"
#include "rendering/Graphemes.h"
#include "rendering/RichText.h"
#include "screens/chat/ChatScreenState.h"
#include "settings/ChatFeatureSwitches.h"
#include "settings/FontSizeStepper.h"
#include "settings/SmallPreferences.h"
#include "settings/ThemeNotifier.h"
#include "settings/ThemePalette.h"
#include "store/ScheduledMessages.h"

#include <QAbstractTextDocumentLayout>
#include <cmath>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextLayout>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {
QColor rgba(Argb c) { return QColor::fromRgba(c); }

// Reads the theme at the moment of the call. Nothing here follows later changes, so widgets that
// keep colours have to call it again and compare.
AppTheme themeOf(Composer &composer) { return themeProvider(composer.container()).state(); }

// Works on its own copy, so the caller's colour keeps its alpha. The alpha runs from 0.0 to 1.0.
QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(a);
    return c;
}
} // namespace

// Compares the whole name without case: "#OndinaRadio" matches, a longer name that merely begins
// so does not, and an empty conversation gives false.
bool isSongRequestChannel(const QString &conversation)
{
    return conversation.toLower() == QStringLiteral("#ondinaradio");
}

// ---- input ------------------------------------------------------------------------------------

// The emoji characters of a line of the field that are drawn from their
// pictures, with where each starts.
struct FieldEmoji {
    // Counted in UTF-16 units from the start of the block, not of the document; shownEmoji() adds
    // the block's position.
    int start = 0;
    QString text;
    std::shared_ptr<EmojiImage> picture;
};

// Used by both the highlighter and shownEmoji(), so the blanks and the pictures come from the same
// split. For "a😀b😀", split into four pieces, the emoji start at 1 and 4, because each of them
// takes two units.
QList<FieldEmoji> fieldEmojiOf(const QString &text, int box)
{
    QList<FieldEmoji> out;
    // A cheap test first: this runs for each highlighted block and again on painting, and plain
    // text need not be split.
    if (!mayHoldEmoji(text))
        return out;
    int pos = 0;
    for (const EmojiTextPiece &piece : splitEmojiText(text)) {
        if (piece.emoji) {
            // An emoji without a picture is left out, so it is neither blanked nor painted over
            // and shows as ordinary text.
            if (auto picture = EmojiPictures::shared().picture(piece.text, box))
                out.append(FieldEmoji{pos, piece.text, std::move(picture)});
        }
        // Moves on for every piece, also for an emoji that was left out; otherwise the starts
        // after it would be too small.
        pos += int(piece.text.size());
    }
    return out;
}

// Letter colours are drawn as the layout's formats, not written into the text.
// Emoji characters stay in the text too (copy, undo, the caret see them as
// typed) but are laid out as blanks of their picture's width in the field's
// own font, never shaped with the colour font; the field paints the
// pictures over them.
class LetterColourHighlighter final : public QSyntaxHighlighter
{
public:
    // Attaches to no document: Qt does that by itself only for a QTextEdit parent, and the field
    // is a QPlainTextEdit. ComposerInput::updateHighlighter() attaches it when there is something
    // to draw.
    explicit LetterColourHighlighter(QObject *parent) : QSyntaxHighlighter(parent) {}

    // Only stores the colours. Text that is already laid out keeps its old ones until the caller
    // asks for a new highlighting.
    void setColours(const QList<QColor> &colours) { m_colours = colours; }

    // Has to be called before the document is attached or highlighted again, since the blanks are
    // measured with this font and box. A box of 0 turns the blanking off.
    void setEmojiBox(const QFont &font, int box)
    {
        m_font = font;
        m_box = box;
    }

protected:
    // Qt calls this for each changed block and goes on to the next one when the block's end state
    // has changed, so a letter added to the first line also shifts the colours of the lines below.
    // The first block has a previous state of -1, which counts as 0.
    void highlightBlock(const QString &text) override
    {
        // The colour index runs on across lines: each block keeps its end count.
        const int before = std::max(0, previousBlockState());
        const QList<QColor> &colours = m_colours;
        // A coloured line is one shaped run per letter: keep the shaping
        // after layout so a repaint does not redo it for every letter.
        if (QTextLayout *layout = currentBlock().layout())
            layout->setCacheEnabled(!colours.isEmpty());
        int count = 0;
        if (!colours.isEmpty() && !text.isEmpty()) {
            // Each child span stands for one coloured unit and may be several UTF-16 units long,
            // so pos advances by its length while count advances by one.
            const RichSpan span = buildColouredInputSpan(InputValue{text, -1, -1}, false, colours);
            int pos = 0;
            for (const RichSpan &child : span.children) {
                const int n = int(child.text.size());
                QTextCharFormat f;
                // With three colours and a line before that ended at count 4, this line starts
                // with colour 4 % 3 = 1. The modulo is reached only with a list that is not empty.
                f.setForeground(colours.at((before + count) % colours.size()));
                setFormat(pos, n, f);
                pos += n;
                ++count;
            }
        }
        // Set even when nothing was coloured, so that an empty line passes the count on to the
        // next one unchanged.
        setCurrentBlockState(before + count);
        // Must come after the colouring: setFormat replaces the whole format of a range, and a
        // letter colour set later would make the blanked character visible again.
        if (m_box > 0)
            blankEmoji(text);
    }

private:
    // Each code point is a run of its own in the field's font alone: the
    // first takes the picture's width, the rest none.
    void blankEmoji(const QString &text)
    {
        for (const FieldEmoji &emoji : fieldEmojiOf(text, m_box)) {
            QFont alone = m_font;
            // Measured without font merging, just as the text is laid out below. If one side fell
            // back to another font, the measured advance would not cancel the real one and the gap
            // would have the wrong width.
            alone.setStyleStrategy(QFont::NoFontMerging);
            const QFontMetricsF metrics(alone);
            int at = emoji.start;
            bool first = true;
            for (qsizetype i = 0; i < emoji.text.size();) {
                // Keeps a surrogate pair together as one unit of two; a high surrogate at the very
                // end counts as one, so nothing is read past the text.
                const int units = emoji.text.at(i).isHighSurrogate() && i + 1 < emoji.text.size() ? 2 : 1;
                const QString unit = emoji.text.mid(i, units);
                QTextCharFormat f;
                f.setFontStyleStrategy(QFont::NoFontMerging);
                f.setForeground(Qt::transparent);
                f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
                // Letter spacing is added to the glyph's own advance. With a box of 20 and an
                // advance of 12 the first unit gets +8 and ends up 20 wide; a later unit with the
                // same advance gets -12 and takes no room.
                f.setFontLetterSpacing((first ? m_box : 0) - metrics.horizontalAdvance(unit));
                setFormat(at, units, f);
                at += units;
                i += units;
                first = false;
            }
        }
    }

    QList<QColor> m_colours;
    QFont m_font;
    // Stays 0, which means no blanking, until setEmojiBox() is called.
    int m_box = 0;
};

// The slots on textChanged run in the order they are connected: first the controller gets the
// text, then the height is worked out, then the highlighter is attached or detached. The
// highlighter is made after the connections, which is why updateHighlighter() checks for null.
ComposerInput::ComposerInput(Composer &composer, QWidget *parent) : QPlainTextEdit(parent), m_composer(composer)
{
    setObjectName(QStringLiteral("composerInput"));
    setPlaceholderText(hint);
    // A Tab that the composer does not take in event() moves the focus on instead of writing a tab
    // character.
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // No margin of the document's own, so that the block heights added up in updateHeight() are
    // the full height of the content.
    document()->setDocumentMargin(0);
    // The 12 above and 12 below are the 24 that updateHeight() adds to the content; change them
    // together.
    setViewportMargins(14, 12, 14, 12);
    setFrameShape(QFrame::NoFrame);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPlainTextEdit::textChanged, this, &ComposerInput::pushToController);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &ComposerInput::pushToController);
    connect(this, &QPlainTextEdit::selectionChanged, this, &ComposerInput::pushToController);
    connect(this, &QPlainTextEdit::textChanged, this, &ComposerInput::updateHeight);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { updateHighlighter(false); });
    connect(&composer.input(), &MessageInputController::changed, this, &ComposerInput::pullFromController);
    m_highlighter = new LetterColourHighlighter(this);
    setTheme(themeOf(composer));
    updateHeight();
}

// Writes to the controller, not to the field. The field follows through the controller's changed
// signal, so both hold the same text.
void ComposerInput::setText(const QString &text) { m_composer.input().setText(text, int(text.size())); }

void ComposerInput::setLetterColours(const QList<QColor> &colours)
{
    // Equal colours end here, because the step below highlights the whole text again.
    if (m_letterColours == colours)
        return;
    m_letterColours = colours;
    if (m_highlighter)
        static_cast<LetterColourHighlighter *>(m_highlighter)->setColours(colours);
    updateHighlighter(true);
}

// Attaches the highlighter when there are colours or possible emoji and detaches it otherwise.
// `redo` matters only when it is already attached: a fresh attach makes Qt highlight the whole
// document anyway, while changed colours or a changed font need an explicit request.
void ComposerInput::updateHighlighter(bool redo)
{
    // Attaching or detaching edits the layout's formats, which tells
    // textChanged again.
    if (!m_highlighter || m_attaching)
        return;
    m_attaching = true;
    const bool wanted = !m_letterColours.isEmpty() || mayHoldEmoji(toPlainText());
    // The old value is put back at the end instead of false, because this can run inside
    // pullFromController(), whose setPlainText() triggers textChanged. Clearing the flag here
    // would lift that method's guard too early.
    const bool syncing = m_syncing;
    m_syncing = true;
    // Without colours or emoji the field lays its text out once per change, not twice.
    if (!wanted) {
        // Detaching also makes Qt remove the formats from the document, so no old colours or
        // blanks stay behind.
        if (m_highlighter->document())
            m_highlighter->setDocument(nullptr);
    } else if (m_highlighter->document() != document()) {
        // The box goes in before the document, so that the first highlighting already has the
        // right widths.
        static_cast<LetterColourHighlighter *>(m_highlighter)->setEmojiBox(font(), emojiBox());
        m_highlighter->setDocument(document());
    } else if (redo) {
        static_cast<LetterColourHighlighter *>(m_highlighter)->setEmojiBox(font(), emojiBox());
        m_highlighter->rehighlight();
    }
    m_syncing = syncing;
    m_attaching = false;
}

// At least 1, because the highlighter takes a box of 0 as "do not blank" and the pictures would
// then lie over visible characters.
int ComposerInput::emojiBox() const
{
    return std::max(1, QFontMetrics(font()).height());
}

// Works out where the pictures go from the finished layout, for the blocks in view only. Positions
// are in the whole document and rectangles in viewport coordinates.
QList<ComposerInput::ShownEmoji> ComposerInput::shownEmoji() const
{
    QList<ShownEmoji> out;
    // Without the highlighter the text is laid out without gaps, so there is no place for
    // pictures.
    if (!m_highlighter || m_highlighter->document() != document())
        return out;
    const int box = emojiBox();
    const QPointF offset = contentOffset();
    const int viewHeight = viewport()->height();
    // Blocks above the view are skipped by starting at the first visible one, and the loop ends at
    // the first block that begins below the view. A long text costs only what is on screen.
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF blockRect = blockBoundingGeometry(block).translated(offset);
        if (blockRect.top() > viewHeight)
            break;
        const QTextLayout *layout = block.layout();
        if (!layout)
            continue;
        for (const FieldEmoji &emoji : fieldEmojiOf(block.text(), box)) {
            // Finds the wrapped line the emoji fell on, as a block can have several. The line is
            // invalid while the block is not laid out, and then the emoji is passed over.
            const QTextLine line = layout->lineForTextPosition(emoji.start);
            if (!line.isValid())
                continue;
            const qreal x = line.cursorToX(emoji.start);
            const QRectF rect(blockRect.left() + layout->position().x() + x,
                              blockRect.top() + layout->position().y() + line.y() + (line.height() - box) / 2, box, box);
            out.append(ShownEmoji{block.position() + emoji.start, emoji.text, rect, emoji.picture});
        }
    }
    return out;
}

// The base class draws first, with the emoji characters transparent; the pictures then go over the
// gaps, and also over a selection background.
void ComposerInput::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    const QList<ShownEmoji> shown = shownEmoji();
    if (shown.isEmpty())
        return;
    // Paints on the viewport, which is the surface a scroll area draws on. It is opened only now,
    // after the base class has finished with its own painter.
    QPainter p(viewport());
    for (const ShownEmoji &emoji : shown)
        emoji.picture->paint(p, emoji.rect);
}

void ComposerInput::setTheme(const AppTheme &theme)
{
    // A new style sheet makes Qt style the whole widget again, and the region calls this on each
    // of its refreshes, so the work is done only when the theme's name or surface differs.
    if (m_themeName == theme.name && m_themeSurface == theme.surface)
        return;
    m_themeName = theme.name;
    m_themeSurface = theme.surface;
    const QColor fill = rgba(theme.surface);
    // The background is written with its alpha (HexArgb), so a translucent surface stays
    // translucent; the text colour is written without.
    setStyleSheet(QStringLiteral("QPlainTextEdit#composerInput { background: %1; color: %2; border-radius: 8px; }")
                      .arg(fill.name(QColor::HexArgb), rgba(theme.textPrimary).name()));
    QPalette p = palette();
    // The placeholder colour goes through the palette, since the style sheet above does not name
    // one.
    p.setColor(QPalette::PlaceholderText, withAlpha(rgba(theme.textSecondary), 0.8));
    p.setColor(QPalette::Text, rgba(theme.textPrimary));
    p.setColor(QPalette::Base, fill);
    setPalette(p);
}

// Sends text and selection to the controller. It hangs on three signals, so one keystroke can
// bring it here more than once.
void ComposerInput::pushToController()
{
    if (m_syncing)
        return;
    const QTextCursor c = textCursor();
    MessageInputValue value;
    value.text = toPlainText();
    // Anchor first, caret second: this order keeps the direction of a selection made backwards.
    value.selection = {c.anchor(), c.position()};
    // While the controller takes the value its changed signal comes straight back to
    // pullFromController(), which the flag turns into a no-op. The explicit pull at the end, with
    // the flag down, then does it once.
    m_syncing = true;
    m_composer.input().setValue(value);
    m_syncing = false;
    // The controller may have rewritten the text (shortcodes).
    pullFromController();
}

// Makes the field match the controller. The flag stays up throughout, because each change to text
// or caret here would otherwise be pushed back half done.
void ComposerInput::pullFromController()
{
    if (m_syncing)
        return;
    const MessageInputValue &value = m_composer.input().value();
    m_syncing = true;
    // Only for a real difference: setPlainText() throws away the undo history and moves the caret
    // to the start, which must not happen on each keystroke.
    if (toPlainText() != value.text)
        setPlainText(value.text);
    QTextCursor c = textCursor();
    const int len = int(value.text.size());
    if (value.selection.isValid()) {
        // The limits keep both ends inside the text, as Qt refuses positions beyond it: in a text
        // of 5, an extent of 9 becomes 5. The base is set first and the extent keeps it as anchor,
        // which restores the direction too.
        c.setPosition(std::clamp(value.selection.base, 0, len));
        c.setPosition(std::clamp(value.selection.extent, 0, len), QTextCursor::KeepAnchor);
    } else {
        c.movePosition(QTextCursor::End);
    }
    // Both ends are compared, because the same caret with another anchor is a different selection.
    if (c.anchor() != textCursor().anchor() || c.position() != textCursor().position())
        setTextCursor(c);
    m_syncing = false;
    updateHeight();
}

// Fits the field to its text, from one line up to maxLines; beyond that the height stays and the
// scroll bar appears. Wrapped lines count, so it has to run after a change of width as well as of
// text.
void ComposerInput::updateHeight()
{
    // The blocks' own heights: the field never scrolls below six lines.
    const QFontMetrics fm(font());
    // Added up block by block because the plain text layout gives the document's height in lines,
    // not in pixels.
    double content = 0;
    int lines = 0;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        content += blockBoundingRect(b).height();
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    }
    // The height of one line, taken from the first block, times maxLines. If that block is 40 high
    // and wrapped into 2 lines and maxLines is 6, the limit is 40 / 2 * 6 = 120. A document always
    // has a first block, and the max keeps the divisor above 0.
    const double sixLines = blockBoundingRect(document()->begin()).height() / std::max(1, document()->begin().layout()
                                                                                             ? document()->begin().layout()->lineCount()
                                                                                             : 1) * maxLines;
    // The upper limit is raised to at least one line, since std::clamp needs a lower limit that is
    // not above the upper one. This matters while the first block has no height yet.
    content = std::clamp(content, double(fm.lineSpacing()), std::max(sixLines, double(fm.lineSpacing())));
    const Qt::ScrollBarPolicy policy = lines > maxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    // Changing the policy can resize the viewport and lead back here through resizeEvent(), so it
    // is set only when it differs.
    if (verticalScrollBarPolicy() != policy)
        setVerticalScrollBarPolicy(policy);
    const int h = int(std::ceil(content)) + 24 + 2 * frameWidth();
    // setFixedHeight() also leads back here through resizeEvent(). The new height is stored before
    // the call, so the inner run finds it unchanged and stops.
    if (h != m_lastHeight) {
        m_lastHeight = h;
        setFixedHeight(h);
    }
}

// Before the first measurement there is no stored height, and 44 stands in for it.
QSize ComposerInput::sizeHint() const { return {300, m_lastHeight > 0 ? m_lastHeight : 44}; }
QSize ComposerInput::minimumSizeHint() const { return {60, m_lastHeight > 0 ? m_lastHeight : 44}; }

void ComposerInput::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    // Another width wraps the text differently, so the number of lines and the height have to be
    // worked out again.
    updateHeight();
}

// Only answers whether a key is claimed ahead of the window's shortcuts; the key itself is handled
// later, when it arrives as a normal key press. A key that the composer handles but that is
// missing here would go to a window shortcut with the same combination.
bool ComposerInput::composerWouldTake(const QKeyEvent *e) const
{
    const bool cmd = e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    switch (e->key()) {
    case Qt::Key_B: case Qt::Key_I: case Qt::Key_U: case Qt::Key_S: case Qt::Key_M:
        return cmd;
    case Qt::Key_K: case Qt::Key_R:   // with Shift: the window's quick switcher and season ranking
        return cmd && !shift;
    case Qt::Key_C:
        // Without a selection there is nothing to copy from the field, so a shortcut of the window
        // on the same keys may have it.
        return cmd && textCursor().hasSelection();
    case Qt::Key_Return: case Qt::Key_Enter:
        return true;
    case Qt::Key_Insert:
        return shift;
    default:
        return false;
    }
}

bool ComposerInput::event(QEvent *event)
{
    // The base class goes first, so that font() and its metrics are the new ones when the blanks
    // are measured again.
    if (event->type() == QEvent::FontChange) {
        // The pictures take the new font's height.
        const bool handled = QPlainTextEdit::event(event);
        updateHighlighter(true);
        return handled;
    }
    // The composer's keys win over the window's shortcuts while it has the focus.
    if (event->type() == QEvent::ShortcutOverride) {
        // An accepted ShortcutOverride tells Qt to deliver the key as a normal key press instead
        // of firing the shortcut; it comes back here as KeyPress.
        auto *key = static_cast<QKeyEvent *>(event);
        if (composerWouldTake(key)) {
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Tab is caught here because QWidget::event() uses it to move the focus before
        // keyPressEvent() is called. When the composer does not want it, the base class below
        // still moves the focus.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            Composer::Key k{key->key(), key->modifiers(), true, key->isAutoRepeat()};
            if (m_composer.handleComposerKey(k)) {
                event->accept();
                return true;
            }
        }
    }
    return QPlainTextEdit::event(event);
}

// Offers each key to the composer first and gives the field only what is left over.
void ComposerInput::keyPressEvent(QKeyEvent *event)
{
    Composer::Key k{event->key(), event->modifiers(), true, event->isAutoRepeat()};
    if (m_composer.handleComposerKey(k)) {
        event->accept();
        return;
    }
    // Enter never reaches the field (a repeat is swallowed too).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ComposerInput::focusInEvent(QFocusEvent *event)
{
    // The field finishes its own focus handling before the composer hears of it; focusOutEvent()
    // keeps the same order.
    QPlainTextEdit::focusInEvent(event);
    m_composer.onFocusChanged(true);
}

void ComposerInput::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    m_composer.onFocusChanged(false);
}

// ---- toolbar -----------------------------------------------------------------------------------

ToolbarButton::ToolbarButton(const QString &tooltip, QWidget *parent) : QToolButton(parent)
{
    // The tooltip is also the key by which FormattingToolbar::button() finds a button.
    setToolTip(tooltip);
    setFixedSize(26, 30);
    // A click must not take the focus from the input, which would report a lost focus to the
    // composer in the middle of writing.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void ToolbarButton::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    update();
}

void ToolbarButton::setColours(const QColor &active, const QColor &inactive)
{
    m_activeFill = active;
    m_inactiveFill = inactive;
    update();
}

// Draws the button completely by itself and does not call the base class, so the style's own frame
// and its hover and pressed looks do not appear.
void ToolbarButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_active ? m_activeFill : m_inactiveFill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.setFont(font());
    p.setPen(palette().color(QPalette::ButtonText));
    // An icon takes the place of the text. It is centred by hand: in a button of 26 by 30 the
    // 16-pixel icon starts at 5, 7.
    if (!icon().isNull()) {
        const QSize s(16, 16);
        icon().paint(&p, QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
        return;
    }
    p.drawText(rect(), Qt::AlignCenter, text());
}

namespace {
// A small icon drawn from a glyph in one colour.
QIcon glyphIcon(const QString &glyph, const QColor &colour, int size, bool bold = false)
{
    // Twice the pixels with a ratio of 2, so the icon stays sharp on dense screens while the
    // drawing below uses plain sizes: size 22 gives a pixmap of 44 pixels.
    QPixmap pm(size * 2, size * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f;
    f.setPixelSize(int(size * 0.9));
    f.setBold(bold);
    p.setFont(f);
    p.setPen(colour);
    // Longer labels get a smaller font: at size 22 "GIF" is set in 12 pixels instead of 19. The
    // limit is 2 because an emoji outside the basic plane already takes two UTF-16 units. The
    // painter keeps a copy of the font, so it is set again afterwards.
    if (glyph.size() > 2)
        f.setPixelSize(int(size * 0.55));
    p.setFont(f);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, glyph);
    return QIcon(pm);
}

struct ToolbarEntry {
    QString tooltip;
    QString label;
    QChar code; // null: not a sticky format
};
// The order is a contract: the toolbar makes one button per entry and refresh() pairs them by
// index. The tooltips matter too, since an entry without a code is the colour button if its
// tooltip begins with "Color" and the clearing button otherwise.
const QList<ToolbarEntry> &toolbarEntries()
{
    static const QList<ToolbarEntry> entries = {
        {QStringLiteral("Negrita (Ctrl+B)"), QStringLiteral("B"), QChar(0x02)},
        {QStringLiteral("Cursiva (Ctrl+I)"), QStringLiteral("I"), QChar(0x1D)},
        {QStringLiteral("Subrayado (Ctrl+U)"), QStringLiteral("U"), QChar(0x1F)},
        {QStringLiteral("Tachado (Ctrl+S)"), QStringLiteral("S"), QChar(0x1E)},
        {QStringLiteral("Color (Ctrl+K)"), QString(), QChar()},
        {QStringLiteral("Invertir (Ctrl+R)"), QStringLiteral("R"), QChar(0x16)},
        {QStringLiteral("Monospace (Ctrl+M)"), QStringLiteral("M"), QChar(0x11)},
        {QStringLiteral("Limpiar formato"), QString(), QChar()},
    };
    return entries;
}
} // namespace

FormattingToolbar::FormattingToolbar(Composer &composer, QWidget *parent) : QWidget(parent), m_composer(composer)
{
    setObjectName(QStringLiteral("formattingToolbar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 4);
    row->setSpacing(2);
    for (const ToolbarEntry &e : toolbarEntries()) {
        auto *b = new ToolbarButton(e.tooltip, this);
        QFont f = b->font();
        f.setPixelSize(13);
        // The label decides only how the letter looks; what a click does depends on the code and
        // the tooltip further down.
        if (e.label == QStringLiteral("B"))
            f.setWeight(QFont::Black);
        else if (e.label == QStringLiteral("I"))
            f.setItalic(true);
        else if (e.label == QStringLiteral("U"))
            f.setUnderline(true);
        else if (e.label == QStringLiteral("S"))
            f.setStrikeOut(true);
        else if (e.label == QStringLiteral("R"))
            f.setBold(true);
        else if (e.label == QStringLiteral("M")) {
            f.setBold(true);
            f.setFamily(QStringLiteral("monospace"));
        }
        b->setFont(f);
        b->setText(e.label);
        if (!e.code.isNull()) {
            const QChar code = e.code;
            connect(b, &QToolButton::clicked, this, [this, code] { m_composer.toggleStickyFormat(code); });
        } else if (e.tooltip.startsWith(QStringLiteral("Color"))) {
            connect(b, &QToolButton::clicked, this, [this] { m_composer.showIrcColourPicker(); });
        } else {
            connect(b, &QToolButton::clicked, this, [this] { m_composer.clearComposerFormatting(); });
        }
        m_buttons << b;
        row->addWidget(b);
    }
    row->addStretch(1);
    // Buttons do not light up by themselves on a click. The click changes the composer's formats,
    // and its changed signal brings the new state back to refresh(), so a shortcut or a cleared
    // format shows in the same way.
    connect(&composer, &Composer::changed, this, &FormattingToolbar::refresh);
    refresh();
}

// Needs the exact tooltip, shortcut in brackets included, and gives nullptr when no button has it.
ToolbarButton *FormattingToolbar::button(const QString &tooltip) const
{
    for (ToolbarButton *b : m_buttons)
        if (b->toolTip() == tooltip)
            return b;
    return nullptr;
}

void FormattingToolbar::refresh()
{
    const AppTheme theme = themeOf(m_composer);
    const StickyFormats &formats = m_composer.composerState().formats;
    const QList<ToolbarEntry> &entries = toolbarEntries();
    // Compared before m_theme is overwritten. Composer::changed can come often, so colours,
    // palettes and the clearing icon are renewed only for another theme.
    const bool themeChanged = m_theme != theme;
    m_theme = theme;
    for (int i = 0; i < entries.size(); ++i) {
        ToolbarButton *b = m_buttons.at(i);
        const ToolbarEntry &e = entries.at(i);
        if (themeChanged) {
            b->setColours(withAlpha(rgba(theme.primary), 0.55), withAlpha(rgba(theme.background), 0.40));
            QPalette p = b->palette();
            p.setColor(QPalette::ButtonText, rgba(theme.textPrimary));
            b->setPalette(p);
            if (e.code.isNull() && !e.tooltip.startsWith(QStringLiteral("Color")))
                b->setIcon(glyphIcon(QStringLiteral("⌫"), rgba(theme.error), 16));
        }
        if (!e.code.isNull()) {
            b->setActive(m_composer.hasStickyFormat(e.code));
        } else if (e.tooltip.startsWith(QStringLiteral("Color"))) {
            const bool chosen = formats.colour().has_value();
            // With no colour chosen the icon shows the theme's primary colour, and the button is
            // not marked active.
            const QColor shown = chosen ? stickyColourSwatchColour(formats.colour()) : rgba(theme.primary);
            // The icon is drawn again only for another colour; the null check covers the first
            // time, when the stored colour might happen to match.
            if (shown != m_colourShown || b->icon().isNull())
                b->setIcon(glyphIcon(QStringLiteral("◉"), shown, 16));
            m_colourShown = shown;
            b->setActive(chosen);
        }
    }
}

// ---- colour dialog -----------------------------------------------------------------------------

IrcColourDialog::IrcColourDialog(Composer &composer, const AppTheme &theme, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ircColourDialog"));
    setWindowTitle(QStringLiteral("Color mIRC"));
    // The dialog deletes itself once closed, so a pointer to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(QStringLiteral("QDialog#ircColourDialog { background: %1; } QLabel#dialogTitle { color: %2; }")
                      .arg(rgba(theme.surface).name(), rgba(theme.textPrimary).name()));
    auto *column = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Color mIRC"), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    QFont tf = title->font();
    tf.setPixelSize(18);
    tf.setBold(true);
    title->setFont(tf);
    column->addWidget(title);
    auto *gridHost = new QWidget(this);
    gridHost->setFixedWidth(320);
    auto *grid = new QGridLayout(gridHost);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    const QColor border = withAlpha(rgba(theme.textSecondary), 0.6);
    // The buttons hold this guarded pointer and not the reference, as the dialog may outlive the
    // composer; a choice made then is dropped.
    QPointer<Composer> target(&composer);
    for (int i = 0; i < 16; ++i) {
        // The palette has to hold at least the 16 entries read here.
        const QColor fill = composerPalette()[i];
        auto *swatch = new QToolButton(gridHost);
        // Two digits with a leading zero, so entry 3 is "03". The same string is the label, the
        // end of the object name and the value handed to the composer.
        const QString number = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        swatch->setText(number);
        swatch->setObjectName(QStringLiteral("swatch") + number);
        swatch->setFixedSize(74, 40);
        swatch->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border: 1px solid %3;"
                                             " border-radius: 4px; font-weight: bold; font-size: 11px; }")
                                  .arg(fill.name(), contrastTextColour(fill).name(), border.name(QColor::HexArgb)));
        connect(swatch, &QToolButton::clicked, this, [this, target, number] {
            // Closes first and reactivates the window under the dialog, so that the input can take
            // the focus when the composer acts on the choice. `this` stays valid to the end of the
            // handler, because deletion on close is deferred to the event loop.
            accept();
            giveBackFocus();
            if (target)
                target->chooseStickyColour(number);
        });
        // Four columns, filled row by row: swatch 6 lands in row 1, column 2.
        grid->addWidget(swatch, i / 4, i % 4);
        m_swatches << swatch;
    }
    column->addWidget(gridHost);
    // "Cancelar" first, as the actions read.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    auto *none = new QPushButton(QStringLiteral("Sin color"), this);
    buttons->addWidget(cancel);
    buttons->addWidget(none);
    cancel->setObjectName(QStringLiteral("cancel"));
    none->setObjectName(QStringLiteral("noColour"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Sends an empty choice, which takes the colour away. "Cancelar" rejects without calling the
    // composer, so the current colour stays.
    connect(none, &QPushButton::clicked, this, [this, target] {
        accept();
        giveBackFocus();
        if (target)
            target->chooseStickyColour(std::nullopt);
    });
    column->addLayout(buttons);
}

void IrcColourDialog::giveBackFocus()
{
    // The input takes the focus in the window under the dialog.
    if (QWidget *w = parentWidget())
        w->window()->activateWindow();
}

// Returns while the dialog is still open, as open() does not wait. The choice arrives through
// Composer::chooseStickyColour(), and the returned pointer is good only until the dialog closes.
IrcColourDialog *showIrcColourDialog(Composer &composer, QWidget *parent)
{
    auto *dialog = new IrcColourDialog(composer, themeOf(composer), parent);
    dialog->open();
    return dialog;
}

// ---- suggestion popup ----------------------------------------------------------------------------

// The rows, painted: a 5000-nick list costs only the rows on screen.
class SuggestionRows final : public QWidget
{
public:
    // Painting, clicks and scrolling all reckon with this one height, so the rows must all stay
    // equally high.
    static constexpr int rowHeight = 37; // 8 + 20 + 8, and the 1-px separator
    SuggestionRows(Composer &composer, QWidget *parent) : QWidget(parent), m_composer(composer)
    {
        setMouseTracking(false);
        setCursor(Qt::PointingHandCursor);
    }
    // Commands win when both lists have rows. The other methods follow the same order through
    // commands(), so the count and the rows drawn belong to the same list.
    int count() const
    {
        const ComposerState &s = m_composer.composerState();
        if (s.commands.isShown())
            return int(s.commands.rows().size());
        return int(s.nicks.rows().size());
    }
    bool commands() const
    {
        return m_composer.composerState().commands.isShown();
    }
    // The last row has no separator below it: three rows need 3 * 37 - 1 = 110.
    QSize sizeHint() const override { return {300, count() * rowHeight - (count() > 0 ? 1 : 0)}; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Turns the height of the click into a row: y = 80 gives 80 / 37 = 2. The check that
        // follows uses the present count, so a click below the last row does nothing.
        const int index = int(event->position().y()) / rowHeight;
        if (index < 0 || index >= count())
            return;
        if (commands())
            m_composer.acceptCommandSuggestion(index);
        else
            m_composer.acceptNickSuggestion(index);
    }
    void paintEvent(QPaintEvent *event) override
    {
        const ComposerState &state = m_composer.composerState();
        const AppTheme theme = themeOf(m_composer);
        const bool cmd = commands();
        const QColor primary = rgba(theme.primary);
        const QColor accent = rgba(theme.accent);
        const QColor secondary = rgba(theme.textSecondary);
        const QColor tint = cmd ? primary : accent;
        const int selected = cmd ? state.commands.index() : state.nicks.index();
        QPainter p(this);
        QFont bold = font();
        bold.setPixelSize(14);
        bold.setBold(true);
        QFont small = font();
        small.setPixelSize(12);
        QFont usageFont = font();
        usageFont.setPixelSize(11);
        usageFont.setItalic(true);
        // Only the rows touched by the area to repaint are drawn: from 100 to 200 these are rows 2
        // to 5. With no rows, last is -1 and the loop does not run.
        const int first = std::max(0, event->rect().top() / rowHeight);
        const int last = std::min(count() - 1, event->rect().bottom() / rowHeight);
        for (int i = first; i <= last; ++i) {
            // One pixel short of the full height. The pixel left free is the separator, which the
            // next row draws just above itself.
            const QRect row(0, i * rowHeight, width(), rowHeight - 1);
            if (i > 0)
                p.fillRect(QRect(0, row.top() - 1, width(), 1), withAlpha(tint, 0.10));
            if (i == selected)
                p.fillRect(row, withAlpha(tint, 0.20));
            const QRect inner = row.adjusted(12, 8, -12, -8);
            if (cmd) {
                const CommandSuggestion &s = state.commands.rows().at(i);
                const QString name = u'/' + s.value(QStringLiteral("command"));
                p.setFont(bold);
                p.setPen(primary);
                const int nameWidth = QFontMetrics(bold).horizontalAdvance(name);
                p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, name);
                const QString usage = s.value(QStringLiteral("usage"));
                // Shares out the width beside the name. In a row 300 wide, inner is 276; a name of
                // 60 leaves 276 - 60 - 16 = 200, of which the usage gets at most 100 and the
                // description the rest. The 16 are two gaps of 8, before and after the
                // description.
                const int free = std::max(0, inner.width() - nameWidth - 16);
                const int usageWidth = usage.isEmpty() ? 0 : std::min(free / 2, QFontMetrics(usageFont).horizontalAdvance(usage));
                p.setFont(small);
                p.setPen(secondary);
                const QRect desc(inner.left() + nameWidth + 8, inner.top(), free - usageWidth, inner.height());
                p.drawText(desc, Qt::AlignLeft | Qt::AlignVCenter,
                           QFontMetrics(small).elidedText(s.value(QStringLiteral("description")), Qt::ElideRight, desc.width()));
                if (usageWidth > 0) {
                    p.setFont(usageFont);
                    p.setPen(withAlpha(secondary, 0.6));
                    p.drawText(QRect(inner.right() - usageWidth, inner.top(), usageWidth, inner.height()),
                               Qt::AlignRight | Qt::AlignVCenter,
                               QFontMetrics(usageFont).elidedText(usage, Qt::ElideRight, usageWidth));
                }
            } else {
                // The person icon is drawn once: colour glyphs are slow to load.
                if (m_personIcon.isNull() || m_personColour != accent) {
                    m_personColour = accent;
                    m_personIcon = glyphIcon(QStringLiteral("👤"), accent, 16).pixmap(QSize(16, 16), devicePixelRatioF());
                }
                p.drawPixmap(QRect(inner.left(), inner.top() + (inner.height() - 16) / 2, 16, 16), m_personIcon);
                p.setFont(bold);
                p.setPen(accent);
                // The 24 are the icon's 16 and a gap of 8; the same amount comes off the width
                // before the nick is shortened.
                p.drawText(inner.adjusted(24, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                           QFontMetrics(bold).elidedText(state.nicks.rows().at(i), Qt::ElideRight, inner.width() - 24));
            }
        }
    }

private:
    Composer &m_composer;
    QPixmap m_personIcon;
    QColor m_personColour;
};

SuggestionPopup::SuggestionPopup(Composer &composer, QWidget *parent)
    : QFrame(parent), m_composer(composer), m_scroll(new QScrollArea(this)), m_rows(new SuggestionRows(composer, nullptr))
{
    setObjectName(QStringLiteral("suggestionPopup"));
    setFocusPolicy(Qt::NoFocus);
    // Together with the focus policy this leaves the keyboard with the input while the list is
    // open, so the user can go on typing.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows were made without a parent; from here the scroll area owns and deletes them.
    m_scroll->setWidget(m_rows);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_rows->setAutoFillBackground(false);
    outer->addWidget(m_scroll);
    hide();
    connect(&composer, &Composer::changed, this, &SuggestionPopup::refresh);
}

int SuggestionPopup::rowCount() const { return static_cast<SuggestionRows *>(m_rows)->count(); }

// Runs on each change of the composer and shows, hides or updates the list. The order counts: the
// rows get their height first, then the popup is shown, then place() sets its geometry, and only
// then can the selected row be scrolled into view.
void SuggestionPopup::refresh()
{
    auto *rows = static_cast<SuggestionRows *>(m_rows);
    if (rows->count() == 0) {
        hide();
        return;
    }
    m_commands = rows->commands();
    const AppTheme theme = themeOf(m_composer);
    if (m_surface != theme.surface) {
        m_surface = theme.surface;
        setStyleSheet(QStringLiteral("QFrame#suggestionPopup { background: %1; border-radius: 8px; }")
                          .arg(rgba(theme.surface).name()));
        QPalette pal = palette();
        pal.setColor(QPalette::Window, rgba(theme.surface));
        setPalette(pal);
    }
    m_rows->updateGeometry();
    // A resizable scroll area would otherwise squeeze the rows into the visible part; the minimum
    // height is what gives it something to scroll.
    m_rows->setMinimumHeight(rows->sizeHint().height());
    m_rows->update();
    show();
    raise();
    // Uses the place remembered from the last call, because place() sets no geometry while the
    // popup is hidden.
    place(m_anchor, m_width);
    const ComposerState &state = m_composer.composerState();
    const int selected = m_commands ? state.commands.index() : state.nicks.index();
    // Brings the middle of the row into view with half a row around it: for row 4 that is 4 * 37 +
    // 18 = 166 with a margin of 18. With nothing selected the list stays where it was scrolled.
    if (selected >= 0)
        m_scroll->ensureVisible(0, selected * SuggestionRows::rowHeight + SuggestionRows::rowHeight / 2, 0,
                                SuggestionRows::rowHeight / 2);
}

// The position is in the parent's coordinates. It is stored even while the popup is hidden, so the
// next refresh() that shows it knows where to go.
void SuggestionPopup::place(const QPoint &inputTopLeft, int width)
{
    m_anchor = inputTopLeft;
    m_width = width;
    if (!isVisible())
        return;
    const int h = std::min(maxHeight, m_rows->sizeHint().height());
    // The popup grows upwards: its lower edge stays gapAboveInput above the input however many
    // rows there are. Three rows with the input at 600 give a top of 600 - gapAboveInput - 110, as
    // long as 110 is within maxHeight.
    setGeometry(inputTopLeft.x(), inputTopLeft.y() - gapAboveInput - h, width, h);
    raise();
}

// ---- tools row -------------------------------------------------------------------------------------

namespace {
// 38 px wide when there is room; down to 30 px in a narrow column, so that
// the whole row fits without a scroll bar.
class ToolsRowButton final : public QToolButton
{
public:
    using QToolButton::QToolButton;
    QSize sizeHint() const override { return QToolButton::sizeHint().expandedTo(QSize(38, 38)); }
};

// The tooltip doubles as the key for itemWithTooltip(), and the lack of focus keeps the input
// active on a click. The minimum of 30 here and the hint of 38 are the two ends between which the
// layout sizes the button.
QToolButton *toolButton(const QString &tooltip, const QString &glyph, const QColor &colour, int iconSize,
                        QWidget *parent)
{
    auto *b = new ToolsRowButton(parent);
    b->setToolTip(tooltip);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setMinimumSize(30, 38);
    b->setIconSize(QSize(iconSize, iconSize));
    b->setIcon(glyphIcon(glyph, colour, iconSize, true));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A menu row with the count badge after its text.
QWidgetAction *badgeAction(const QString &text, int count, const AppTheme &theme, QMenu *menu)
{
    auto *action = new QWidgetAction(menu);
    auto *row = new QWidget(menu);
    row->setMinimumHeight(48);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(12, 0, 12, 0);
    auto *label = new QLabel(QStringLiteral("☰  ") + text, row);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(theme.textPrimary).name()));
    h->addWidget(label);
    auto *badge = new QLabel(QString::number(count), row);
    badge->setObjectName(QStringLiteral("scheduledBadge"));
    badge->setStyleSheet(QStringLiteral("QLabel { color: white; font-size: 12px; background: %1; border-radius: 10px;"
                                        " padding: 1px 7px; }")
                             .arg(rgba(theme.primary).name()));
    h->addWidget(badge);
    h->addStretch(1);
    // The action takes over the row widget and deletes it with itself, so clearing the menu leaves
    // nothing behind.
    action->setDefaultWidget(row);
    action->setText(text);
    return action;
}
} // namespace

ComposerToolsRow::ComposerToolsRow(Composer &composer, QWidget *parent)
    : QWidget(parent), m_composer(composer), m_attachMenu(new QMenu(this)), m_quickMenu(new QMenu(this)),
      m_callMenu(new QMenu(this))
{
    setObjectName(QStringLiteral("composerToolsRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    AppContainer &container = composer.container();
    // Gathers several signals from one turn of the event loop into a single refresh. The timer has
    // the row as its context, so it does not fire once the row is gone.
    auto schedule = [this] {
        if (m_refreshScheduled)
            return;
        m_refreshScheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_refreshScheduled = false;
            refresh();
        });
    };
    connect(&simpleModeProvider(container), &NotifierBase::changed, this, &ComposerToolsRow::refresh);
    connect(&quickRepliesProvider(container), &NotifierBase::changed, this, &ComposerToolsRow::refresh);
    connect(&themeProvider(container), &NotifierBase::changed, this, &ComposerToolsRow::refresh);
    connect(&composer.state(), &ChatScreenState::conversationChanged, this, schedule);
    connect(&composer.state(), &ChatScreenState::composerPanelsChanged, this, &ComposerToolsRow::refresh);
    // Kept because refresh() connects the scheduled messages with it later. It has to be set
    // before the first refresh() below.
    m_scheduleRefresh = schedule;
    // The three menus live as long as the row while their entries are replaced, so the handlers
    // hang on the menus once and read the choice from the action's data, never from its text.
    connect(m_attachMenu, &QMenu::triggered, this, [this](QAction *a) {
        m_composer.onComposerMenuAction(a->data().toString());
    });
    connect(m_quickMenu, &QMenu::triggered, this, [this](QAction *a) {
        m_composer.insertQuickReply(a->data().toString());
    });
    connect(m_callMenu, &QMenu::triggered, this, [this](QAction *a) {
        m_composer.onCallMenuChoice(a->data().toString());
    });
    refresh();
}

// Rebuilds the row from nothing, but only if something it shows has changed. Each rebuild deletes
// the old buttons, so a pointer to one must not be kept across a refresh.
void ComposerToolsRow::refresh()
{
    {
        AppContainer &c = m_composer.container();
        const ChatScreenState &st = m_composer.state();
        const QString conversation = st.currentConversation().value_or(QString());
        const bool channel = conversation.startsWith(u'#');
        const bool calls = chatFeatureTogglesProvider(c).state().calls;
        // All that the row depends on besides the theme, as one string to compare. The
        // conversation's name counts only for a private chat with calls on, where the call
        // button's tooltip holds it; going from one channel to another rebuilds nothing by itself.
        // Anything new that the row shows has to be added here, or it will not be updated.
        const QString from = QStringList{QString::number(simpleModeProvider(c).state()), QString::number(channel),
                                         calls && !channel ? conversation : QString(), QString::number(calls),
                                         QString::number(st.pickerPanels().toolbarShown()),
                                         QString::number(m_composer.scheduledCount()),
                                         QString::number(textScaleLevelProvider(c).state()),
                                         QString::number(quintptr(st.scheduledMessages())),
                                         quickRepliesProvider(c).state().join(QChar(0x1F))}
                                 .join(QChar(0x1E));
        const AppTheme theme = themeOf(m_composer);
        // An empty list means the row has not been built yet, so the first call always goes on.
        if (!m_items.isEmpty() && m_builtTheme == theme && from == m_builtFrom)
            return;
        m_builtTheme = theme;
        m_builtFrom = from;
    }
    auto *row = static_cast<QHBoxLayout *>(layout());
    // Deleting the widgets also takes them out of the layout; the loop then removes what is left,
    // such as the stretch from the last build.
    qDeleteAll(m_items);
    m_items.clear();
    while (QLayoutItem *item = row->takeAt(0))
        delete item;
    AppContainer &container = m_composer.container();
    const AppTheme theme = themeOf(m_composer);
    const ChatScreenState &state = m_composer.state();
    // The screen makes its scheduled messages when it starts, after this row may exist.
    if (ScheduledMessagesService *service = state.scheduledMessages(); service && service != m_watchedService) {
        // Remembered so that each service is connected only once, however often the row is
        // rebuilt.
        m_watchedService = service;
        connect(service, &ScheduledMessagesService::changed, this, m_scheduleRefresh);
    }
    const QString conversation = state.currentConversation().value_or(QString());
    const bool channel = conversation.startsWith(u'#');
    const QColor primary = rgba(theme.primary);
    const QColor secondary = rgba(theme.textSecondary);
    // In simple mode the row holds nothing but the font size control added at the end.
    if (!simpleModeProvider(container).state()) {
        auto *format = toolButton(QStringLiteral("Formato mIRC (B/I/U/color)"), QStringLiteral("B"),
                                  state.pickerPanels().toolbarShown() ? secondary : primary, 22, this);
        connect(format, &QToolButton::clicked, &m_composer, &Composer::toggleFormattingToolbar);
        m_items << format;
        auto *style = toolButton(QStringLiteral("Formato IRC (color de nick y aura)"), QStringLiteral("◐"), primary, 22, this);
        connect(style, &QToolButton::clicked, &m_composer, &Composer::openNickStyleDialog);
        m_items << style;
        auto *emoji = toolButton(QStringLiteral("Emoticonos"), QStringLiteral("☺"), primary, 22, this);
        connect(emoji, &QToolButton::clicked, &m_composer, &Composer::toggleEmojiPanel);
        m_items << emoji;
        auto *gif = toolButton(QStringLiteral("GIFs"), QStringLiteral("GIF"), primary, 22, this);
        connect(gif, &QToolButton::clicked, &m_composer, &Composer::toggleGifPanel);
        m_items << gif;
        if (channel) {
            auto *games = toolButton(QStringLiteral("Juegos del canal"), QStringLiteral("♞"), primary, 20, this);
            connect(games, &QToolButton::clicked, &m_composer, &Composer::showChannelGamesMenu);
            m_items << games;
        }
        auto *voice = toolButton(QStringLiteral("Grabar voz (solo disponible en web)"), QStringLiteral("🎤"), primary,
                                 20, this);
        connect(voice, &QToolButton::clicked, &m_composer, &Composer::showVoiceRecorderNotice);
        m_items << voice;
        const QStringList replies = quickRepliesProvider(container).state();
        // Without quick replies there is no button at all, so an empty menu cannot open.
        if (!replies.isEmpty()) {
            m_quickMenu->clear();
            const QFontMetrics fm(m_quickMenu->font());
            for (const QString &reply : replies) {
                // Shows the reply on one line, cut to 280 pixels. The data keeps the full text
                // with its line breaks, and that is what gets inserted.
                QAction *a = m_quickMenu->addAction(fm.elidedText(QString(reply).replace(u'\n', u' '), Qt::ElideRight, 280));
                a->setData(reply);
            }
            auto *quick = toolButton(QStringLiteral("Respuestas rápidas"), QStringLiteral("⚡"), primary, 22, this);
            quick->setMenu(m_quickMenu);
            quick->setPopupMode(QToolButton::InstantPopup);
            m_items << quick;
        }
        // The menu is used again on each rebuild; without clearing, its entries would double.
        m_attachMenu->clear();
        // The key is what Composer::onComposerMenuAction() receives, so the visible text can
        // change without touching the behaviour.
        auto add = [this](const QString &key, const QString &text) {
            QAction *a = m_attachMenu->addAction(text);
            a->setData(key);
        };
        add(QStringLiteral("pick"), QStringLiteral("📁  Seleccionar imagen o video"));
        add(QStringLiteral("chat_style"), QStringLiteral("🎨  Estilo de chat"));
        add(QStringLiteral("schedule"), QStringLiteral("🕐  Programar mensaje"));
        const int scheduled = m_composer.scheduledCount();
        // Holds the number the badge shows, or nothing when no badge is shown; in simple mode it
        // is emptied as well.
        m_badge = scheduled > 0 ? std::optional<int>(scheduled) : std::nullopt;
        if (scheduled > 0) {
            QWidgetAction *a = badgeAction(QStringLiteral("Ver mensajes programados"), scheduled, theme, m_attachMenu);
            // The same key as the plain entry below, so both forms lead to the same action.
            a->setData(QStringLiteral("view_scheduled"));
            m_attachMenu->addAction(a);
        } else {
            add(QStringLiteral("view_scheduled"), QStringLiteral("☰  Ver mensajes programados"));
        }
        auto *attach = toolButton(QStringLiteral("Adjuntar imagen"), QStringLiteral("🖼"), primary, 22, this);
        attach->setMenu(m_attachMenu);
        attach->setPopupMode(QToolButton::InstantPopup);
        m_items << attach;
        if (chatFeatureTogglesProvider(container).state().calls) {
            // showCallMenu() puts the same text together to find this button again; the two must
            // stay equal.
            const QString tip = channel ? QStringLiteral("Iniciar conferencia del canal")
                                        : QStringLiteral("Llamada con ") + conversation;
            auto *call = toolButton(tip, QStringLiteral("📹"), primary, 22, this);
            connect(call, &QToolButton::clicked, this, &ComposerToolsRow::showCallMenu);
            m_items << call;
        }
    } else {
        m_badge.reset();
    }
    for (QWidget *w : m_items)
        row->addWidget(w);
    auto *stepper = fontSizeStepper(textScaleLevelProvider(container), this);
    // Added to the items so that the next rebuild deletes it together with the buttons.
    m_items << stepper;
    row->addWidget(stepper);
    // Takes up the spare width at the end and keeps the buttons together on the left.
    row->addStretch(1);
}

// Catches scheduled messages that were made after the last refresh without a signal that reached
// this row.
void ComposerToolsRow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_composer.state().scheduledMessages() != m_watchedService.data())
        refresh();
}

// Fills the menu at the click, so its entries fit the conversation open at that moment.
void ComposerToolsRow::showCallMenu()
{
    m_callMenu->clear();
    const QString conversation = m_composer.state().currentConversation().value_or(QString());
    for (const auto &[key, text] : composerSeamsProvider(m_composer.container()).callMenu->buildCallMenuItems(conversation)) {
        QAction *a = m_callMenu->addAction(text);
        a->setData(key);
    }
    QWidget *anchor = itemWithTooltip(conversation.startsWith(u'#') ? QStringLiteral("Iniciar conferencia del canal")
                                                                    : QStringLiteral("Llamada con ") + conversation);
    // Opens just below the call button, or at the row's own top left corner when the button is not
    // found.
    m_callMenu->popup(anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : mapToGlobal(QPoint()));
}

// One entry per item in the order shown; the font size control stands as an empty string.
QStringList ComposerToolsRow::itemTooltips() const
{
    QStringList out;
    for (QWidget *w : m_items)
        out << (qobject_cast<FontSizeStepper *>(w) ? QString() : w->toolTip());
    return out;
}

// Looks for the exact tooltip among the tool buttons only, and gives nullptr when there is none,
// as for the call button with calls switched off.
QToolButton *ComposerToolsRow::itemWithTooltip(const QString &tooltip) const
{
    for (QWidget *w : m_items)
        if (auto *b = qobject_cast<QToolButton *>(w); b && b->toolTip() == tooltip)
            return b;
    return nullptr;
}

// ---- input region ----------------------------------------------------------------------------------

ComposerInputRegion::ComposerInputRegion(Composer &composer, QWidget *parent)
    : QWidget(parent), m_composer(composer), m_tools(new ComposerToolsRow(composer)), m_anchor(new QWidget(this)),
      m_toolbar(new FormattingToolbar(composer, m_anchor)), m_input(new ComposerInput(composer, m_anchor)),
      m_notice(new QToolButton(this)), m_send(new QToolButton(this)), m_song(new QToolButton(this))
{
    setObjectName(QStringLiteral("composerInputRegion"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 10, 8, 10);
    column->setSpacing(4);
    auto *strip = new QScrollArea(this);
    strip->setObjectName(QStringLiteral("toolsStrip"));
    // The tools row was made without a parent; the scroll area takes ownership here. In a window
    // too narrow even for the smallest buttons, the row scrolls sideways.
    strip->setWidget(m_tools);
    strip->setWidgetResizable(true);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    strip->setFixedHeight(m_tools->sizeHint().height() + 2);
    strip->setStyleSheet(QStringLiteral("QScrollArea#toolsStrip, QScrollArea#toolsStrip > QWidget > QWidget { background: transparent; }"));
    column->addWidget(strip);

    auto *send = new QHBoxLayout;
    send->setContentsMargins(0, 0, 0, 0);
    send->setSpacing(0);
    // Toolbar and input share one column inside the anchor. A hidden toolbar takes no room, so the
    // input moves up into its place.
    auto *field = new QVBoxLayout(m_anchor);
    field->setContentsMargins(0, 0, 0, 0);
    field->setSpacing(0);
    field->addWidget(m_toolbar);
    field->addWidget(m_input);
    send->addSpacing(8);
    send->addWidget(m_anchor, 1);
    send->addSpacing(8);
    m_notice->setObjectName(QStringLiteral("noticeSwitch"));
    m_notice->setAutoRaise(true);
    m_notice->setFocusPolicy(Qt::NoFocus);
    m_notice->setIconSize(QSize(22, 22));
    connect(m_notice, &QToolButton::clicked, &composer, &Composer::toggleNoticeMode);
    // Aligned to the bottom like the other buttons beside the field, so that they stay level with
    // its last line as it grows.
    send->addWidget(m_notice, 0, Qt::AlignBottom);
    m_send->setObjectName(QStringLiteral("sendButton"));
    m_send->setToolTip(QStringLiteral("Enviar mensaje"));
    m_send->setFocusPolicy(Qt::NoFocus);
    m_send->setFixedSize(40, 40);
    m_send->setText(QStringLiteral("➤"));
    connect(m_send, &QToolButton::clicked, &composer, &Composer::submitComposer);
    send->addWidget(m_send, 0, Qt::AlignBottom);
    m_song->setObjectName(QStringLiteral("songRequestButton"));
    m_song->setToolTip(QStringLiteral("Pedir canción al DJ de Ondina Radio"));
    m_song->setText(QStringLiteral("Pedir canción"));
    m_song->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_song->setFocusPolicy(Qt::NoFocus);
    m_song->setIconSize(QSize(24, 24));
    QPixmap robot(QStringLiteral(":/assets/branding/robot_parlavox.png"));
    // If the picture cannot be loaded, a drawn note takes its place and the button still has an
    // icon.
    if (!robot.isNull()) {
        QPixmap rounded(48, 48);
        rounded.fill(Qt::transparent);
        QPainter p(&rounded);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, 48, 48), 12, 12);
        p.setClipPath(clip);
        p.drawPixmap(QRect(0, 0, 48, 48), robot);
        // The painter has to be finished before the pixmap is changed and copied into the icon.
        // The 48 pixels at a ratio of 2 fill the icon size of 24.
        p.end();
        rounded.setDevicePixelRatio(2);
        m_song->setIcon(QIcon(rounded));
    } else {
        m_song->setIcon(glyphIcon(QStringLiteral("♫"), Qt::white, 24));
    }
    m_song->setStyleSheet(QStringLiteral("QToolButton#songRequestButton { color: white; font-weight: bold;"
                                         " background: #424242; border-radius: 8px; padding: 6px 12px; }"));
    connect(m_song, &QToolButton::clicked, &composer, &Composer::showSongRequestDialog);
    send->addSpacing(4);
    send->addWidget(m_song, 0, Qt::AlignBottom);
    column->addLayout(send);
    // Not on every keystroke: only what the row shows changes it.
    connect(&composer.state(), &ChatScreenState::conversationChanged, this, &ComposerInputRegion::refresh);
    connect(&composer.state(), &ChatScreenState::composerPanelsChanged, this, &ComposerInputRegion::refresh);
    connect(&useNoticeForPrivateProvider(composer.container()), &NotifierBase::changed, this,
            &ComposerInputRegion::refresh);
    connect(&themeProvider(composer.container()), &NotifierBase::changed, this, &ComposerInputRegion::refresh);
    refresh();
}

// Sets what depends on the conversation, the open panels, the notice mode and the theme. It
// changes existing widgets and makes none, so it can run at any time after the constructor has
// filled them in.
void ComposerInputRegion::refresh()
{
    const AppTheme theme = themeOf(m_composer);
    const ChatScreenState &state = m_composer.state();
    const QString conversation = state.currentConversation().value_or(QString());
    m_toolbar->setVisible(state.pickerPanels().toolbarShown());
    m_input->setTheme(theme);
    // A name that begins with '#' is a channel. With no conversation open the name is empty, which
    // counts as neither, and the notice switch stays hidden.
    const bool privateChat = !conversation.isEmpty() && !conversation.startsWith(u'#');
    m_notice->setVisible(privateChat);
    const bool notice = m_composer.isNoticeMode();
    // The tooltip names the mode a click would change to, while the icon shows the present one.
    m_notice->setToolTip(notice ? QStringLiteral("Cambiar a PRIVMSG") : QStringLiteral("Cambiar a NOTICE"));
    m_notice->setIcon(notice ? glyphIcon(QStringLiteral("🔔"), rgba(theme.accent), 22)
                             : glyphIcon(QStringLiteral("💬"), rgba(theme.textSecondary), 22));
    const QColor primary = rgba(theme.primary);
    // The arrow's colour is worked out from the primary colour, so it stays readable on light and
    // dark themes alike.
    m_send->setStyleSheet(QStringLiteral("QToolButton#sendButton { background: %1; color: %2; border-radius: 20px;"
                                         " font-size: 18px; }")
                              .arg(primary.name(), QColor::fromRgba(contrastingTextColor(theme.primary)).name()));
    m_song->setVisible(isSongRequestChannel(conversation));
}
