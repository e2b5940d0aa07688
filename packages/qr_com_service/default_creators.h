#pragma once

#include "qr_com_service/communication_factory.h"

#include <QMap>

// The creators CommunicationFactory starts with. An implementation package that
// this package may depend on adds its creator here; the application may also plug
// creators in with CommunicationFactory::setCreator at start-up.
QMap<InterfaceKind, InterfaceCreator> defaultInterfaceCreators();
