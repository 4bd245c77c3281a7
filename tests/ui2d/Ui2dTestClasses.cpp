/*
 * Support code for the 2D library tests: it registers the test classes once, keeps a shared event
 * log that hooks append to, and provides a fixture that checks the live object count returns to
 * its starting value. TTestObject counts its tree hooks and logs parent changes and frees. The
 * fake animation and effect record the triggers they receive. TFakeLink holds a resource pointer
 * plus its name, drops the pointer when notified of a free, and looks it up again by name in
 * Resolve.
 */
#include "Ui2dTestClasses.h"

#include "platform/rtl/Dispatch.h"
#include "platform/rtl/Exceptions.h"
#include "ui2d/Library2D.h"

namespace ui2dtest {

namespace {

// Null or unnamed components log as "?", so every entry has a name part.
std::string NameOf(const rtl::TComponent* c)
{
    return c && !c->GetName().empty() ? c->GetName() : std::string("?");
}

constexpr rtl::TPropInfo kTestObjectProps[] = {
    RTL_PROP(TTestObject, Caption, String, ""),
    RTL_PROP(TTestObject, Value, Integer, 0),
    RTL_PROP(TTestObject, Fragile, String, ""),
};

constexpr rtl::TEventInfo kTestObjectEvents[] = { RTL_EVENT(TTestObject, OnPoke) };

} // namespace

std::vector<std::string>& EventLog()
{
    // The static log lives across tests, so SetUp clears it at the start of each one.
    static std::vector<std::string> log;
    return log;
}

void RegisterTestClasses()
{
    // The static initializer runs the lambda only once per process, so calling this from every
    // SetUp registers nothing twice; the library is initialized before the test classes.
    static const bool registered = [] {
        Initialize2DLibrary();
        rtl::RegisterClass<TTestObject>();
        rtl::RegisterClass<TFakeAnimation>();
        rtl::RegisterClass<TFakeEffect>();
        rtl::RegisterClass<TFakeStylePart>();
        rtl::RegisterClass<TFakeContent>();
        return true;
    }();
    (void)registered;
}

void Ui2dTest::SetUp()
{
    RegisterTestClasses();
    EventLog().clear();
    // Objects that already existed before the test are part of this baseline, so they are not
    // reported as left behind.
    m_liveAtStart = ui2d::ObjectInstanceCount();
}

Ui2dTest::~Ui2dTest()
{
    // What the test's handlers freed outside a level waits for this point, as it would for
    // the end of a test.
    rtl::TearDownFreed();
    EXPECT_EQ(ui2d::ObjectInstanceCount(), m_liveAtStart) << "live 2D objects left behind";
}

// ---- TTestObject -------------------------------------------------------------------------

RTL_IMPLEMENT_CLASS(TTestObject, .props = kTestObjectProps, .events = kTestObjectEvents)

TTestObject::TTestObject(rtl::TComponent* owner)
    : TwzObject(owner)
{ }

void TTestObject::SetFragile(const std::string& value)
{
    // The throw comes before the assignment, so a rejected "boom" leaves the previous value in
    // place.
    if (value == "boom")
        throw rtl::Exception("Fragile refuses boom");
    m_fragile = value;
}

void TTestObject::SetData(const rtl::TValue& value)
{
    // Only string values are used and other alternatives are ignored; "refuse" throws before the
    // caption changes.
    if (const auto* text = std::get_if<std::string>(&value)) {
        if (*text == "refuse")
            throw rtl::ConvertError("refused");
        m_caption = *text;
    }
}

void TTestObject::ParentChanged()
{
    ++parentChanges;
    EventLog().push_back("parent:" + NameOf(this));
}

void TTestObject::ObjectAdded(TwzObject*)
{
    ++addedHooks;
}

void TTestObject::AttachedToParent()
{
    ++attachedHooks;
}

void TTestObject::ObjectRemoving(TwzObject*)
{
    ++removingHooks;
}

void TTestObject::BroughtToFront()
{
    ++frontHooks;
}

void TTestObject::ChildSentToBack(TwzObject*)
{
    ++backHooks;
}

void TTestObject::Notification(rtl::TComponent* component, rtl::TOperation operation)
{
    Inherited::Notification(component, operation);
    if (operation == rtl::opRemove)
        removals.push_back(component);
}

void TTestObject::BeforeDestruction()
{
    // Records whether the object had left its parent's list before it was freed.
    std::string entry = "free:" + NameOf(this);
    if (GetParent())
        entry += "(in parent)";
    EventLog().push_back(entry);
    Inherited::BeforeDestruction();
}

// ---- stand-ins ---------------------------------------------------------------------------

RTL_IMPLEMENT_CLASS(TFakeAnimation)

TFakeAnimation::TFakeAnimation(rtl::TComponent* owner)
    : TwzObject(owner)
{ }

void TFakeAnimation::Start()
{
    ++starts;
    // With ticksToRun at 0 the start is still counted, but the animation stays stopped.
    m_running = ticksToRun > 0;
}

void TFakeAnimation::Stop()
{
    ++stops;
    m_running = false;
}

void TFakeAnimation::StartTrigger(TwzObject* instance, const std::string& trigger)
{
    lastInstance = instance;
    triggers.push_back(trigger);
    m_running = ticksToRun > 0;
    // The handler runs after the state is updated, so it sees the trigger recorded and the running
    // flag set.
    OnTriggered(this);
}

void TFakeAnimation::Tick()
{
    // With ticksToRun at 2, the first Tick leaves 1 and keeps running, and the second reaches 0
    // and stops; a stopped animation uses up no ticks.
    if (m_running && --ticksToRun <= 0)
        m_running = false;
}

RTL_IMPLEMENT_CLASS(TFakeEffect)

TFakeEffect::TFakeEffect(rtl::TComponent* owner)
    : TwzObject(owner)
{ }

void TFakeEffect::ApplyTrigger(TwzObject*, const std::string& trigger)
{
    triggers.push_back(trigger);
}

RTL_IMPLEMENT_CLASS(TFakeStylePart)

TFakeStylePart::TFakeStylePart(rtl::TComponent* owner)
    : TwzObject(owner)
{ }

RTL_IMPLEMENT_CLASS(TFakeContent)

TFakeContent::TFakeContent(rtl::TComponent* owner)
    : TwzObject(owner)
{ }

// ---- TFakeLink ---------------------------------------------------------------------------

RTL_IMPLEMENT_CLASS(TFakeLink)

TFakeLink::~TFakeLink()
{
    // Unsubscribing here keeps a later free of the resource from notifying a destroyed link.
    objectlinks::RemoveFreeNotify(m_resource, this);
}

void TFakeLink::SetResource(rtl::TComponent* value)
{
    // Setting the same value returns early, so changes is not incremented.
    if (value == m_resource)
        return;
    objectlinks::RemoveFreeNotify(m_resource, this);
    m_resource = value;
    // Only TwzObject values get a name and a free subscription; other components are stored
    // without either.
    if (auto* object = dynamic_cast<TwzObject*>(value)) {
        m_resourceName = object->GetResourceName();
        objectlinks::AddFreeNotify(value, this);
    } else {
        m_resourceName.clear();
    }
    ++changes;
}

rtl::TComponent* TFakeLink::Resolve()
{
    // The lookup runs only when the pointer is gone but the name remains, as after FreeNotify; a
    // hit goes through SetResource, which subscribes again and increments changes.
    if (!m_resource && !m_resourceName.empty()) {
        if (rtl::TComponent* found = objectlinks::FindResourceObject(m_resourceName))
            SetResource(found);
    }
    return m_resource;
}

void TFakeLink::FreeNotify(rtl::TComponent* object)
{
    if (object == m_resource)
        m_resource = nullptr; // no change event; the name stays for a later lookup
}

} // namespace ui2dtest
