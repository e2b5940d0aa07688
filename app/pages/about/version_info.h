#pragma once

#include <QByteArray>
#include <QString>

// The version information file of the download server: only
// "packages"[0]."versions"[0]."version" is read; other keys and entries are ignored.
// Returns that text; throws Exception when the document is no JSON or has no such text.
QString parseOfferedVersion(const QByteArray &json);
