#include "startup/startup.h"

// The edition is fixed when the program is built: each executable is this file
// compiled with its own KELVIO_EDITION_INTERNAL.
#ifndef KELVIO_EDITION_INTERNAL
#error "KELVIO_EDITION_INTERNAL must be defined by the build"
#endif

int main(int argc, char **argv)
{
    return kelvioMain(argc, argv, KELVIO_EDITION_INTERNAL ? Edition::internal : Edition::customer);
}
