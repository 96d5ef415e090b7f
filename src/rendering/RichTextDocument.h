#pragma once

// The Qt text layer over the span trees of rendering/RichText.h: character
// formats for spans, a QTextDocument that draws inline emoji images in the
// line (and relays their progress as repaints), and flat format ranges for
// a QTextLayout (the composer's coloured input).

#include "rendering/RichText.h"

#include <QFont>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class EmojiImage;
class QPainter;
class QTextCursor;
class EmojiObjectHandler;

// The span's own style on top of what it inherits.
QTextCharFormat charFormatFor(const RichStyle &style, const QTextCharFormat &inherited = {});

class RichTextDocument : public QObject
{
    Q_OBJECT
public:
    // Object type of an inline emoji image in the document.
    static constexpr int kEmojiObjectType = QTextFormat::UserObject + 7;
    // Character format property holding the image's index.
    static constexpr int kEmojiIndexProperty = QTextFormat::UserProperty + 7;
    // The characters an inline image stands for (copy, search, reading aloud).
    static constexpr int kEmojiTextProperty = QTextFormat::UserProperty + 8;
    // Set on an emoji character's picture: the square's side; its height in
    // the line is the font's ascent, so the square reaches down to the
    // font's descent as a glyph would.
    static constexpr int kEmojiBoxProperty = QTextFormat::UserProperty + 9;

    explicit RichTextDocument(QObject *parent = nullptr);
    ~RichTextDocument() override;

    void setContent(const RichText &text, const QFont &baseFont = {});
    // Places an inline emoji image at the cursor, drawn and relayed like the
    // ones of setContent (a markdown body builds its own document here).
    void insertEmoji(QTextCursor &cursor, const std::shared_ptr<EmojiImage> &image, QTextCharFormat format,
                     const QString &text = {});
    // Inserts text at the cursor; its emoji characters become inline
    // pictures of the font's size, each keeping its characters.
    void insertText(QTextCursor &cursor, const QString &text, const QTextCharFormat &format);

    // The characters of [from, to) with every inline image and every run
    // picture given back as the text it stands for (-1: to the end).
    QString originalText(int from = 0, int to = -1) const;
    static QString originalText(const QTextDocument &document, int from = 0, int to = -1);

    QTextDocument *document() { return &m_document; }
    const QTextDocument *document() const { return &m_document; }
    bool isSelectable() const { return m_selectable; }
    const std::vector<std::shared_ptr<EmojiImage>> &images() const { return m_images; }

    void setTextWidth(qreal width) { m_document.setTextWidth(width); }
    QSizeF size() const
    {
        ensureWidth();
        return m_document.size();
    }
    void paint(QPainter &painter, const QPointF &topLeft) const;

    // The address of the link under a point (document coordinates), or empty.
    QString linkAt(const QPointF &point) const;

    // Emoji characters of setContent's text are laid out as blanks inside
    // their text run (one shaped run, no inline object breaking it) and
    // their pictures painted over the blanks: where each one is painted, in
    // document coordinates, with the characters it stands for.
    struct RunPicture {
        QString text;
        QRectF rect;
    };
    QList<RunPicture> runPictures() const;

Q_SIGNALS:
    // An inline image loaded, failed over or advanced a frame: repaint (the
    // layout is already updated when its size changed).
    void changed();

private:
    friend class EmojiObjectHandler;
    void imageChanged(int index);
    void ensureWidth() const;
    int indexOf(const std::shared_ptr<EmojiImage> &image, const QSizeF &box, bool settled);
    bool insertEmojiPicture(QTextCursor &cursor, const QString &emoji, const QTextCharFormat &format, int box);
    void insertRunText(QTextCursor &cursor, const QString &text, const QTextCharFormat &format);

    QTextDocument m_document;
    EmojiObjectHandler *m_handler = nullptr;
    std::vector<std::shared_ptr<EmojiImage>> m_images;
    std::vector<QSizeF> m_imageSizes;
    // An emoji character of setContent laid out as blanks in its run.
    struct Blank {
        int position = 0; // of the blank in the document
        int length = 0;
        int box = 0;      // the picture's side
        qreal descent = 0; // of the run's font: the square reaches down to it
        std::shared_ptr<EmojiImage> image;
        QString text;
    };
    std::vector<Blank> m_blanks; // in document order
    // Where the blank's picture is painted; `letters`: the room its letters take.
    QRectF blankRect(const Blank &blank, QRectF *letters = nullptr) const;
    bool m_selectable = false;
};

// A span tree as one text and the format of each part of it, for painting
// with a QTextLayout. Inline images take one U+FFFC.
struct FormattedText {
    QString text;
    QList<QTextLayout::FormatRange> formats;
};
FormattedText toFormattedText(const RichSpan &root, const QTextCharFormat &base = {});

// Opens a message link in the browser; only web addresses with a host are
// handed on, through the opener below.
void openMessageLink(const QString &address);
// What hands a checked link to the desktop; false when nothing took it. The
// default only asks the desktop: the application sets one that also tells
// the user in the window.
void setMessageLinkOpener(std::function<bool(const QUrl &)> opener);
