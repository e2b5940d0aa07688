/*
 * Implements the three library interfaces as thin forwarders to the single Engine: each request
 * method passes its arguments to the matching Engine call and returns its result. Each interface
 * object registers itself with the engine's hub when constructed and deregisters in
 * detachCallbacks, which the destructor also calls, so the hub reaches an object only between
 * those two points. The virtual callbacks have empty or fixed default bodies for derived classes
 * to override. Version texts are built from packed 32-bit numbers.
 */
#include "pellix_lib/pellix_application_interface.h"
#include "pellix_lib/pellix_file_interface.h"
#include "pellix_lib/pellix_security_interface.h"
#include "pellix_lib/sim_engine.h"

using pellix_sim::Engine;

// Version texts and numbers of this (simulated) library and its parts.
namespace {
// Each version packs major, minor, patch and build into one byte each, from the top byte down;
// versionText(0x03020100) gives "3.2.1-0-sim".
constexpr uint32_t kVersion = 0x03020100;       // 3.2.1-0
constexpr uint32_t kCoreVersion = 0x01010000;   // 1.1.0-0
// Read the same way, this gives "2.0.3-0-sim", and kModbusVersion gives "1.4.0-2-sim".
constexpr uint32_t kBluetoothVersion = 0x02000300;
constexpr uint32_t kModbusVersion = 0x01040002;

std::string versionText(uint32_t v)
{
    // Each byte is printed in decimal with no padding, so a field of 0x0A shows as 10.
    return std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 0xFF) + "." + std::to_string((v >> 8) & 0xFF) +
           "-" + std::to_string(v & 0xFF) + "-sim";
}
} // namespace

// --- application interface -----------------------------------------------------------

PellixapplicationInterface::PellixapplicationInterface()
{
    // Registration happens in the base constructor, so the library's threads may reach this object
    // as soon as its base part is built, before a derived constructor has run.
    Engine::instance().hub().attach(this);
}

PellixapplicationInterface::~PellixapplicationInterface()
{
    // Detaching here keeps the hub from calling into the object after it is destroyed. A caller
    // may detach earlier; the destructor then forwards a second detach to the hub.
    detachCallbacks();
}

void PellixapplicationInterface::detachCallbacks()
{
    Engine::instance().hub().detach(this);
}

void PellixapplicationInterface::initialize(const std::string &config) { Engine::instance().initialize(config); }
void PellixapplicationInterface::connectToDevice(const std::string &mac) { Engine::instance().connect(mac); }
void PellixapplicationInterface::disconnectFromDevice() { Engine::instance().disconnect(); }
// The scan mode is accepted but not passed on, so every mode starts the same engine scan.
void PellixapplicationInterface::scan(int) { Engine::instance().scan(); }
void PellixapplicationInterface::stopScan() { Engine::instance().stopScan(); }
void PellixapplicationInterface::setMfcIdFilter(uint16_t mfcId) { Engine::instance().setMfcIdFilter(mfcId); }

void PellixapplicationInterface::sendModbusRequest(int id, int fc, int regAddr, int numRegs)
{
    Engine::instance().modbusRequest(id, fc, regAddr, numRegs);
}

void PellixapplicationInterface::sendModbusRequestJson(const std::string &request)
{
    Engine::instance().modbusRequestJson(request);
}

int PellixapplicationInterface::sendConfig(const std::string &config) { return Engine::instance().sendConfig(config); }
void PellixapplicationInterface::addConfig(uint32_t id, JsonConfig *config) { Engine::instance().addConfig(id, config); }
uint32_t PellixapplicationInterface::getConfigId(const std::string &mac) { return Engine::instance().configId(mac); }
std::shared_ptr<FileEndpoint> PellixapplicationInterface::getFileEndpoint() { return Engine::instance().fileEndpoint(); }

// The version methods read only constants and need no initialize call; version and coreVersion are
// static and can be called without an object.
std::string PellixapplicationInterface::version() { return versionText(kVersion); }
uint32_t PellixapplicationInterface::versionUint() { return kVersion; }
std::string PellixapplicationInterface::coreVersion() { return versionText(kCoreVersion); }
uint32_t PellixapplicationInterface::coreVersionUint() { return kCoreVersion; }
std::string PellixapplicationInterface::bluetoothInterfaceVersion() { return versionText(kBluetoothVersion); }
uint32_t PellixapplicationInterface::bluetoothInterfaceVersionUint() { return kBluetoothVersion; }
std::string PellixapplicationInterface::modbusClientVersion() { return versionText(kModbusVersion); }
uint32_t PellixapplicationInterface::modbusClientVersionUint() { return kModbusVersion; }

// The default application callbacks do nothing, so a derived class overrides only the events it
// handles.
void PellixapplicationInterface::onConnected(const std::string &) {}
void PellixapplicationInterface::onDisconnected(const std::string &) {}
void PellixapplicationInterface::onConnectionUpdated() {}
void PellixapplicationInterface::onMtuSizeChanged() {}
void PellixapplicationInterface::onError(int, const std::string &) {}
void PellixapplicationInterface::onDeviceStateChanged(const std::string &, int, const std::string &) {}
void PellixapplicationInterface::onDeviceList(const std::list<std::string> &) {}
void PellixapplicationInterface::onDeviceList(std::list<ble_scan_data_t> &) {}
void PellixapplicationInterface::onModbusResponse(int, int, int, DATA_ARRAY &) {}
void PellixapplicationInterface::onModbusResponseJson(const std::string &) {}
void PellixapplicationInterface::onConfigReceived(const std::string &) {}
void PellixapplicationInterface::onConfigRemoteInfoReceived(const pellix_remote_info_t &) {}
void PellixapplicationInterface::onModbusData(const DATA_ARRAY &) {}

// --- security interface ----------------------------------------------------------------

PellixsecurityInterface::PellixsecurityInterface()
{
    // Same registration pattern as the application interface, tied to this object's lifetime.
    Engine::instance().hub().attach(this);
}

PellixsecurityInterface::~PellixsecurityInterface()
{
    detachCallbacks();
}

void PellixsecurityInterface::detachCallbacks()
{
    Engine::instance().hub().detach(this);
}

// Each security request returns the engine's boolean unchanged; any outcome callback comes later
// from the engine.
bool PellixsecurityInterface::requestPrivateKey(ssl_fmt_type_t format) { return Engine::instance().requestPrivateKey(format); }
bool PellixsecurityInterface::setPrivateRsaKey(const DATA_ARRAY &key) { return Engine::instance().setPrivateKey(key); }
bool PellixsecurityInterface::genCertificate() { return Engine::instance().genCertificate(); }
bool PellixsecurityInterface::setPassword(const std::string &o, const std::string &n) { return Engine::instance().setPassword(o, n); }
bool PellixsecurityInterface::clearPassword(const std::string &o) { return Engine::instance().clearPassword(o); }
bool PellixsecurityInterface::sendPassword(const std::string &p) { return Engine::instance().sendPassword(p); }
// Checked by a static Engine function, so the answer depends only on the text given.
bool PellixsecurityInterface::isPasswordValid(const std::string &p) { return Engine::isPasswordValid(p); }
bool PellixsecurityInterface::isSecureConnection() { return Engine::instance().isSecure(); }
remote_pw_status PellixsecurityInterface::passwordStatus() { return Engine::instance().passwordStatus(); }

// The default security callbacks do nothing.
void PellixsecurityInterface::onPrivateKeyGenerated(const DATA_ARRAY &) {}
void PellixsecurityInterface::onCertificateGenerated(const DATA_ARRAY &) {}
void PellixsecurityInterface::onTlsStatus(int, const std::string &, int, const std::string &) {}
void PellixsecurityInterface::onCloseSession() {}
void PellixsecurityInterface::onPasswordRequest() {}
void PellixsecurityInterface::onPasswordResponse(int, const std::string &) {}

// --- file interface --------------------------------------------------------------------

PellixfileInterface::PellixfileInterface()
{
    // Same registration pattern again; file questions reach this object only while it is attached.
    Engine::instance().hub().attach(this);
}

PellixfileInterface::~PellixfileInterface()
{
    detachCallbacks();
}

void PellixfileInterface::detachCallbacks()
{
    Engine::instance().hub().detach(this);
}

ft_response PellixfileInterface::sendFile(const std::string &name, const DATA_ARRAY &data) { return Engine::instance().sendFile(name, data); }
ft_response PellixfileInterface::requestFile(const std::string &url) { return Engine::instance().requestFile(url); }
ft_response PellixfileInterface::deleteFile(const std::string &url) { return Engine::instance().deleteFile(url); }
bool PellixfileInterface::cancelTransfer(int handle) { return Engine::instance().cancelTransfer(handle); }
file_ctrl_blk PellixfileInterface::fcb(int handle) { return Engine::instance().fcb(handle); }
// The time stamp is the engine's tsc() value.
int64_t PellixfileInterface::getFileTsc() { return Engine::instance().tsc(); }
// The endpoint is moved on, so the shared pointer taken by value is not copied a second time here.
void PellixfileInterface::registerFileEndpoint(std::shared_ptr<FileEndpoint> e) { Engine::instance().registerEndpoint(std::move(e)); }
void PellixfileInterface::unregisterFileEndpoint() { Engine::instance().unregisterEndpoint(); }

// By default the gateway's questions are refused: announced files are not supported, and requests
// and deletions answer FT_STATUS_ERROR. Incoming data is accepted, and a transfer end reports
// FT_RESP_COMPLETE.
ft_response PellixfileInterface::onFileAnnounce(int, const std::string &, uint64_t) { return FT_RESP_NOT_SUPPORTED; }
ft_status_code PellixfileInterface::onFileRequest(const std::string &) { return FT_STATUS_ERROR; }
ft_status_code PellixfileInterface::onFileDelete(const std::string &) { return FT_STATUS_ERROR; }
ft_response PellixfileInterface::onFileData(int, const DATA_ARRAY &) { return FT_RESP_ACCEPTED; }
ft_response PellixfileInterface::onFileTransferEnd(int, int64_t) { return FT_RESP_COMPLETE; }
void PellixfileInterface::onFileTransferResponse(int, ft_response) {}
void PellixfileInterface::onStatus(uint8_t, uint16_t) {}
void PellixfileInterface::onFileTransferProgress(int, unsigned long, unsigned long, int) {}
void PellixfileInterface::onDisconnected() {}
