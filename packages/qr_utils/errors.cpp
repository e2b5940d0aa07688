/*
 * Returns an Exception's QString message, else what() read as UTF-8.
 */
#include "qr_utils/errors.h"

QString errorText(const std::exception &e)
{
    if (const auto *ex = dynamic_cast<const Exception *>(&e))
        return ex->message();
    return QString::fromUtf8(e.what());
}
