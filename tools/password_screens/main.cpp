// password_screens [--dark] [--lang de] [--width <px>] [--height <px>]
//                  [--show page|prompt|pin|confirm|stored|change|export|delete|empty]
//                  [--screenshot <file.png>]
//
// Shows the password manager page on an in-memory store with sample gateways, or one of
// the gateway password dialogs over it. Run under X (Xvfb) for screenshots: the grab takes
// the screen area of the window, so an open dialog is on the picture.

#include "pages/password_manager/password_manager_dialogs.h"
#include "pages/password_manager/password_manager_page.h"
#include "service/bluetooth_auth/gateway_password_prompt.h"
#include "service/bluetooth_auth/secret_field.h"
#include "service/bluetooth_auth/user_pin_dialogs.h"
#include "shared/app_config.h"
#include "shared/app_scope.h"

#include "bluetooth_passwords/bluetooth_password_manager.h"
#include "bluetooth_passwords/memory_secure_storage.h"
#include "qr_i18n/app_localizations.h"
#include "qr_theme_package/theme_notifier.h"
#include "qr_utils/async.h"

#include "../screen_options.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// "prompt", "pin" and "confirm" open the static dialog helpers with the page as parent. Other
// values need the page to be a PasswordManagerPage and call one of its actions. Any unmatched
// value does nothing.
QCoro::Task<> openDialog(QString which, QWidget *page)
{
    if (which == QLatin1String("prompt")) {
        co_await GatewayPasswordPrompt::requestPassword(
            page, QStringLiteral("c0:ff:ee:00:00:01"),
            QStringLiteral("Enter password for device\nCompressor room, hall 1 north\nwith MAC C0:FF:EE:00:00:01"));
    } else if (which == QLatin1String("pin")) {
        co_await UserPinDialogs::requestUserPin(page, QStringLiteral("C0:FF:EE:00:00:03"));
    } else if (which == QLatin1String("confirm")) {
        co_await UserPinDialogs::requestUserPinSetupConfirmation(page, QStringLiteral("Receiver station, building B"),
                                                                 QStringLiteral("C0:FF:EE:00:00:03"));
    } else if (auto *manager = qobject_cast<PasswordManagerPage *>(page)) {
        if (which == QLatin1String("stored"))
            co_await manager->showPassword(QStringLiteral("c0:ff:ee:00:00:01"));
        else if (which == QLatin1String("change"))
            co_await manager->changePassword(QStringLiteral("c0:ff:ee:00:00:02"));
        else if (which == QLatin1String("export"))
            co_await manager->exportPasswords();
        else if (which == QLatin1String("delete"))
            co_await manager->deleteAll();
    }
}

// Puts something into the open dialog's fields, so the picture shows them in use.
void fillOpenDialog(const QString &which)
{
    // This runs 600 ms after start, 300 ms after openDialog was scheduled. It scans every
    // top-level widget, so it finds dialogs that are not children of the page.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // The PIN dialog is filled only for "pin", with the same seven digits in both fields so
        // they match, and then submitted.
        if (auto *pin = qobject_cast<UserPinDialog *>(w); pin && which == QLatin1String("pin")) {
            pin->newPinField()->setText(QStringLiteral("1234567"));
            pin->confirmField()->setText(QStringLiteral("1234567"));
            pin->submit();
        }
        // A PassphraseDialog is filled and submitted whichever value --show has. Both of its
        // fields get the same text.
        if (auto *pass = qobject_cast<PassphraseDialog *>(w)) {
            pass->field()->setText(QStringLiteral("backup"));
            pass->repeatField()->setText(QStringLiteral("backup"));
            pass->submit();
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    // 640 is the default window height for this tool.
    const ScreenOptions screen(640);
    screen.addTo(parser);
    QCommandLineOption show(QStringLiteral("show"), QStringLiteral("What to show."), QStringLiteral("what"),
                            QStringLiteral("page"));
    QCommandLineOption screenshot(QStringLiteral("screenshot"), QStringLiteral("Grab into <file> and quit."),
                                  QStringLiteral("file"));
    parser.addOptions({show, screenshot});
    parser.process(app);

    // Preferences (the MAC index) in a scratch folder; the store in memory.
    QTemporaryDir scratch;
    // Native user-scope settings are pointed at the scratch folder, so the MAC index written below
    // lands there. That folder is removed when scratch is destroyed at the end of main.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratch.path());
    auto storage = std::make_shared<MemorySecureStorage>();
    // The manager singleton gets the in-memory store before the page is constructed.
    BluetoothPasswordManager::instance().setStorage(storage);
    const QString which = parser.value(show);
    // "empty" leaves both the store and the MAC index unfilled, so the page starts with no
    // gateways.
    if (which != QLatin1String("empty")) {
        QStringList macs;
        for (const auto &[mac, pw] : {std::pair{"c0:ff:ee:00:00:01", "Kx7-sample-24681357"},
                                      std::pair{"c0:ff:ee:00:00:02", "13572468"},
                                      std::pair{"c0:ff:ee:00:00:03", "9753186420"},
                                      std::pair{"a4:cf:12:8e:3b:70", "Hall-7 gateway"}}) {
            // Each password is stored under the manager's storageKey for its MAC. The MAC itself
            // is collected for the index, giving four gateways.
            storage->entries.insert(BluetoothPasswordManager::storageKey(QString::fromLatin1(mac)),
                                    QString::fromLatin1(pw));
            macs.append(QString::fromLatin1(mac));
        }
        // The temporary QSettings object writes the MAC list under the manager's indexKey and
        // syncs when it is destroyed at the end of this statement.
        QSettings(QStringLiteral("Halvenit"), QStringLiteral("Kelvio"))
            .setValue(QLatin1String(BluetoothPasswordManager::indexKey), macs);
    }

    AppConfig::create(QStringLiteral("Kelvio"), QStringLiteral("1.0.0"), Edition::internal);
    AppScope scope(LogTarget{});
    ThemeNotifier theme;
    screen.applyLook(parser, theme);

    PasswordManagerPage page(scope);
    page.resize(screen.size(parser));
    // Placing the page at 0,0 keeps its frame geometry in the screen coordinates that the grab
    // below reads.
    page.move(0, 0);
    page.show();
    // A dialog is opened only for the dialog values, 300 ms after the page is shown. The timer is
    // bound to the page, so it is dropped if the page is gone.
    if (which != QLatin1String("page") && which != QLatin1String("empty"))
        QTimer::singleShot(300, &page, [&page, which] { runDetached(openDialog(which, &page)); });
    // This is scheduled for every value. fillOpenDialog does nothing when no matching dialog is
    // open.
    QTimer::singleShot(600, &page, [which] { fillOpenDialog(which); });

    if (parser.isSet(screenshot)) {
        const QString file = parser.value(screenshot);
        QTimer::singleShot(1200, &page, [&page, file] {
            QScreen *screen = page.screen();
            const QRect area = page.frameGeometry();
            // Window id 0 grabs that rectangle of the whole screen rather than the page widget
            // alone. That way a dialog lying over the page is in the picture.
            const QPixmap shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
            const bool saved = shot.save(file);
            // A success message goes to stdout and a failure to stderr. The exit code is 0 or 1 to
            // match.
            std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(file));
            QApplication::exit(saved ? 0 : 1);
        });
    }
    return app.exec();
}
