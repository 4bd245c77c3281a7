/*
 * Snaps a coordinate to the design grid and has the filer read and write a DesignSnap's three
 * switches under its own property names. Each reader writes its field or reports to the callback,
 * and each writer stores the field as it stands now.
 */
#include "scenebase/DesignSnap.h"

#include "platform/rtl/Component.h"
#include "platform/rtl/Reader.h"
#include "platform/rtl/Writer.h"

#include <cmath>
#include <utility>

namespace scenebase {

float DesignSnap::Snap(float value) const
{
    if (!toGrid || gridSize == 0)
        return value;
    // Truncation rounds toward zero on both sides: with a grid size of 10, 27 gives trunc(2.7) *
    // 10 = 20 and -27 gives -20.
    return std::trunc(value / gridSize) * gridSize;
}

void DesignSnap::Define(rtl::TFiler& filer, const rtl::TComponent& owner, std::function<void(bool)> showGrid)
{
    filer.DefineProperty(
        "DesignSnapGridShow",
        [&owner, showGrid = std::move(showGrid)](rtl::TReader& reader) {
            const bool value = reader.ReadBoolean();
            // The callback hears the stored value only while the owner is designed; otherwise it
            // hears false.
            showGrid(owner.IsDesigning() && value);
        },
        [this](rtl::TWriter& writer) { writer.WriteBoolean(gridShow); }, true);
    filer.DefineProperty(
        "DesignSnapToGrid", [this](rtl::TReader& reader) { toGrid = reader.ReadBoolean(); },
        [this](rtl::TWriter& writer) { writer.WriteBoolean(toGrid); }, true);
    filer.DefineProperty(
        "DesignSnapToLines", [this](rtl::TReader& reader) { toLines = reader.ReadBoolean(); },
        [this](rtl::TWriter& writer) { writer.WriteBoolean(toLines); }, true);
}

} // namespace scenebase
