#pragma once

#include <QString>
#include <QUrl>

#include <memory>

// Hands a folder or a web/mail address to the desktop (file manager, browser,
// mail program).
class DesktopOpener {
public:
    virtual ~DesktopOpener() = default;

    // Shows an existing folder in the file manager. False when it is no folder
    // or the desktop refused.
    virtual bool openFolder(const QString &path) = 0;
    // Opens a web ("http", "https") or mail ("mailto") address. Any other scheme
    // is refused: an address read from a file must not start a local program.
    virtual bool openUrl(const QUrl &url) = 0;

    // Whether openUrl accepts the address at all.
    static bool isAllowedUrl(const QUrl &url);

    static DesktopOpener &instance();
    static void setInstance(std::unique_ptr<DesktopOpener> opener);
};

class LinuxDesktopOpener : public DesktopOpener {
public:
    bool openFolder(const QString &path) override;
    bool openUrl(const QUrl &url) override;
};

// Records every request; applies the same checks as the real one.
class FakeDesktopOpener : public DesktopOpener {
public:
    bool openFolder(const QString &path) override;
    bool openUrl(const QUrl &url) override;
    QStringList openedFolders;
    QList<QUrl> openedUrls;
};
