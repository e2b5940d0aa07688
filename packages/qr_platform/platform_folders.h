#pragma once

#include <QString>

#include <memory>

// The per-user folders the application writes to. On Windows these are the folders
// behind LOCALAPPDATA and USERPROFILE; the Linux implementation maps them onto the
// XDG locations. Every getter returns an absolute path, or an empty text when the
// platform has no such folder.
class PlatformFolders {
public:
    virtual ~PlatformFolders() = default;

    // Base of the application's own data ("<base>/Halvenit/Kelvio/..."):
    // LOCALAPPDATA when set and not empty, else the platform's application-data location.
    virtual QString localAppData() const = 0;
    // The user's documents folder.
    virtual QString documents() const = 0;
    // The user's home (profile) folder.
    virtual QString userProfile() const = 0;
    // The user's desktop folder.
    virtual QString desktop() const = 0;

    // The folders of this process; replaceable for tests.
    static PlatformFolders &instance();
    // Installs another implementation (a test double); nullptr restores the platform's.
    static void setInstance(std::unique_ptr<PlatformFolders> folders);
};

// XDG folders through QStandardPaths, with LOCALAPPDATA honoured as on Windows.
class LinuxPlatformFolders : public PlatformFolders {
public:
    QString localAppData() const override;
    QString documents() const override;
    QString userProfile() const override;
    QString desktop() const override;
};

// Fixed folders under one root (tests): <root>/AppData/Local, <root>/Documents, <root>, <root>/Desktop.
class FakePlatformFolders : public PlatformFolders {
public:
    explicit FakePlatformFolders(QString root) : m_root(std::move(root)) {}
    QString localAppData() const override { return m_root + QStringLiteral("/AppData/Local"); }
    QString documents() const override { return m_root + QStringLiteral("/Documents"); }
    QString userProfile() const override { return m_root; }
    QString desktop() const override { return m_root + QStringLiteral("/Desktop"); }

private:
    QString m_root;
};
