/*
 * Provides the base form for the application. It builds its components from object text, creates
 * the platform window on first show, and keeps the 2D and 3D scenes sized to the client area.
 * Caption and size are held in fields until the window exists; after that the getters read the
 * window. Window events come back through FormCloseRequest and FormResized, and a modal form
 * answers a close request by cancelling instead of hiding.
 */
#include "forms/AppForm.h"

#include "graphics/ObjectText.h"
#include "scene3d/ThvScene.h"
#include "ui2d/TwzCustomScene.h"

#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Reader.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/Application.h"

#include <algorithm>

namespace {

// A new form defaults to 320 by 240 with an empty caption.
constexpr rtl::TPropInfo kAppFormProps[] = {
    RTL_PROP(TAppForm, Caption, String, ""),
    RTL_PROP(TAppForm, ClientWidth, Integer, 320),
    RTL_PROP(TAppForm, ClientHeight, Integer, 240),
};

constexpr rtl::TEventInfo kAppFormEvents[] = {
    RTL_EVENT(TAppForm, OnCreate),
    RTL_EVENT(TAppForm, OnDestroy),
};

// Smallest client area a window of the application is given.
constexpr int32_t kMinClient = 64;

} // namespace

RTL_IMPLEMENT_CLASS(TAppForm, .props = kAppFormProps, .events = kAppFormEvents)

TAppForm::TAppForm(rtl::TComponent* owner)
    : rtl::TComponent(owner)
{ }

TAppForm::~TAppForm() = default;

void TAppForm::BeforeDestruction()
{
    // OnDestroy fires before the inherited teardown, so its handlers still see the owned
    // components.
    OnDestroy(this);
    // The scenes go with the owned components while the window still exists; the window
    // itself goes with the members.
    Inherited::BeforeDestruction();
}

void TAppForm::SetCaption(const std::string& value)
{
    m_caption = value;
    if (m_window)
        m_window->SetCaption(value);
}

int32_t TAppForm::GetClientWidth() const
{
    return m_window ? m_window->ClientWidth() : m_clientWidth;
}

void TAppForm::SetClientWidth(int32_t value)
{
    // Values below the minimum are raised to it, so SetClientWidth(10) stores 64. The other side
    // is taken from the window when one exists.
    m_clientWidth = std::max(value, kMinClient);
    if (m_window)
        m_window->SetClientSize(m_clientWidth, GetClientHeight());
}

int32_t TAppForm::GetClientHeight() const
{
    return m_window ? m_window->ClientHeight() : m_clientHeight;
}

void TAppForm::SetClientHeight(int32_t value)
{
    m_clientHeight = std::max(value, kMinClient);
    if (m_window)
        m_window->SetClientSize(GetClientWidth(), m_clientHeight);
}

void TAppForm::LoadDescription(std::string_view text)
{
    // Errors from earlier loads are dropped. The text is first turned into the binary stream form
    // that TReader reads. Reader errors are collected and marked handled rather than ending the
    // load.
    m_loadErrors.clear();
    rtl::TConstMemoryStream in(text.data(), text.size());
    rtl::TMemoryStream binary;
    ObjectTextToStream(in, binary);
    binary.SetPosition(0);
    rtl::TReader reader(binary);
    reader.OnError = [this](rtl::TReader&, const std::string& message, bool& handled) {
        m_loadErrors.push_back(message);
        handled = true;
    };
    reader.ReadRootComponent(this);
    // DescriptionLoaded runs before OnCreate, so subclasses have their fields set when the handler
    // runs.
    AlignScenes();
    DescriptionLoaded();
    OnCreate(this);
}

void TAppForm::PutScenes(platform::ui::Form* form)
{
    for (int i = 0; i < GetComponentCount(); ++i) {
        rtl::TComponent* component = GetComponent(i);
        if (auto* scene3d = dynamic_cast<ThvScene*>(component))
            scene3d->SetParentForm(form);
        else if (auto* scene2d = dynamic_cast<TwzCustomScene*>(component))
            scene2d->SetParentForm(form);
    }
}

void TAppForm::AlignScenes()
{
    const int32_t width = GetClientWidth();
    const int32_t height = GetClientHeight();
    for (int i = 0; i < GetComponentCount(); ++i) {
        rtl::TComponent* component = GetComponent(i);
        if (auto* scene3d = dynamic_cast<ThvScene*>(component))
            scene3d->SetBounds(0, 0, width, height);
        else if (auto* scene2d = dynamic_cast<TwzCustomScene*>(component))
            scene2d->SetBounds(0, 0, width, height);
    }
}

void TAppForm::CreateWindowHandle()
{
    if (m_window)
        return;
    platform::ui::Application* app = platform::ui::Application::TryCurrent();
    // Without a current application no window is made, and ShowModal then returns cancel.
    if (!app)
        return;
    platform::ui::FormOptions options;
    options.caption = m_caption;
    options.clientWidth = m_clientWidth;
    options.clientHeight = m_clientHeight;
    options.minClientWidth = kMinClient;
    options.minClientHeight = kMinClient;
    // A form made for another (a dialog of the main window) stays above that one's window.
    for (rtl::TComponent* owner = GetOwner(); owner && !options.owner; owner = owner->GetOwner())
        if (auto* form = dynamic_cast<TAppForm*>(owner))
            options.owner = form->GetWindow();
    // PrepareWindow sees the options before the window is made.
    PrepareWindow(options);
    m_window = app->CreateForm(options);
    // From here on, the window reports resizes and close requests to this form.
    m_window->SetEvents(this);
    AlignScenes();
    PutScenes(m_window.get());
}

void TAppForm::Show()
{
    CreateWindowHandle();
    if (m_window)
        m_window->Show();
}

void TAppForm::Hide()
{
    if (m_window)
        m_window->Hide();
}

int32_t TAppForm::ShowModal()
{
    CreateWindowHandle();
    if (!m_window)
        return platform::ui::kModalCancel;
    // self turns false if the form is destroyed during the loop, so m_modal is written only to a
    // live form.
    rtl::Watch<TAppForm> self(this);
    m_modal = true;
    const int32_t result = m_window->ShowModal();
    // The modal loop's teardown may have taken the form.
    if (self)
        m_modal = false;
    return result;
}

void TAppForm::SetModalResult(int32_t value)
{
    if (m_window)
        m_window->SetModalResult(value);
}

void TAppForm::CloseForm()
{
    // In a modal loop, a close only sets the cancel result. Otherwise the form hides, and for the
    // main form the application terminates.
    if (m_modal) {
        SetModalResult(platform::ui::kModalCancel);
        return;
    }
    Hide();
    if (m_mainForm)
        if (platform::ui::Application* app = platform::ui::Application::TryCurrent())
            app->Terminate();
}

void TAppForm::FormCloseRequest()
{
    CloseForm();
}

void TAppForm::FormResized(int32_t clientWidth, int32_t clientHeight)
{
    // Stores the size the window reports without clamping, since kMinClient is already the
    // window's minimum.
    m_clientWidth = clientWidth;
    m_clientHeight = clientHeight;
    AlignScenes();
}
