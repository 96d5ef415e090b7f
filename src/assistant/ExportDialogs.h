#pragma once

#include <QDialog>
#include <QString>

#include <functional>

struct AppTheme;
class QLineEdit;
class QPushButton;

// "Exportar conversación": three formats; done() hands "txt", "html" or
// "encrypted" (nothing when dismissed).
class ExportFormatDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit ExportFormatDialog(const AppTheme &theme, QWidget *parent = nullptr);
    QString choice() const { return m_choice; }
    QPushButton *button(const QString &format) const;

Q_SIGNALS:
    void chosen(const QString &format);

private:
    QString m_choice;
};

// "Clave de encriptación": the key for an encrypted export.
class ExportKeyDialog final : public QDialog
{
    Q_OBJECT
public:
    ExportKeyDialog(const AppTheme &theme, std::function<void(const QString &)> refuse, QWidget *parent = nullptr);
    QLineEdit *field() const { return m_field; }
    QPushButton *exportButton() const { return m_export; }
    QString key() const { return m_key; }

private:
    void tryExport();
    std::function<void(const QString &)> m_refuse;
    QLineEdit *m_field;
    QPushButton *m_export;
    QString m_key;
};

class ScreenHost;
class ExportService;

// The main menu's "Exportar conversación" over the open conversation.
void exportCurrentConversation(ScreenHost &screen, ExportService &service);
