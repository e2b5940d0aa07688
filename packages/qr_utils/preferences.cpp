#include "qr_utils/preferences.h"

std::unique_ptr<QSettings> openPreferences()
{
    return std::make_unique<QSettings>(QStringLiteral("Halvenit"), QStringLiteral("Kelvio"));
}
