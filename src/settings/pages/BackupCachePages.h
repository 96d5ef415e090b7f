#pragma once

#include <QDialog>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class AppContainer;
class QLabel;
class QPushButton;

// Asks for one ".json" file; the callback gets its path, or none when cancelled.
using BackupFilePicker = std::function<void(QWidget *parent, std::function<void(std::optional<QString>)> chosen)>;
BackupFilePicker &backupFilePickerProvider(AppContainer &container);

// "Backup y Restauración".
class BackupPage : public QWidget
{
    Q_OBJECT
public:
    explicit BackupPage(AppContainer &container, QWidget *parent = nullptr);
    QPushButton *createButton() const { return m_create; }
    QPushButton *restoreButton() const { return m_restore; }

Q_SIGNALS:
    // A step ended (shown or not): tests wait on it.
    void stepDone();

private:
    QCoro::Task<> createBackup();
    QCoro::Task<> restoreBackup(QString path);
    AppContainer &m_container;
    QPushButton *m_create;
    QPushButton *m_restore;
};

// The "Cache" card: the size of the temporary data and "Limpiar Cache".
class CacheView : public QWidget
{
    Q_OBJECT
public:
    explicit CacheView(AppContainer &container, QWidget *parent = nullptr);
    QString sizeText() const;
    QPushButton *clearButton() const { return m_clear; }
    int refreshCounter() const { return m_counter; }
    // The confirmation; "Limpiar" clears.
    QDialog *askClear();

Q_SIGNALS:
    void sizeShown();
    void cleared();

private:
    QCoro::Task<> reload(int counter);
    QCoro::Task<> clearCache();
    AppContainer &m_container;
    QLabel *m_size;
    QPushButton *m_clear;
    int m_counter = 0;
};

// The text under the title: bytes as megabytes with two decimals.
QString cacheSizeText(qint64 bytes);
