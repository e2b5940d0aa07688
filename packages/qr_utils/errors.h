#pragma once

#include <QString>

#include <stdexcept>

// The errors that device operations raise. Pages catch them and show message().
class Exception : public std::runtime_error {
public:
    explicit Exception(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// An operation called in a state that does not allow it (not connected, not selected, ...).
class StateError : public Exception {
public:
    using Exception::Exception;
};

// An operation the current sensor or link does not support.
class UnsupportedError : public Exception {
public:
    using Exception::Exception;
};

// An operation that this interface does not implement.
class UnimplementedError : public Exception {
public:
    using Exception::Exception;
};

// The text of any caught exception, for logs and dialogs.
QString errorText(const std::exception &e);
