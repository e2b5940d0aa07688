#pragma once

#include "lib_pellix/pellix_records.h"

#include <QCoro/QCoroTask>

class AppScope;
class QWidget;

// The Bluetooth branch of the connect: the picked gateway goes into the connection
// settings (protocol Bluetooth, MAC, location; saved), the gateway interface is selected
// without a family, the password callbacks are installed over `page`, and the gateway is
// initialised and connected. True when the gateway answered the connect as authenticated.
QCoro::Task<bool> pickAndConnectGateway(AppScope &scope, QWidget *page, GateWay gateway);
