/*
 * Converts the branding file between JSON and BrandConfig: thirteen text fields go through one
 * table of key and member-pointer pairs, plus a list of supported sensor signatures. The same
 * table drives fromJson, toJson and defaultBrand, so a new text field needs one table row besides
 * its member.
 */
#include "sensor_config/brand_config.h"

#include <array>

using namespace json_read;

namespace {

// The thirteen texts in file order, with their members.
using TextMember = QString BrandConfig::*;
// Row order is the order toJson writes the keys; the declared size 13 must equal the row count,
// since the loops below use every entry's key and member.
constexpr std::array<std::pair<const char *, TextMember>, 13> kTexts = {{
    {"brandName", &BrandConfig::brandName},
    {"company", &BrandConfig::company},
    {"developer", &BrandConfig::developer},
    {"website", &BrandConfig::website},
    {"copyright", &BrandConfig::copyright},
    {"appname", &BrandConfig::appname},
    {"supportMail", &BrandConfig::supportMail},
    {"address", &BrandConfig::address},
    {"street", &BrandConfig::street},
    {"postcode", &BrandConfig::postcode},
    {"city", &BrandConfig::city},
    {"phone", &BrandConfig::phone},
    {"mail", &BrandConfig::mail},
}};

} // namespace

BrandSensor BrandSensor::fromJson(const Json &object)
{
    BrandSensor s;
    // A missing signature falls back to 0.
    s.signature = optInt(object, "signature", 0);
    return s;
}

Json BrandSensor::toJson() const
{
    Json o = Json::object();
    o["signature"] = signature;
    return o;
}

BrandConfig BrandConfig::fromJson(const Json &object)
{
    BrandConfig b;
    for (const auto &[key, member] : kTexts)
        b.*member = reqText(object, key);
    // The list name is passed along with the item parser so failures inside the list can be tied
    // to "supportedSensors".
    b.supportedSensors = parseObjectList<BrandSensor>(reqArray(object, "supportedSensors"), "supportedSensors",
                                                      &BrandSensor::fromJson);
    return b;
}

Json BrandConfig::toJson() const
{
    Json o = Json::object();
    for (const auto &[key, member] : kTexts)
        o[key] = text(this->*member);
    Json list = Json::array();
    for (const BrandSensor &s : supportedSensors)
        list.push_back(s.toJson());
    o["supportedSensors"] = list;
    return o;
}

BrandConfig BrandConfig::defaultBrand()
{
    BrandConfig b;
    for (const auto &[key, member] : kTexts) {
        Q_UNUSED(key);
        b.*member = QStringLiteral("default");
    }
    return b;
}

// Linear scan over the list: an empty list supports nothing, and a duplicated signature still
// matches on its first entry.
bool BrandConfig::supports(qint64 signature) const
{
    for (const BrandSensor &s : supportedSensors)
        if (s.signature == signature)
            return true;
    return false;
}
