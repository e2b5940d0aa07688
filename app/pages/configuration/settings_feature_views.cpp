/*
 * Maps a feature id to the widget that shows that feature in the Settings tab. Each widget gets
 * the app scope, or a service built on the scope's communication service. The password service
 * also gets the gateway client. Every widget is created under the given parent.
 */
#include "pages/configuration/settings_feature_views.h"

#include "pages/settings_features/avg_values_set_view.h"
#include "pages/settings_features/gas_set_view.h"
#include "pages/settings_features/zero_point_set_view.h"
#include "service/expert/expert_services.h"
#include "shared/app_scope.h"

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
        return new GeneralExpView001(std::make_shared<GeneralExpServiceImpl001>(scope.communicationService()), parent);
    case FeatureIdEnum::featureChangePassword001:
        return new ChangePasswordView001(std::make_shared<ChangePasswordServiceImpl001>(
                                             scope.communicationService(), scope.gatewayClient(), parent),
                                         parent);
    // A feature id without a case here gets no widget, and the caller receives nullptr.
    default:
        return nullptr;
    }
}
