#pragma once

#include "sensor_config/json_read.h"

#include <QList>
#include <QString>

// One sensor type the application supports, by its code signature.
struct BrandSensor {
    qint64 signature = 0;

    static BrandSensor fromJson(const Json &object);
    Json toJson() const;
    bool operator==(const BrandSensor &) const = default;
};

// The branding file: the application's name, company and contact data and the sensor
// types it accepts.
struct BrandConfig {
    QString brandName;
    QString company;
    QString developer;
    QString website;
    QString copyright;
    QString appname;
    QString supportMail;
    QString address;
    QString street;
    QString postcode;
    QString city;
    QString phone;
    QString mail;
    QList<BrandSensor> supportedSensors;

    static BrandConfig fromJson(const Json &object);
    Json toJson() const;
    bool operator==(const BrandConfig &) const = default;

    // The brand used when the branding file is missing or broken: "default" in every text
    // and no supported sensors.
    static BrandConfig defaultBrand();

    bool supports(qint64 signature) const;
};
