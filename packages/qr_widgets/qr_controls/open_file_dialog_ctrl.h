#pragma once

#include "qr_widgets/common/frames.h"
#include "qr_widgets/common/text_common.h"

#include <QCoro/QCoroTask>
#include <QFileDialog>
#include <QPointer>
#include <QStringList>

#include <optional>

class ElidedLabel;

// `OpenFileDialogCtrl`: the shown path (or "No file selected") and a button that
// opens the platform's open-file dialog, inside a card. A chosen file of an allowed
// extension (compared in lower case) is shown and reported; another extension is
// refused with a 3 s notice. Every chooser starts in the folder of the last file
// any chooser accepted during the run.
class OpenFileDialogCtrl : public CardCommon {
    Q_OBJECT
public:
    OpenFileDialogCtrl(const QString &buttonCaption = {}, const QStringList &allowedExtensions = {},
                       std::optional<QString> initialPath = std::nullopt, bool vertical = false,
                       QWidget *parent = nullptr);

    // The button reacts only while the flag is set.
    void setEnabledFlag(bool enabled);
    void setVertical(bool vertical);
    void setButtonCaption(const QString &caption);
    void setAllowedExtensions(const QStringList &extensions);
    std::optional<QString> path() const { return m_path; }
    // Shows this path (none: "No file selected") without reporting it: the owner's
    // state named it (a page made again shows the file its update runs from).
    void showPath(const std::optional<QString> &path);
    QString shownText() const;

    // True when the list is empty or holds the file's extension (lower case, no point).
    static bool extensionAllowed(const QString &path, const QStringList &allowedExtensions);
    // The shared last-used folder (none at start).
    static std::optional<QString> lastFolder();
    static void resetLastFolder();

    // Opens the file dialog and takes the chosen file.
    QCoro::Task<> pickFile();
    // Takes a chosen file: refuses another extension with the notice, otherwise
    // remembers its folder, shows it and reports it. Returns whether it was accepted.
    bool acceptFile(const QString &path);
    // The open file dialog, if any.
    QFileDialog *fileDialog() const { return m_dialog; }
    ButtonFilledCommon *button() const { return m_button; }

signals:
    void fileSelected(const QString &path);

private:
    void relayout();
    void retranslate();

    ElidedLabel *m_pathText;
    ButtonFilledCommon *m_button;
    QWidget *m_body;
    QStringList m_allowed;
    std::optional<QString> m_path;
    bool m_vertical;
    QPointer<QFileDialog> m_dialog;
};
