#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class Traductor;

// "AutoTraductor": the translation status and its commands.
class AutoTraductorDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit AutoTraductorDialog(const QStringList &lines, QWidget *parent = nullptr);
    QString bodyText() const;

private:
    QLabel *m_body;
};

// "Traduciendo...": shown while a translation runs; it can't be dismissed.
class TranslatingProgressDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit TranslatingProgressDialog(QWidget *parent = nullptr);
    void reject() override {}
    void finish() { QDialog::done(Accepted); }
};

// "Traducción": the source and its Spanish translation, as typed (never rich text).
class TranslationDialog final : public QDialog
{
    Q_OBJECT
public:
    TranslationDialog(const QString &original, const std::optional<QString> &translation, QWidget *parent = nullptr);
    QLabel *originalLabel() const { return m_original; }
    QLabel *translationLabel() const { return m_translation; }

private:
    QLabel *m_original;
    QLabel *m_translation;
};

// The line under a channel message, 12 pt italics in the secondary colour,
// six lines at most; plain text.
QLabel *translationLineLabel(const QString &line, QWidget *parent);

// The message menu's translate action: the progress dialog, then "Traducción"
// (or the snack bar "Error al traducir" on a failure).
QCoro::Task<> runTranslateAction(QWidget *screen, Traductor &traductor, QString text, std::function<bool()> isMounted,
                                 std::function<void(const QString &, int)> showSnackBar);
