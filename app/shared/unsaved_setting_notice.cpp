/*
 * Logs every failed store of a setting as a warning and shows the user one detached information
 * alert per run; a file-wide flag remembers that the alert was shown, and the tests-only reset
 * clears it.
 */
#include "shared/unsaved_setting_notice.h"

#include "global_logger/global_logger.h"
#include "qr_i18n/app_localizations.h"
#include "qr_utils/async.h"
#include "qr_widgets/common/dialogs.h"

namespace {
// Set by the first report; while it is true, later reports only write the log line and show no
// alert.
bool g_told = false;
}

void reportUnsavedSetting(QWidget *context, const QString &what, const QString &error)
{
    GlobalLogger::warn(QStringLiteral("Setting not stored (%1): %2").arg(what, error));
    if (g_told)
        return;
    g_told = true;
    runDetached(AlertInfo::show(context,
                                L("The setting applies until the program ends but could not be stored: %1").arg(error),
                                L("Setting not stored")));
}

void resetUnsavedSettingNoticeForTests()
{
    g_told = false;
}
