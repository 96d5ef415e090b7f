#pragma once

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QWidget>

class AppContainer;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// A 50 x 50 picture of a background address with corners of radius 8; the
// image icon on a light box while there is none.
class BackgroundThumbnail : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSize = 50;
    BackgroundThumbnail(AppContainer &container, const QString &address, QWidget *parent = nullptr);
    bool showsImage() const { return !m_image.isNull(); }
    bool isPending() const { return m_pending; }

Q_SIGNALS:
    void settled();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    bool m_pending = false;
};

// Add ("Agregar Imagen de Fondo") and edit ("Editar Imagen de Fondo - <canal>").
class BackgroundEditDialog : public QDialog
{
    Q_OBJECT
public:
    // An empty `channel` makes the add dialog.
    BackgroundEditDialog(const QString &channel, const QString &address, QWidget *parent = nullptr);
    QLineEdit *channelField() const { return m_channel; }
    QLineEdit *addressField() const { return m_address; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void saved(const QString &channel, const QString &address);

private:
    QString m_editing;
    QLineEdit *m_channel = nullptr;
    QLineEdit *m_address;
    QPushButton *m_save;
    QPushButton *m_cancel;
};

// "Imágenes de Fondo por Canal".
class ChannelBackgroundsPage : public QWidget
{
    Q_OBJECT
public:
    explicit ChannelBackgroundsPage(AppContainer &container, QWidget *parent = nullptr);

    QStringList shownChannels() const;
    QString shownAddress(const QString &channel) const;
    BackgroundThumbnail *thumbnail(const QString &channel) const;
    QToolButton *deleteButton(const QString &channel) const;
    QPushButton *addButton() const { return m_add; }

    BackgroundEditDialog *openAddDialog();
    BackgroundEditDialog *openEditDialog(const QString &channel);
    QDialog *askDelete(const QString &channel);

    // The address as a row shows it: the first 50 characters and "..." past them.
    static QString shortAddress(const QString &address);

private:
    void rebuild();
    QWidget *entryRow(const QString &channel, const QString &address, QWidget *parent);
    AppContainer &m_container;
    QVBoxLayout *m_rows;
    QPushButton *m_add;
    QList<QWidget *> m_entries;
};
