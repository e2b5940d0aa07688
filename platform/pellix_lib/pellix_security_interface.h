#pragma once

#include "pellix_lib/pellix_types.h"

#include <string>

// The gateway library's security interface: key and certificate, passwords, TLS state.
// Keys and certificates of this library are placeholders, not cryptographic material.
class PELLIX_API PellixsecurityInterface {
public:
    PellixsecurityInterface();
    virtual ~PellixsecurityInterface();
    PellixsecurityInterface(const PellixsecurityInterface &) = delete;
    PellixsecurityInterface &operator=(const PellixsecurityInterface &) = delete;

    // true: the operation has begun; its outcome arrives as a callback.
    bool requestPrivateKey(ssl_fmt_type_t format);
    bool setPrivateRsaKey(const DATA_ARRAY &key);
    bool genCertificate();
    bool setPassword(const std::string &oldPassword, const std::string &newPassword);
    bool clearPassword(const std::string &oldPassword);
    bool sendPassword(const std::string &password);
    bool isPasswordValid(const std::string &password);
    bool isSecureConnection();
    remote_pw_status passwordStatus();

    void detachCallbacks();

    virtual void onPrivateKeyGenerated(const DATA_ARRAY &key);
    virtual void onCertificateGenerated(const DATA_ARRAY &certificate);
    virtual void onTlsStatus(int status, const std::string &statusText, int errorCode, const std::string &errorText);
    virtual void onCloseSession();
    virtual void onPasswordRequest();
    virtual void onPasswordResponse(int status, const std::string &message);
};
