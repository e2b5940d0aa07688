/*
 * Tells whether the running Windows is at least a given major, minor and service-pack major
 * version; on other systems the answer is always false.
 */
#include "lib_pellix_plugin/platform_version.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace lib_pellix {

bool isWindowsVersionOrGreater(unsigned major, unsigned minor, unsigned servicePackMajor)
{
#ifdef _WIN32
    // Build number and platform id stay zero and are not part of the check.
    OSVERSIONINFOEXW info = {sizeof(info), major, minor, 0, 0, {0}, static_cast<WORD>(servicePackMajor), 0};
    DWORDLONG mask = 0;
    mask = VerSetConditionMask(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask) != FALSE;
#else
    (void)major;
    (void)minor;
    (void)servicePackMajor;
    return false;
#endif
}

} // namespace lib_pellix
