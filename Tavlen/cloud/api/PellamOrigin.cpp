/*
 * Supplies the service's origin, which a build can replace by defining ORVIK_PELLAM_ORIGIN.
 */
#include "Tavlen/cloud/api/PellamOrigin.h"

#ifndef ORVIK_PELLAM_ORIGIN
#define ORVIK_PELLAM_ORIGIN "https://pellam.app"
#endif

namespace tavlen {

std::string_view pellamBuiltInOrigin() { return ORVIK_PELLAM_ORIGIN; }

}  // namespace tavlen
