#include "pages/configuration/settings_feature_views.h"

#include "pages/settings_features/avg_values_set_view.h"
#include "pages/settings_features/gas_set_view.h"
#include "pages/settings_features/zero_point_set_view.h"

#include "qr_i18n/app_localizations.h"
#include "qr_widgets/common/text_common.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// Stands in for a feature view that is not built yet: its title.
QWidget *titledPlaceholder(const char *englishTitle, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    auto *title = new QLabel(L(englishTitle), box);
    title->setAlignment(Qt::AlignCenter);
    title->setAccessibleName(L(englishTitle));
    column->addWidget(title);
    box->setObjectName(QString::fromLatin1(englishTitle));
    return box;
}

} // namespace

QWidget *buildSettingsFeatureView(FeatureIdEnum feature, AppScope &scope, QWidget *parent)
{
    switch (feature) {
    case FeatureIdEnum::featureSelectGas001:
        return new GasSetView(scope, parent);
    case FeatureIdEnum::featureAdjustZeropoint001:
        return new ZeroPointSetView(scope, parent);
    case FeatureIdEnum::featureAverageValues001:
        return new AvgValuesSetView(scope, parent);
    case FeatureIdEnum::featureGeneralExpView001:
        return titledPlaceholder("Calibration date", parent);
    case FeatureIdEnum::featureChangePassword001:
        return titledPlaceholder("Change password", parent);
    default:
        return nullptr;
    }
}
