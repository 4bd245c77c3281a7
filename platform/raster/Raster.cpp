/*
 * Loads the font configuration and resolves the generic sans-serif family at startup.
 */
#include "platform/raster/Raster.h"

#include "platform/raster/FontFamily.h"
#include "platform/raster/TextLayout.h"

namespace platform::raster {

void Startup()
{
    detail::LoadFontConfiguration();
    (void)FontFamily::GenericSansSerif();
}

void Shutdown() { }

} // namespace platform::raster
