/*
 * Keeps one registry of creatable 3D object classes, each under a category, registers the
 * library's streamable classes once, and builds 3D objects from streams in text form.
 * Initialize3DLibrary registers the animations first, then the streaming-only classes, the menu
 * components and the object classes by category. Finalize3DLibrary frees the animation thread,
 * empties the registry and the resource list, and clears both flags, so a later
 * Initialize3DLibrary registers everything again. All of this state sits in one function-local
 * static that every function here shares.
 */
#include "scene3d/Library3D.h"

#include "graphics/ObjectText.h"
#include "scene3d/ResourceList.h"
#include "scene3d/ThvAnimation.h"
#include "scene3d/ThvBitmap.h"
#include "scene3d/ThvBitmapList.h"
#include "scene3d/ThvBitmapObject.h"
#include "scene3d/ThvBitmapRect.h"
#include "scene3d/ThvBitmapStream.h"
#include "scene3d/ThvBounds.h"
#include "scene3d/ThvCamera.h"
#include "scene3d/ThvCustomBufferLayer.h"
#include "scene3d/ThvCustomLayer.h"
#include "scene3d/ThvDummy.h"
#include "scene3d/ThvLight.h"
#include "scene3d/ThvMaterial.h"
#include "scene3d/ThvMeshData.h"
#include "scene3d/ThvObject.h"
#include "scene3d/ThvPosition.h"
#include "scene3d/ThvProxyObject.h"
#include "scene3d/ThvScene.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Reader.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/PopupMenuComponent.h"

#include <vector>

namespace {

struct LibraryState {
    std::vector<scene3d::ObjectRegistryEntry> registry;
    bool initialized = false;
    bool animationsRegistered = false;
};

LibraryState& State()
{
    // Built on the first call to State, whichever function makes it.
    static LibraryState state;
    return state;
}

} // namespace

std::span<const scene3d::ObjectRegistryEntry> hvObjectRegistry()
{
    return State().registry;
}

void AddToObjectRegistry(std::string_view category, const rtl::TClassInfo& classInfo)
{
    std::vector<scene3d::ObjectRegistryEntry>& registry = State().registry;
    // Inserting at the front keeps the newest entry first: adding A and then B gives [B, A].
    // Nothing checks for duplicates, so a class added twice is listed twice.
    registry.insert(registry.begin(), scene3d::ObjectRegistryEntry { std::string(category), &classInfo });
}

void Register3DObjects(std::string_view category, std::span<const rtl::TClassInfo* const> classes)
{
    // The callback adds each class it is handed under the same category.
    rtl::RegisterClasses(
        classes, [category](const rtl::TClassInfo& info) { AddToObjectRegistry(category, info); });
}

ThvObject* CreateObjectFromStream(rtl::TComponent* owner, rtl::TStream& stream)
{
    try {
        rtl::TMemoryStream binary;
        // The stream is turned into its binary form in memory, and the position goes back to 0 so
        // that the header is read from the start.
        ObjectTextToStream(stream, binary);
        binary.SetPosition(0);
        const rtl::TClassInfo* info = nullptr;
        {
            rtl::TReader reader(binary);
            // Only the root header is read here, to find the class. The reader is scoped, so it is
            // gone before the stream is read again.
            info = rtl::FindClass(reader.ReadRootHeader().className);
        }
        // Only a 3D object class can read itself this way; anything else is refused before
        // an instance exists, so nothing is left behind.
        if (!info || !info->create || !info->InheritsFrom(ThvObject::StaticClass()))
            return nullptr;
        auto* object = dynamic_cast<ThvObject*>(info->create(owner));
        if (!object)
            return nullptr;
        try {
            // Rewound because reading the header moved the position, and LoadFromStream reads the
            // whole object from the start.
            binary.SetPosition(0);
            object->LoadFromStream(binary);
        } catch (const rtl::LimitError&) {
            object->Free();
            throw;
        } catch (...) {
            // A half-read object is of no use to anyone: it goes, rather than staying with
            // its owner until the owner goes.
            object->Free();
            return nullptr;
        }
        return object;
    } catch (const rtl::LimitError&) {
        // A LimitError is the one failure that reaches the caller; every other exception gives
        // nullptr, and any object made is freed first.
        throw;
    } catch (...) {
        return nullptr;
    }
}

void Register3DAnimations()
{
    LibraryState& state = State();
    if (state.animationsRegistered)
        return;
    // The flag is set before the registration runs, so a nested call returns at once.
    state.animationsRegistered = true;
    RegisterAnimationObjects();
}

void Initialize3DLibrary()
{
    LibraryState& state = State();
    if (state.initialized)
        return;
    // Set first for the same reason: a call made during registration does nothing.
    state.initialized = true;

    // The animation module starts before the scene module's own classes.
    Register3DAnimations();

    // Classes that stored objects contain, registered for streaming only.
    rtl::RegisterClass<ThvBitmap>();
    rtl::RegisterClass<ThvPosition>();
    rtl::RegisterClass<ThvMeshData>();
    rtl::RegisterClass<ThvMaterial>();
    rtl::RegisterClass<ThvBitmapRect>();
    rtl::RegisterClass<ThvBounds>();
    rtl::RegisterClass<ThvScene>();
    rtl::RegisterClass<ThvObject>();
    rtl::RegisterClass<ThvCustomLayer>();
    rtl::RegisterClass<ThvCustomBufferLayer>();
    rtl::RegisterClass<ThvBitmapStream>();
    rtl::RegisterClass<ThvBitmapCollection>();
    rtl::RegisterClass<ThvBitmapList>();
    // The menus objects pop up, with their items.
    platform::ui::RegisterMenuComponents();

    Register3DObjects<ThvCamera, ThvLight, ThvDummy, ThvProxyObject>("Scene");
    Register3DObjects<ThvBitmapObject>("Resources");
    Register3DObjects<ThvBufferLayer>("Shapes");
}

void Finalize3DLibrary()
{
    LibraryState& state = State();
    hvFreeAniThread();
    state.registry.clear();
    state.registry.shrink_to_fit();
    scene3d::FreeResourceList();
    // Clearing both flags lets Initialize3DLibrary and Register3DAnimations run their
    // registrations again.
    state.initialized = false;
    state.animationsRegistered = false;
}
