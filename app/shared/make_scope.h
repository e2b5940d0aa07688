#pragma once

#include "shared/app_config.h"
#include "shared/app_scope.h"

#include <QString>

#include <memory>

// What a scope for a test or a tool is built with.
struct ScopeOptions {
    Edition edition = Edition::internal;
    bool dark = false;
    // "en" or "de": the UI language set for the run.
    QString language = QStringLiteral("en");
    // The folder that takes the preferences and the installation's settings. Empty: a
    // temporary folder that goes with the scope, so nothing reaches the user's files.
    QString settingsFolder;
};

// Builds the application-wide objects as start-up does (settings model, communication
// service with no sensor selected, QrSensor, theme, chart model), with the build record
// of the edition, the theme and UI language chosen and the settings store redirected.
// No sensor is connected; the simulator is selected by connecting from the Connect
// page (or connectSimulator()).
std::unique_ptr<AppScope> makeScope(const ScopeOptions &options = {});
